#include "screen_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace pm::bench {

std::vector<std::uint8_t> desktop_picture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
      p[1] = static_cast<std::uint8_t>(((x / 16) % 2 == (y / 16) % 2) ? 230 : 40);
      p[0] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
  }
  return pixels;
}

bool paint_root_window(std::uint32_t width, std::uint32_t height) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const int screen = DefaultScreen(d);
  bool ok = false;
  if (DefaultDepth(d, screen) == 24) {
    auto pixels = desktop_picture(width, height);
    auto* data = static_cast<char*>(std::malloc(pixels.size()));
    std::memcpy(data, pixels.data(), pixels.size());
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, data, width, height, 32, 0);
    if (image != nullptr) {
      XPutImage(d, DefaultRootWindow(d), DefaultGC(d, screen), image, 0, 0, 0, 0, width, height);
      XSync(d, False);
      XDestroyImage(image);  // frees data
      ok = true;
    } else {
      std::free(data);
    }
  }
  XCloseDisplay(d);
  return ok;
}

}  // namespace pm::bench
