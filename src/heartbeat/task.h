// The heartbeat task: one socket.io channel to the proctoring server, a
// signed heartbeat every period with the integrity findings of the tick, and
// the page told of acknowledgements, staleness, closed applications,
// termination and connection errors.
//
// It runs on a thread of its own ("heartbeat"), waiting on its timer and its
// stop signal together; the tick's probes go to the blocking pool.
#pragma once

#include <atomic>
#include <memory>

#include "core/channel.h"
#include "core/error.h"
#include "heartbeat/config.h"
#include "heartbeat/handle.h"

namespace pm::heartbeat {

// Errors only when the channel cannot be set up (a bad server address). A
// first connection that fails is retried with the channel's back-off; until
// it is made, ticks find no connection and go stale like any failed send.
Result<void> run(HeartbeatConfig config, std::shared_ptr<std::atomic<bool>> running, Receiver<StopSignal> stop,
                 Hooks hooks = {});

// Starts run() on a detached thread; its error is logged.
Result<void> spawn(HeartbeatConfig config, std::shared_ptr<std::atomic<bool>> running, Receiver<StopSignal> stop,
                   Hooks hooks = {});

}  // namespace pm::heartbeat
