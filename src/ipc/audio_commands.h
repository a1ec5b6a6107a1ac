// The audio recorder's commands: start, stop and status.
#pragma once

#include "ipc/command.h"
#include "ipc/requests.h"
#include "platform/microphone.h"
#include "token/store.h"

namespace pm::ipc {

// Builds the recorder's configuration from the request, the stored HMAC key
// and the session's queue folder, and starts the recorder.
Result<void> start_audio_recording(token::TokenStore& tokens, const StartAudioRequest& req,
                                   platform::Microphone& mic = platform::system_microphone());

// start_audio_recording, stop_audio_recording, audio_queue_status.
void register_audio_commands(CommandTable& table);

}  // namespace pm::ipc
