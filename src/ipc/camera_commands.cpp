#include "camera/flip.h"
#include "camera/worker.h"
#include "ipc/camera_commands.h"
#include "ipc/command_sets.h"

namespace pm::ipc {

Json to_json(const CameraFrame& frame) {
  Json out = Json::object();
  out["base64"] = frame.base64;
  out["width"] = frame.width;
  out["height"] = frame.height;
  return out;
}

Result<CameraFrame> camera_capture_frame(camera::WorkerTx tx) {
  auto base64 = camera::capture_frame(std::move(tx));
  if (!base64) return std::unexpected(std::move(base64.error()));
  return CameraFrame{std::move(*base64), camera::FRAME_WIDTH, camera::FRAME_HEIGHT};
}

void register_camera_commands(CommandTable& table, CameraLink link) {
  table.add("camera_set_orientation", Runs::Main, [](Args& args) -> Result<Json> {
    auto flip = args.value<bool>("flip180");
    if (!flip) return std::unexpected(std::move(flip.error()));
    camera::FLIP_180.store(*flip);
    return Json(nullptr);
  });
  table.add("camera_open", Runs::Main,
            [link](Args&) -> Result<Json> { return reply_of(camera::open(link())); });
  table.add("camera_close", Runs::Main,
            [link](Args&) -> Result<Json> { return reply_of(camera::close(link())); });
  table.add("camera_capture_frame", Runs::Main, [link](Args&) -> Result<Json> {
    auto frame = camera_capture_frame(link());
    if (!frame) return std::unexpected(std::move(frame.error()));
    return to_json(*frame);
  });
}

void register_camera_commands(CommandTable& table) { register_camera_commands(table, camera::worker_tx); }

}  // namespace pm::ipc
