// Each command module's registration function; the dispatcher's table is the
// union of these sets.
#pragma once

#include "ipc/command.h"

namespace pm::ipc {

void register_token_commands(CommandTable& table);
void register_kiosk_commands(CommandTable& table);
void register_integrity_commands(CommandTable& table);
void register_system_commands(CommandTable& table);
void register_camera_commands(CommandTable& table);
void register_webcam_commands(CommandTable& table);
void register_mic_probe_commands(CommandTable& table);
void register_crash_commands(CommandTable& table);
void register_screen_commands(CommandTable& table);
void register_audio_commands(CommandTable& table);
void register_answer_queue_commands(CommandTable& table);
void register_termination_commands(CommandTable& table);

}  // namespace pm::ipc
