#include <charconv>

#include "ipc/command_sets.h"
#include "mic_probe/level.h"
#include "mic_probe/probe.h"

namespace pm::ipc {
namespace {

// The float's own shortest digits, so 0.1f answers 0.1 and not the digits of
// its widened double.
double as_json_number(float value) {
  char buf[32];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  double out = 0.0;
  std::from_chars(buf, written.ptr, out);
  return out;
}

}  // namespace

void register_mic_probe_commands(CommandTable& table) {
  table.add("mic_probe_start", Runs::Main, [](Args&) -> Result<Json> { return reply_of(mic_probe::start()); });
  table.add("mic_probe_stop", Runs::Main, [](Args&) -> Result<Json> {
    mic_probe::stop();
    return Json(nullptr);
  });
  table.add("mic_probe_level", Runs::Main,
            [](Args&) -> Result<Json> { return Json(as_json_number(mic_probe::level())); });
}

}  // namespace pm::ipc
