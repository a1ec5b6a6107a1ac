#include "ipc/audio_commands.h"

#include "audio/recorder.h"
#include "core/paths.h"
#include "evidence/config.h"
#include "evidence/records.h"
#include "ipc/command_sets.h"

namespace pm::ipc {

Result<void> start_audio_recording(token::TokenStore& tokens, const StartAudioRequest& req,
                                   platform::Microphone& mic) {
  auto key = tokens.load_hmac_key();
  if (!key) return std::unexpected(std::move(key.error()));
  auto data = app_data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto queue = evidence::queue_dir_for(*data, evidence::AUDIO_QUEUE_FOLDER, req.secureSessionId);
  if (!queue) return std::unexpected(std::move(queue.error()));
  evidence::AudioConfig config;
  config.session_id = req.secureSessionId;
  config.api_origin = req.apiOrigin;
  config.graphql_path = req.graphqlPath;
  config.bearer = req.bearer;
  config.hmac_key = std::move(*key);
  config.queue_dir = std::move(*queue);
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
  table.add("stop_audio_recording", Runs::Main, [](Args&) -> Result<Json> {
    auto stats = audio::stop();
    if (!stats) return std::unexpected(std::move(stats.error()));
    return evidence::stop_json(*stats, evidence::ItemNoun::Chunks);
  });
  table.add("audio_queue_status", Runs::Main, [](Args&) -> Result<Json> {
    return evidence::status_json(audio::status(), evidence::ItemNoun::Chunks);
  });
}

}  // namespace pm::ipc
