#include "integrity/snapshot.h"

#include <optional>

#include "integrity/displays.h"
#include "integrity/focus.h"
#include "integrity/keyboard.h"
#include "integrity/processes.h"
#include "integrity/remote_input.h"
#include "integrity/screen_record.h"
#include "integrity/vm_detect.h"

namespace pm::integrity {
namespace {

// One listing of the machine's processes serves every probe of a snapshot:
// a listing reads several files of every process on the machine.
class ListedOnce : public platform::ProcessTable {
 public:
  explicit ListedOnce(platform::ProcessTable& table) : table_(table) {}
  std::vector<platform::ProcessEntry> list() override {
    if (!listed_) listed_ = table_.list();
    return *listed_;
  }
  Result<void> kill(int pid) override { return table_.kill(pid); }
  int own_pid() override { return table_.own_pid(); }
  long own_uid() override { return table_.own_uid(); }

 private:
  platform::ProcessTable& table_;
  std::optional<std::vector<platform::ProcessEntry>> listed_;
};

}  // namespace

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
  ListedOnce listed(*machine.processes);
  s.blacklisted = processes::scan_blacklist(blacklist, listed);
  s.vm_detected = machine.vm_verdict();
  // Taken on every snapshot, so injected input counts for one tick only.
  const bool injected = machine.injected_input && machine.injected_input();
  s.screen_recording = screen_record::is_screen_recording(listed) || injected;
  return s;
}

}  // namespace pm::integrity
