// The page's camera commands: open, preview frame, close and orientation,
// all served by the camera worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "camera/worker.h"
#include "ipc/command.h"

namespace pm::ipc {

// The reply of camera_capture_frame. Width and height are the requested
// frame size, whatever the camera delivered.
struct CameraFrame {
  std::string base64;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Json to_json(const CameraFrame& frame);

Result<CameraFrame> camera_capture_frame(camera::WorkerTx tx);

// Where the commands reach the camera worker.
using CameraLink = std::function<camera::WorkerTx()>;

void register_camera_commands(CommandTable& table, CameraLink link);

}  // namespace pm::ipc
