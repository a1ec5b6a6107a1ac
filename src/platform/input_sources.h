// Where the desktop's key and button presses come from. The X server sends
// keys and clicks that another program injects through the XTEST extension
// (remote-control tools, xdotool, on-screen keyboards) from devices of their
// own, which it marks itself; a watch of our own connection names each press
// that came from such a device. It only watches: the input still reaches the
// window it was meant for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace pm::platform {

struct InjectedPress {
  std::string device;  // as the server names it, such as "Virtual core XTEST keyboard"
  bool key = false;    // a key press; else a button press
};

class InputSourceWatch {
 public:
  // Opens the display ("" for $DISPLAY) and asks for every key and button
  // press of every device; fails without the XInput 2 extension.
  static Result<std::unique_ptr<InputSourceWatch>> open(const std::string& display_name);
  ~InputSourceWatch();
  InputSourceWatch(const InputSourceWatch&) = delete;
  InputSourceWatch& operator=(const InputSourceWatch&) = delete;

  // The names of the devices whose input is injected, as the server lists them now.
  std::vector<std::string> injecting_devices();

  // Calls `on_injected` for every injected press until stop(); then closes
  // the connection. Runs on the thread that serves the watch.
  Result<void> serve(const std::function<void(const InjectedPress&)>& on_injected);
  // Any thread; serve() returns soon after.
  void stop();

 private:
  struct Impl;
  explicit InputSourceWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pm::platform
