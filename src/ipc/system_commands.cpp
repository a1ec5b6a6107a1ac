#include "ipc/system_commands.h"

#include "crash/device_context.h"
#include "integrity/displays.h"
#include "integrity/vm_detect.h"
#include "ipc/command_sets.h"
#include "platform/camera.h"
#include "platform/microphone.h"
#include "platform/os.h"
#include "platform/screen_capture.h"
#include "platform/session.h"
#include "platform/settings_pane.h"
#include "platform/system_query.h"

namespace pm::ipc {

SystemInfo system_info() {
  SystemInfo info;
  info.hostname = platform::host_name().value_or("unknown");
  info.display_count = integrity::displays::count();
  info.vm_detected = integrity::vm_detect::VM_RESULT().get();
  info.os = platform::OS_NAME;
  info.arch = platform::ARCH_NAME;
  info.client_version = crash::CLIENT_VERSION;
  return info;
}

Json to_json(const SystemInfo& info) {
  Json j = Json::object();
  j["hostname"] = info.hostname;
  j["os"] = info.os;
  j["arch"] = info.arch;
  j["display_count"] = info.display_count;
  j["vm_detected"] = info.vm_detected;
  j["client_version"] = info.client_version;
  return j;
}

namespace {

// On a Wayland session the capture sees only X11 windows, never the other
// applications': the exam's screen cannot really be recorded there.
bool screen_capture_permitted(bool (*ask)()) { return !platform::wayland_session() && ask(); }

Handler settings_opener(platform::SettingsPane pane) {
  return [pane](Args&) -> Result<Json> { return reply_of(platform::open_settings_pane(pane)); };
}

}  // namespace

void register_system_commands(CommandTable& table) {
  table.add("system_info", Runs::Main, [](Args&) -> Result<Json> { return to_json(system_info()); });
  table.add("camera_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(platform::camera_permission()); });
  table.add("microphone_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(platform::microphone_permission()); });
  table.add("open_camera_settings", Runs::Main, settings_opener(platform::SettingsPane::Camera));
  table.add("open_microphone_settings", Runs::Main, settings_opener(platform::SettingsPane::Microphone));
  table.add("open_screen_recording_settings", Runs::Main, settings_opener(platform::SettingsPane::ScreenCapture));
  // Kept for the tablet path of the page; it reads nothing and does nothing.
  table.add("device_report", Runs::Main, [](Args&) -> Result<Json> { return Json(nullptr); });
  table.add("screen_capture_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(screen_capture_permitted(platform::screen_capture_preflight)); });
  table.add("request_screen_capture_permission", Runs::Main,
            [](Args&) -> Result<Json> { return Json(screen_capture_permitted(platform::request_screen_capture)); });
}

}  // namespace pm::ipc
