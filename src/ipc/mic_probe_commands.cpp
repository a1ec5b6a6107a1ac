#include "core/float_text.h"
#include "ipc/command_sets.h"
#include "mic_probe/level.h"
#include "mic_probe/probe.h"

namespace pm::ipc {
void register_mic_probe_commands(CommandTable& table) {
  table.add("mic_probe_start", Runs::Main, [](Args&) -> Result<Json> { return reply_of(mic_probe::start()); });
  table.add("mic_probe_stop", Runs::Main, [](Args&) -> Result<Json> {
    mic_probe::stop();
    return Json(nullptr);
  });
  table.add("mic_probe_level", Runs::Main,
            [](Args&) -> Result<Json> { return Json(float_as_written(mic_probe::level())); });
}

}  // namespace pm::ipc
