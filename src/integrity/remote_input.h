// Input that another program injects into the desktop (keys and clicks sent
// through the XTEST extension, as remote-control tools and xdotool do, and
// on-screen keyboards too) counts as remote control: a watch of the input's
// source devices runs while the kiosk is engaged and marks what it saw, and
// the next integrity snapshot answers that a remote-control application runs.
// The input itself is not blocked.
#pragma once

#include <atomic>
#include <string>

namespace pm::integrity::remote_input {

// Set by the watch on every injected press; taken by the next snapshot.
inline std::atomic<bool> SEEN{false};

// Whether injected input came since the last call; clears the mark.
bool take_seen();

// Starts the watch on the display ("" for $DISPLAY) unless one runs; a
// display without the input extension leaves it off, with a warning.
void start(std::string display_name);
// Ends the watch and waits for its thread (at most two seconds).
void stop();
// Whether the watch runs and receives the desktop's input now.
bool watching();

}  // namespace pm::integrity::remote_input
