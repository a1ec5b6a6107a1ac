#include "shell/main_loop.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>

#include "core/panic.h"

namespace pm::shell {

void run_guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    absorb_as_panic(std::current_exception());
    std::fflush(stderr);
    ::_exit(PANIC_EXIT_STATUS);
  }
}

void post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  // An idle source, never an immediate call, so a caller on the main thread
  // is not re-entered.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pm::shell
