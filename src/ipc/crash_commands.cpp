#include "crash/filing.h"
#include "crash/readers.h"
#include "crash/state.h"
#include "ipc/command_sets.h"

namespace pm::ipc {

void register_crash_commands(CommandTable& table) {
  table.add("set_crash_context", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", crash::exam_context_record());
    if (!req) return std::unexpected(std::move(req.error()));
    crash::set_exam_context(std::move(*req));
    return Json(nullptr);
  });
  // Returns once the report is filed; its upload runs in the background.
  table.add("report_client_crash", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", crash::js_crash_report_record());
    if (!req) return std::unexpected(std::move(req.error()));
    crash::report_js_crash(*req);
    return Json(nullptr);
  });
  table.add("report_js_diag", Runs::Main, [](Args& args) -> Result<Json> {
    auto stage = args.value<std::string>("stage");
    if (!stage) return std::unexpected(std::move(stage.error()));
    auto detail = args.value<std::string>("detail");
    if (!detail) return std::unexpected(std::move(detail.error()));
    crash::report_exam_window_diag(*stage, *detail);
    return Json(nullptr);
  });
}

}  // namespace pm::ipc
