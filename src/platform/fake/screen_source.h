// A scripted screen for tests: given monitors, and frames served in turn
// (the last one repeats); a frame may be a failure.
#pragma once

#include <mutex>
#include <vector>

#include "platform/screen_capture.h"

namespace pm::platform::fake {

// A frame of one colour.
BgrxImage solid_image(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b);

class FakeScreens : public ScreenSource {
 public:
  struct Script {
    bool permitted = true;
    std::vector<Monitor> monitors;
    std::vector<Result<BgrxImage>> frames;
  };
  explicit FakeScreens(Script script) : script_(std::move(script)) {}

  bool permitted() override { return script_.permitted; }
  Result<std::vector<Monitor>> monitors() override;
  Result<bool> is_primary(const Monitor& monitor) override { return monitor.primary; }
  Result<BgrxFrame> capture(const Monitor& monitor) override;

  // How many captures were asked for, and of which monitors.
  [[nodiscard]] std::vector<std::string> captured() const;

 private:
  Script script_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;
  std::vector<std::string> captured_;
};

}  // namespace pm::platform::fake
