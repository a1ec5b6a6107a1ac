// Whether the kiosk holds the keyboard. While it cannot (another client holds
// the keyboard, so every key goes there and none to the exam), the exam has
// lost the focus as surely as when another window is in front: the snapshot's
// focus is false until the hold is back.
#pragma once

#include <atomic>

#include "integrity/focus.h"

namespace pm::integrity::keyboard {

// True while the kiosk should hold the keyboard and does not.
inline std::atomic<bool> LOST{false};

// Records whether the hold is lost and reports a change as a focus change:
// a loss tells the page and asks for a screen burst; getting the hold back
// tells the page the focus is back when nothing else keeps it lost.
void report(const focus::FocusSink& sink, bool lost);

}  // namespace pm::integrity::keyboard
