// X errors of a connection of our own, taken by that connection's owner
// instead of ending the process. Errors of every other connection (the
// toolkit's) still go to the handler that was installed before.
#pragma once

#include <X11/Xlib.h>

namespace pm::platform::x11 {

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has answered every request so far and returns the
  // first error code seen since the last call (0 when there was none).
  int sync();

 private:
  Display* display_;
};

}  // namespace pm::platform::x11
