// A proctor's termination that no page hears: the page died (the window may
// show its own message in place of it) or is between two subscriptions. The
// host lets the machine go as the page itself would (heartbeat stopped, kiosk
// left), the window's message says so, and the bridge keeps the termination
// for the next page, which then shows it and never launches the exam again.
#pragma once

#include "ipc/app_state.h"
#include "shell/window.h"

namespace pm::lib {

void release_on_unheard_termination(shell::MainWindow& window, ipc::AppState& state);

}  // namespace pm::lib
