#include "ipc/command_sets.h"

namespace pm::ipc {

void register_integrity_commands(CommandTable& table) {
  // The page's developer tools are never reachable in an exam build.
  table.add("detect_devtools", Runs::Main, [](Args&) -> Result<Json> { return Json(false); });
}

}  // namespace pm::ipc
