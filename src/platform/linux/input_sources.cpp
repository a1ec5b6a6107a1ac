#include "platform/input_sources.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "platform/linux/x_error_trap.h"
#include "platform/linux/x_event_loop.h"

namespace pm::platform {
namespace {

// The server puts this property on each XTEST device it makes and refuses to
// let a client change or delete it, unlike a device's name.
constexpr const char* XTEST_PROPERTY = "XTEST Device";

}  // namespace

struct InputSourceWatch::Impl {
  Display* dpy = nullptr;
  int wake = -1;
  int xi_opcode = 0;
  Atom xtest_property = 0;
  std::optional<x11::ErrorTrap> trap;
  // Per device id: whether it injects, and its name; read again after the
  // device hierarchy changes.
  struct Device {
    bool injects = false;
    std::string name;
  };
  std::map<int, Device> devices;

  ~Impl() {
    close();
    if (wake >= 0) ::close(wake);
  }

  // The wake descriptor stays open until destruction: stop() may still write.
  void close() {
    if (dpy == nullptr) return;
    trap.reset();
    XCloseDisplay(dpy);
    dpy = nullptr;
  }

  bool injects(int id) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Status status = XIGetProperty(dpy, id, xtest_property, 0, 1, False, AnyPropertyType, &type, &format,
                                        &items, &after, &data);
    const bool marked = status == Success && items > 0 && data != nullptr && data[0] != 0;
    if (data != nullptr) XFree(data);
    (void)trap->sync();  // a device that went away meanwhile
    return marked;
  }

  void read_devices() {
    devices.clear();
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      devices[info[i].deviceid] = Device{injects(info[i].deviceid), info[i].name != nullptr ? info[i].name : ""};
    }
    if (info != nullptr) XIFreeDeviceInfo(info);
  }
};

InputSourceWatch::InputSourceWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InputSourceWatch::~InputSourceWatch() = default;

Result<std::unique_ptr<InputSourceWatch>> InputSourceWatch::open(const std::string& display_name) {
  auto impl = std::make_unique<Impl>();
  auto opened = x11::open_served(display_name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  impl->dpy = opened->display;
  impl->wake = opened->wake;
  Display* dpy = impl->dpy;
  impl->trap.emplace(dpy);
  int event = 0;
  int error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &impl->xi_opcode, &event, &error)) {
    return fail("the X server has no XInput extension");
  }
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(dpy, &major, &minor) != Success) return fail("the X server has no XInput 2");
  impl->xtest_property = XInternAtom(dpy, XTEST_PROPERTY, False);

  // Raw events reach the root window's listeners whoever has the focus or a grab.
  unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask_bits, XI_RawKeyPress);
  XISetMask(mask_bits, XI_RawButtonPress);
  XISetMask(mask_bits, XI_HierarchyChanged);
  XIEventMask mask{XIAllDevices, sizeof mask_bits, mask_bits};
  XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
  if (const int code = impl->trap->sync(); code != 0) {
    return failf("asking for the input events failed (X error {})", code);
  }
  impl->read_devices();
  return std::unique_ptr<InputSourceWatch>(new InputSourceWatch(std::move(impl)));
}

std::vector<std::string> InputSourceWatch::injecting_devices() {
  std::vector<std::string> names;
  for (const auto& [id, device] : impl_->devices) {
    if (device.injects) names.push_back(device.name);
  }
  return names;
}

Result<void> InputSourceWatch::serve(const std::function<void(const InjectedPress&)>& on_injected) {
  Impl& in = *impl_;
  auto served = x11::serve_events(in.dpy, in.wake, [&in, &on_injected](XEvent& event) {
    if (event.type != GenericEvent || event.xcookie.extension != in.xi_opcode) return;
    if (!XGetEventData(in.dpy, &event.xcookie)) return;
    const int type = event.xcookie.evtype;
    if (type == XI_HierarchyChanged) {
      in.read_devices();
    } else if (type == XI_RawKeyPress || type == XI_RawButtonPress) {
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      const auto found = in.devices.find(raw->sourceid);
      if (found != in.devices.end() && found->second.injects) {
        on_injected(InjectedPress{found->second.name, type == XI_RawKeyPress});
      }
    }
    XFreeEventData(in.dpy, &event.xcookie);
  });
  in.close();
  return served;
}

void InputSourceWatch::stop() {
  x11::wake_events(impl_->wake);
}

}  // namespace pm::platform
