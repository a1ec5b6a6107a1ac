// The end of the process. A normal quit (the window closed with no exam)
// and the ending signals (SIGTERM, SIGHUP, SIGINT) take one path: every
// thread the host started is stopped with a bound before the process ends.
// A signal first asks the page to send its queued answers and write the host
// copy, stops the recorders (their items are on the disk), then the
// heartbeat, leaves the kiosk, and then quits the main loop; a second signal
// ends the process at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "heartbeat/config.h"
#include "ipc/app_state.h"
#include "lib/dispatcher.h"

namespace pm::lib {

inline constexpr const char* CLOSING_EVENT = "secure-exam://closing";

struct ShutdownLimits {
  std::chrono::milliseconds page{3500};      // the page's send (3 s) and its host copy
  std::chrono::milliseconds loop{4000};      // from the signal to the end of the main loop
  std::chrono::milliseconds whole{4800};     // from the signal to the exit
  std::chrono::milliseconds threads{1500};   // the last joins after a quit
  std::chrono::milliseconds poll{50};
};

struct Ending {
  heartbeat::EmitFn emit;     // page events
  std::string window_label;   // the window whose kiosk is left
  ipc::AppState* state = nullptr;
  const Dispatcher* dispatcher = nullptr;
  ShutdownLimits limits;
};

// Serves the ending signals on the main loop (never in a handler); main
// thread only, once.
void serve_end_signals(Ending ending);

// After the main loop has returned: stops the recorders and the heartbeat,
// joins the command, stop and crash-upload threads by the bound. Returns
// the exit status; ends the process itself (without the teardown of the
// libraries) when a thread was still busy at the bound.
int finish(const Ending& ending);

}  // namespace pm::lib
