#pragma once

#include <atomic>
#include <memory>

#include "core/channel.h"

namespace pm::heartbeat {

struct StopSignal {};

// A running heartbeat task: its shared running flag and the sending end of
// its stop signal.
struct HeartbeatHandle {
  std::shared_ptr<std::atomic<bool>> running;
  Sender<StopSignal> stop;
};

}  // namespace pm::heartbeat
