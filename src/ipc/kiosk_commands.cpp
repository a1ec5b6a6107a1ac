#include "core/log.h"
#include "core/log_targets.h"
#include "ipc/command_sets.h"

namespace pm::ipc {

void register_kiosk_commands(CommandTable& table) {
  // A breadcrumb only: the paint watchdog is not touched.
  table.add("kiosk_painted", Runs::Main, [](Args&) -> Result<Json> {
    PM_INFO(targets::KIOSK_PAINT_WATCHDOG, "kiosk: UI reported first paint (breadcrumb only)");
    return Json(nullptr);
  });
}

}  // namespace pm::ipc
