#include "platform/fake/screen_source.h"

namespace pm::platform::fake {

BgrxImage solid_image(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
  BgrxImage image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = b;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = r;
    image.pixels[i + 3] = 0;
  }
  return image;
}

Result<std::vector<Monitor>> FakeScreens::monitors() { return script_.monitors; }

Result<BgrxFrame> FakeScreens::capture(const Monitor& monitor) {
  std::lock_guard l(mutex_);
  captured_.push_back(monitor.name);
  if (script_.frames.empty()) return fail("no frames scripted");
  const auto& frame = script_.frames[std::min(next_, script_.frames.size() - 1)];
  ++next_;
  if (!frame) return std::unexpected(frame.error());
  return frame->frame();
}

std::vector<std::string> FakeScreens::captured() const {
  std::lock_guard l(mutex_);
  return captured_;
}

}  // namespace pm::platform::fake
