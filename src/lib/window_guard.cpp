#include "lib/window_guard.h"

#include "core/log.h"
#include "core/log_targets.h"
#include "core/time.h"
#include "integrity/focus.h"
#include "lib/flags.h"

namespace pm::lib {

bool WindowGuard::on_event(shell::WindowEvent event) const {
  switch (event) {
    case shell::WindowEvent::FocusGained:
      integrity::focus::HAS_FOCUS.store(true);
      return false;
    case shell::WindowEvent::FocusLost:
      integrity::focus::HAS_FOCUS.store(false);
      if (emit) emit("secure-exam://focus", {{"focus", false}});
      if (request_screen_burst) (void)request_screen_burst("focus_lost");
      return false;
    case shell::WindowEvent::CloseRequested:
      if (!EXAM_IN_PROGRESS.load()) return false;
      if (emit) emit("secure-exam://close-attempt", {{"ts", unix_millis()}});
      PM_WARN(targets::LIB, "close requested during exam — prevented");
      return true;
  }
  return false;
}

}  // namespace pm::lib
