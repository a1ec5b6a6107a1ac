#include "ipc/webcam_commands.h"

#include "core/paths.h"
#include "evidence/config.h"
#include "evidence/records.h"
#include "ipc/command_sets.h"
#include "ipc/recorder_start.h"

namespace pm::ipc {

Result<void> start_webcam_snapshots(const StartWebcamSnapshotsRequest& req, token::TokenStore& tokens,
                                    const DataDir& data_dir, webcam_snapshots::Options options) {
  auto made = recorder_config<evidence::WebcamConfig>(req, tokens, data_dir(), evidence::WEBCAM_QUEUE_FOLDER);
  if (!made) return std::unexpected(std::move(made.error()));
  auto& config = *made;
  config.interval_secs = req.intervalSeconds;
  config.burst_on_critical_event = req.burstOnCriticalEvent;
  return webcam_snapshots::start(std::move(config), std::move(options));
}

void register_webcam_commands(CommandTable& table) {
  table.add("start_webcam_snapshots", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", START_WEBCAM_SNAPSHOTS_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    return reply_of(start_webcam_snapshots(*req, token::tokens(), app_data_dir));
  });
  table.add("stop_webcam_snapshots", Runs::Thread, [](Args&) -> Result<Json> {
    auto stats = webcam_snapshots::stop();
    if (!stats) return std::unexpected(std::move(stats.error()));
    return evidence::stop_json(*stats, evidence::ItemNoun::Snapshots);
  });
  table.add("webcam_queue_status", Runs::Main, [](Args&) -> Result<Json> {
    return evidence::status_json(webcam_snapshots::status(), evidence::ItemNoun::Snapshots);
  });
  table.add("webcam_trigger_burst", Runs::Main,
            [](Args&) -> Result<Json> { return reply_of(webcam_snapshots::trigger_burst()); });
}

}  // namespace pm::ipc
