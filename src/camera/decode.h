// Raw camera frames to 8-bit RGB: MJPEG through the JPEG decoder, YUYV and
// NV12 through the BT.601 limited-range integer conversion, RGB as it is,
// BGR with red and blue exchanged.
#pragma once

#include "core/error.h"
#include "core/jpeg.h"
#include "platform/camera.h"

namespace pm::camera {

Result<jpeg::RgbImage> decode_frame(const platform::RawFrame& frame);

}  // namespace pm::camera
