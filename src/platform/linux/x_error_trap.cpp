#include "platform/linux/x_error_trap.h"

#include <map>
#include <mutex>
#include <utility>

namespace pm::platform::x11 {
namespace {

struct Traps {
  std::mutex mutex;
  std::map<Display*, int> first_error;
  XErrorHandler previous = nullptr;
};

// Never destroyed: the handler may run while the process exits.
Traps& traps() {
  static auto* t = new Traps();
  return *t;
}

int on_error(Display* display, XErrorEvent* event) {
  Traps& t = traps();
  XErrorHandler previous;
  {
    std::lock_guard lock(t.mutex);
    auto it = t.first_error.find(display);
    if (it != t.first_error.end()) {
      if (it->second == 0) it->second = event->error_code;
      return 0;
    }
    previous = t.previous;
  }
  return previous != nullptr ? previous(display, event) : 0;
}

void install_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XErrorHandler previous = XSetErrorHandler(on_error);
    std::lock_guard lock(traps().mutex);
    traps().previous = previous;
  });
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  install_once();
  std::lock_guard lock(traps().mutex);
  traps().first_error[display_] = 0;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  std::lock_guard lock(traps().mutex);
  traps().first_error.erase(display_);
}

int ErrorTrap::sync() {
  XSync(display_, False);
  std::lock_guard lock(traps().mutex);
  return std::exchange(traps().first_error[display_], 0);
}

}  // namespace pm::platform::x11
