#include "ipc/screen_commands.h"

#include <memory>

#include "core/channel.h"
#include "core/paths.h"
#include "ipc/command_sets.h"
#include "ipc/recorder_start.h"
#include "kiosk/lockdown.h"
#include "shell/main_loop.h"

namespace pm::ipc {
namespace {

evidence::CaptureHook on_main(void (*task)()) {
  return std::make_shared<const std::function<void()>>([task] { run_on_main_blocking(task); });
}

}  // namespace

void run_on_main_blocking(std::function<void()> task, std::chrono::milliseconds limit) {
  auto [done_tx, done_rx] = channel<bool>(1);
  shell::post_to_main([task = std::move(task), done_tx = std::move(done_tx)]() mutable {
    task();
    (void)done_tx.try_send(true);
  });
  (void)done_rx.recv_timeout(limit);
}

Result<evidence::ScreenConfig> screen_config(const StartScreenSnapshotsRequest& req,
                                             token::TokenStore& tokens,
                                             const Result<std::filesystem::path>& data_dir) {
  auto made = recorder_config<evidence::ScreenConfig>(req, tokens, data_dir, evidence::SCREEN_QUEUE_FOLDER);
  if (!made) return made;
  auto& config = *made;
  config.before_capture = on_main(&kiosk::lockdown::lift_for_capture);
  config.after_capture = on_main(&kiosk::lockdown::lower_after_capture);
  config.interval_secs = req.intervalSeconds;
  return made;
}

Result<void> start_screen_snapshots(const StartScreenSnapshotsRequest& req, token::TokenStore& tokens,
                                    screen_snapshots::Options options) {
  auto config = screen_config(req, tokens, app_data_dir());
  if (!config) return std::unexpected(std::move(config.error()));
  auto started = screen_snapshots::start(std::move(*config), std::move(options));
  if (!started) return fail(started.error().display());
  return {};
}

Result<evidence::StopStats> stop_screen_snapshots() { return screen_snapshots::stop(); }

Result<void> screen_trigger_burst(const std::string& reason) {
  return screen_snapshots::trigger_burst(reason);
}

void register_screen_commands(CommandTable& table) {
  table.add("start_screen_snapshots", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", START_SCREEN_SNAPSHOTS_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    return reply_of(start_screen_snapshots(*req, token::tokens()));
  });
  table.add("stop_screen_snapshots", Runs::Thread, [](Args&) -> Result<Json> {
    auto stats = stop_screen_snapshots();
    if (!stats) return std::unexpected(std::move(stats.error()));
    return evidence::stop_json(*stats, evidence::ItemNoun::Snapshots);
  });
  table.add("screen_queue_status", Runs::Main, [](Args&) -> Result<Json> {
    return evidence::status_json(screen_snapshots::status(), evidence::ItemNoun::Snapshots);
  });
  table.add("screen_trigger_burst", Runs::Main, [](Args& args) -> Result<Json> {
    auto reason = args.value<std::string>("reason");
    if (!reason) return std::unexpected(std::move(reason.error()));
    return reply_of(screen_trigger_burst(*reason));
  });
}

}  // namespace pm::ipc
