#include "heartbeat/events.h"
#include "ipc/command_sets.h"
#include "shell/window.h"

namespace pm::ipc {

void register_termination_commands(CommandTable& table) {
  // A page that comes back into an exam asks first whether the proctor ended
  // it meanwhile; the termination it gets is no longer kept for another page.
  table.add("take_kept_termination", Runs::Main, [](Args& args) -> Result<Json> {
    shell::MainWindow* window = shell::MainWindow::find(args.window_label());
    if (window == nullptr) return Json(nullptr);
    auto kept = window->bridge().take_kept(std::string(heartbeat::PAGE_TERMINATED));
    return kept ? Json::parse(kept->dump()) : Json(nullptr);
  });
}

}  // namespace pm::ipc
