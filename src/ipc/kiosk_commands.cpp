#include "core/log.h"
#include "core/log_targets.h"
#include "ipc/command_sets.h"
#include "kiosk/commands.h"

namespace pm::ipc {

void register_kiosk_commands(CommandTable& table) {
  table.add("enter_kiosk", Runs::Main, [](Args& args) -> Result<Json> {
    return reply_of(kiosk::enter_kiosk(args.window_label()));
  });
  table.add("leave_kiosk", Runs::Main, [](Args& args) -> Result<Json> {
    return reply_of(kiosk::leave_kiosk(args.window_label()));
  });
  // A breadcrumb only: the paint watchdog is not touched.
  table.add("kiosk_painted", Runs::Main, [](Args&) -> Result<Json> {
    PM_INFO(targets::KIOSK_PAINT_WATCHDOG, "kiosk: UI reported first paint (breadcrumb only)");
    return Json(nullptr);
  });
  table.add("set_focus_observer", Runs::Main, [](Args& args) -> Result<Json> {
    auto enabled = args.value<bool>("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    kiosk::set_focus_observer(*enabled, args.window_label());
    return Json(nullptr);
  });
}

}  // namespace pm::ipc
