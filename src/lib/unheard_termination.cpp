#include "lib/unheard_termination.h"

#include <string>

#include "core/log.h"
#include "core/log_targets.h"
#include "heartbeat/events.h"
#include "ipc/heartbeat_commands.h"
#include "kiosk/commands.h"
#include "shell/web_process_watch.h"

namespace pm::lib {

void release_on_unheard_termination(shell::MainWindow& window, ipc::AppState& state) {
  window.bridge().keep_for_next_listener(
      std::string(heartbeat::PAGE_TERMINATED), [&window, &state](const nlohmann::json&) {
        shell::say_page_terminated(window.view());
        if (auto stopped = ipc::stop_heartbeat(state); !stopped) {
          PM_WARN(targets::LIB, "shell: could not stop the heartbeat after the termination: {}",
                  stopped.error().display());
        }
        if (auto left = kiosk::leave_kiosk(window.label()); !left) {
          PM_WARN(targets::LIB, "shell: could not leave the kiosk after the termination: {}",
                  left.error().display());
        }
      });
}

}  // namespace pm::lib
