// The kiosk holds the keyboard: an active grab on the exam window from entry
// to leave, so that the window manager and every other client receive no key
// at all while the page still gets its keys. A grab the window loses (hidden,
// a popup of its own took it, another client held the keyboard at that
// moment) is taken again. While another client holds the keyboard, the exam
// has lost the focus. Main thread only.
#pragma once

#include <chrono>

#include "integrity/focus.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk::keyboard_hold {

struct Timings {
  // How often a lost grab is looked for and taken again.
  std::chrono::milliseconds recheck{250};
};

// Grabs the keyboard for the window now and keeps it grabbed until release().
void take(GtkWindow* window, Timings timings = {});
// From now on, a hold that another client keeps from the window (and its
// return) is reported through the sink as a focus change; one already kept
// from it is reported at once.
void report_to(GtkWindow* window, integrity::focus::FocusSink sink);
// Lets the keyboard go; nothing when it is not held.
void release(GtkWindow* window);

// Whether this process holds the keyboard grab now.
bool held(GtkWindow* window);

}  // namespace pm::kiosk::keyboard_hold
