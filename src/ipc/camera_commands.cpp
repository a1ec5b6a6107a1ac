#include "camera/flip.h"
#include "ipc/command_sets.h"

namespace pm::ipc {

void register_camera_commands(CommandTable& table) {
  table.add("camera_set_orientation", Runs::Main, [](Args& args) -> Result<Json> {
    auto flip = args.value<bool>("flip180");
    if (!flip) return std::unexpected(std::move(flip.error()));
    camera::FLIP_180.store(*flip);
    return Json(nullptr);
  });
}

}  // namespace pm::ipc
