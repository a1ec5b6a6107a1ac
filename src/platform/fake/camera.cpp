#include "platform/fake/camera.h"

#include <deque>

namespace pm::platform::fake {

struct FakeCameras::Script {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool read_waiting = false;
  std::deque<Result<RawFrame>> queue;
  std::optional<RawFrame> steady;
  std::optional<std::string> open_error;
  std::optional<std::string> start_error;
  std::optional<std::string> stop_error;
  std::optional<CameraRequest> last_request;
  Counts counts;
};

namespace {

class FakeDevice : public CameraDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakeCameras::Script> script) : script_(std::move(script)) {}
  ~FakeDevice() override {
    std::lock_guard l(script_->mutex);
    --script_->counts.alive;
  }

  Result<void> start_stream() override {
    std::lock_guard l(script_->mutex);
    if (script_->start_error) return fail(*script_->start_error);
    ++script_->counts.starts;
    return {};
  }

  Result<void> stop_stream() override {
    std::lock_guard l(script_->mutex);
    ++script_->counts.stops;
    if (script_->stop_error) return fail(*script_->stop_error);
    return {};
  }

  Result<RawFrame> read_frame() override {
    std::unique_lock l(script_->mutex);
    ++script_->counts.reads;
    if (script_->held) {
      script_->read_waiting = true;
      script_->changed.notify_all();
      script_->changed.wait(l, [&] { return !script_->held; });
      script_->read_waiting = false;
    }
    if (!script_->queue.empty()) {
      auto next = std::move(script_->queue.front());
      script_->queue.pop_front();
      return next;
    }
    if (script_->steady) return *script_->steady;
    return fail("no frame scripted");
  }

 private:
  std::shared_ptr<FakeCameras::Script> script_;
};

}  // namespace

FakeCameras::FakeCameras() : script_(std::make_shared<Script>()) {}

void FakeCameras::queue_frame(RawFrame frame) {
  std::lock_guard l(script_->mutex);
  script_->queue.emplace_back(std::move(frame));
}

void FakeCameras::queue_read_error(std::string text) {
  std::lock_guard l(script_->mutex);
  script_->queue.emplace_back(std::unexpected(Error(std::move(text))));
}

void FakeCameras::set_steady_frame(std::optional<RawFrame> frame) {
  std::lock_guard l(script_->mutex);
  script_->steady = std::move(frame);
}

void FakeCameras::fail_open(std::optional<std::string> text) {
  std::lock_guard l(script_->mutex);
  script_->open_error = std::move(text);
}

void FakeCameras::fail_start(std::optional<std::string> text) {
  std::lock_guard l(script_->mutex);
  script_->start_error = std::move(text);
}

void FakeCameras::fail_stop(std::optional<std::string> text) {
  std::lock_guard l(script_->mutex);
  script_->stop_error = std::move(text);
}

void FakeCameras::hold_reads() {
  std::lock_guard l(script_->mutex);
  script_->held = true;
}

void FakeCameras::release_reads() {
  {
    std::lock_guard l(script_->mutex);
    script_->held = false;
  }
  script_->changed.notify_all();
}

void FakeCameras::wait_for_held_read() {
  std::unique_lock l(script_->mutex);
  script_->changed.wait(l, [&] { return script_->read_waiting; });
}

FakeCameras::Counts FakeCameras::counts() const {
  std::lock_guard l(script_->mutex);
  return script_->counts;
}

std::optional<CameraRequest> FakeCameras::last_request() const {
  std::lock_guard l(script_->mutex);
  return script_->last_request;
}

Result<std::unique_ptr<CameraDevice>> FakeCameras::open(const CameraRequest& request) {
  std::lock_guard l(script_->mutex);
  script_->last_request = request;
  if (script_->open_error) return fail(*script_->open_error);
  ++script_->counts.opens;
  ++script_->counts.alive;
  return std::make_unique<FakeDevice>(script_);
}

RawFrame solid_rgb_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
  RawFrame frame{PixelFormat::RawRgb, width, height, {}};
  frame.data.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    frame.data.push_back(r);
    frame.data.push_back(g);
    frame.data.push_back(b);
  }
  return frame;
}

}  // namespace pm::platform::fake
