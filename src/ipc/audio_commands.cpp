#include "ipc/audio_commands.h"

#include "audio/recorder.h"
#include "core/paths.h"
#include "evidence/config.h"
#include "evidence/records.h"
#include "ipc/command_sets.h"
#include "ipc/recorder_start.h"

namespace pm::ipc {

Result<void> start_audio_recording(token::TokenStore& tokens, const StartAudioRequest& req,
                                   platform::Microphone& mic) {
  auto made = recorder_config<evidence::AudioConfig>(req, tokens, app_data_dir(), evidence::AUDIO_QUEUE_FOLDER);
  if (!made) return std::unexpected(std::move(made.error()));
  auto& config = *made;
  config.chunk_secs = req.chunkSeconds;
  config.bitrate_kbps = req.bitrateKbps;
  return audio::start(std::move(config), mic);
}

void register_audio_commands(CommandTable& table) {
  table.add("start_audio_recording", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", START_AUDIO_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    return reply_of(start_audio_recording(token::tokens(), *req));
  });
  table.add("stop_audio_recording", Runs::Thread, [](Args&) -> Result<Json> {
    auto stats = audio::stop();
    if (!stats) return std::unexpected(std::move(stats.error()));
    return evidence::stop_json(*stats, evidence::ItemNoun::Chunks);
  });
  table.add("audio_queue_status", Runs::Main, [](Args&) -> Result<Json> {
    return evidence::status_json(audio::status(), evidence::ItemNoun::Chunks);
  });
}

}  // namespace pm::ipc
