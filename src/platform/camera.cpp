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

}  // namespace pm::platform
