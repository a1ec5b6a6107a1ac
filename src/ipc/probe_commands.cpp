#include "ipc/probe_commands.h"

#include "core/debug_list.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "integrity/displays.h"
#include "integrity/screen_record.h"
#include "integrity/vm_detect.h"

namespace pm::ipc {

namespace {

using Names = std::vector<std::string>;

// A command whose one argument is the blocked list.
Handler with_blacklist(std::function<Json(Names)> body) {
  return [body = std::move(body)](Args& args) -> Result<Json> {
    auto list = args.value<Names>("blacklist");
    if (!list) return std::unexpected(std::move(list.error()));
    return body(std::move(*list));
  };
}

}  // namespace

IntegritySnapshotOut snapshot_out(integrity::IntegritySnapshot s) {
  return IntegritySnapshotOut{s.has_focus,   s.fullscreen,  s.display_count,  s.devtools,
                              s.vm_detected, std::move(s.blacklisted), s.screen_recording};
}

Json to_json(const IntegritySnapshotOut& out) {
  Json j = Json::object();
  j["focus"] = out.focus;
  j["fullscreen"] = out.fullscreen;
  j["screen_count"] = out.screen_count;
  j["devtools"] = out.devtools;
  j["vm_detected"] = out.vm_detected;
  j["blacklisted_procs"] = out.blacklisted_procs;
  j["screen_recording"] = out.screen_recording;
  return j;
}

IntegritySnapshotOut snapshot_integrity(Names blacklist, const integrity::Machine& machine) {
  return snapshot_out(integrity::collect_snapshot(std::move(blacklist), machine));
}

Names close_blocked_processes(const Names& blacklist, platform::ProcessTable& table,
                              integrity::processes::Timing timing) {
  auto r = integrity::processes::close_blacklisted(blacklist, table, timing);
  PM_INFO(targets::IPC, "preflight: closed blocked app(s) {}, still running {}", debug_list(r.closed),
          debug_list(r.still_running));
  return std::move(r.still_running);
}

Names scan_processes(const Names& blacklist, platform::ProcessTable& table) {
  return integrity::processes::scan_blacklist(blacklist, table);
}

void register_probe_commands(CommandTable& table) {
  table.add("snapshot_integrity", Runs::Main,
            with_blacklist([](Names list) { return to_json(snapshot_integrity(std::move(list))); }));
  table.add("close_blocked_processes", Runs::Task,
            with_blacklist([](Names list) { return Json(close_blocked_processes(list)); }));
  table.add("scan_processes", Runs::Main, with_blacklist([](Names list) { return Json(scan_processes(list)); }));
  table.add("detect_displays", Runs::Main,
            [](Args&) -> Result<Json> { return Json(integrity::displays::count()); });
  table.add("detect_screen_recording", Runs::Main,
            [](Args&) -> Result<Json> { return Json(integrity::screen_record::is_screen_recording()); });
  table.add("detect_virtual_machine", Runs::Main,
            [](Args&) -> Result<Json> { return Json(integrity::vm_detect::VM_RESULT().get()); });
}

}  // namespace pm::ipc
