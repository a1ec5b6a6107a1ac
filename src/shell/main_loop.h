// Hands work to the main thread's GLib loop. Window-system and webview calls
// must happen there.
#pragma once

#include <functional>

namespace pm::shell {

// Runs fn on the main loop soon; callable from any thread. A panic inside fn
// ends the process, as any panic on the main thread does.
void post_to_main(std::function<void()> fn);

// Runs fn now, inside the guard that a C callback on the main thread needs:
// no exception crosses into GTK; a panic ends the process with status 101.
void run_guarded(const std::function<void()>& fn);

}  // namespace pm::shell
