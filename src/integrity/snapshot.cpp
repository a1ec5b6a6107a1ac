#include "integrity/snapshot.h"

#include "integrity/displays.h"
#include "integrity/focus.h"
#include "integrity/keyboard.h"
#include "integrity/processes.h"
#include "integrity/remote_input.h"
#include "integrity/screen_record.h"
#include "integrity/vm_detect.h"

namespace pm::integrity {

Machine system_machine() {
  return Machine{&platform::system_processes(), displays::count, [] { return vm_detect::VM_RESULT().get(); },
                 remote_input::take_seen};
}

IntegritySnapshot collect_snapshot(std::vector<std::string> blacklist, const Machine& machine) {
  IntegritySnapshot s;
  // Keys go to whoever holds the keyboard, whichever window is in front.
  s.has_focus = focus::HAS_FOCUS.load() && !keyboard::LOST.load();
  // The kiosk's flag alone would stay true while the window manager hides
  // the window or takes it out of full screen.
  s.fullscreen = focus::FULLSCREEN.load() && focus::WINDOW_SHOWN_FULLSCREEN.load();
  s.display_count = machine.display_count();
  s.blacklisted = processes::scan_blacklist(blacklist, *machine.processes);
  s.vm_detected = machine.vm_verdict();
  // Taken on every snapshot, so injected input counts for one tick only.
  const bool injected = machine.injected_input && machine.injected_input();
  s.screen_recording = screen_record::is_screen_recording(*machine.processes) || injected;
  return s;
}

}  // namespace pm::integrity
