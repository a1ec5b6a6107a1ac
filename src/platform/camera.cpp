#include "platform/camera.h"

namespace pm::platform {

const char* pixel_format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::Mjpeg: return "MJPEG";
    case PixelFormat::Yuyv: return "YUYV";
    case PixelFormat::Nv12: return "NV12";
    case PixelFormat::RawRgb: return "RGB";
    case PixelFormat::RawBgr: return "BGR";
  }
  return "unknown";
}

Result<RawFrame> read_fresh(FrameQueue& queue, CaptureClock::time_point since) {
  for (;;) {
    auto ready = queue.take_ready();
    if (!ready) return std::unexpected(std::move(ready.error()));
    if (!*ready) break;
    if ((*ready)->captured >= since) return std::move(**ready);
  }
  // A frame whose capture was under way when the read began may still be
  // stamped before it; any later one is not.
  constexpr int NEXT_FRAMES = 3;
  for (int i = 0; i < NEXT_FRAMES; ++i) {
    auto next = queue.take_next();
    if (!next || next->captured >= since) return next;
  }
  return fail("the camera hands out only frames captured before the read");
}

}  // namespace pm::platform
