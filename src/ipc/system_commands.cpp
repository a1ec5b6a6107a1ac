#include "ipc/command_sets.h"
#include "platform/screen_capture.h"

namespace pm::ipc {

void register_system_commands(CommandTable& table) {
  // Kept for the tablet path of the page; it reads nothing and does nothing.
  table.add("device_report", Runs::Main, [](Args&) -> Result<Json> { return Json(nullptr); });
  table.add("screen_capture_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(platform::screen_capture_preflight()); });
  table.add("request_screen_capture_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(platform::request_screen_capture()); });
}

}  // namespace pm::ipc
