#include "platform/linux/x_event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pm::platform::x11 {

Result<Display*> open_display(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) {
    return failf("cannot open the X display {}", display_name.empty() ? "$DISPLAY" : display_name);
  }
  return display;
}

Result<Served> open_served(const std::string& display_name) {
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return failf("eventfd failed: {}", std::strerror(errno));
  auto display = open_display(display_name);
  if (!display) {
    ::close(wake);
    return std::unexpected(std::move(display.error()));
  }
  return Served{*display, wake};
}

Result<void> serve_events(Display* display, int wake, const std::function<void(XEvent&)>& on_event) {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      on_event(event);
    }
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return failf("waiting for X events failed: {}", std::strerror(errno));
    }
    if (fds[1].revents != 0) return {};
    if (fds[0].revents & (POLLERR | POLLHUP)) return fail("the X connection closed");
  }
}

void wake_events(int wake) {
  const std::uint64_t one = 1;
  (void)!::write(wake, &one, sizeof one);
}

}  // namespace pm::platform::x11
