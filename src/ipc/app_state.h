#pragma once

#include <optional>

#include "core/mutex.h"
#include "heartbeat/handle.h"

namespace pm::ipc {

// The state the shell manages for the commands: created once at start-up and
// alive until the process ends.
struct AppState {
  Mutex<std::optional<heartbeat::HeartbeatHandle>> heartbeat;
};

}  // namespace pm::ipc
