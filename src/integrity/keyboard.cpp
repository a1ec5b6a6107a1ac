#include "integrity/keyboard.h"

namespace pm::integrity::keyboard {

void report(const focus::FocusSink& sink, bool lost) {
  if (LOST.exchange(lost) == lost) return;
  if (lost) {
    if (sink.emit) sink.emit("secure-exam://focus", {{"focus", false}});
    if (sink.request_screen_burst) (void)sink.request_screen_burst("focus_lost");
  } else if (focus::HAS_FOCUS.load() && sink.emit) {
    sink.emit("secure-exam://focus", {{"focus", true}});
  }
}

}  // namespace pm::integrity::keyboard
