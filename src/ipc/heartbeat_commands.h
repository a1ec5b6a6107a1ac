// Starting and stopping the heartbeat, and the slot in AppState that holds
// the running task's handle.
#pragma once

#include "heartbeat/config.h"
#include "ipc/app_state.h"
#include "ipc/command.h"
#include "ipc/requests.h"
#include "token/store.h"

namespace pm::ipc {

// Reads both credentials, starts the task and stores its handle, stopping
// the one it replaces; answers before any connection is tried.
Result<void> start_heartbeat(const StartHeartbeatRequest& req, AppState& state, heartbeat::EmitFn emit,
                             token::TokenStore& tokens, heartbeat::Hooks hooks = {});
// Signals the running task, if any; returns at once.
Result<void> stop_heartbeat(AppState& state);

// start_heartbeat (a task) and stop_heartbeat; page events go to emit.
void register_heartbeat_commands(CommandTable& table, heartbeat::EmitFn emit);

}  // namespace pm::ipc
