#include "platform/fake/camera.h"

#include <deque>
#include <variant>

namespace pm::platform::fake {

struct FakeCameras::Script {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool read_waiting = false;
  std::deque<std::variant<RawFrame, std::string>> queue;  // a frame, or a read error's text
  std::optional<RawFrame> steady;
  std::optional<std::string> open_error;
  std::optional<std::string> start_error;
  std::optional<std::string> stop_error;
  std::optional<CameraRequest> last_request;
  Counts counts;

  // The clock, when there is one.
  std::optional<std::chrono::milliseconds> period;
  std::chrono::milliseconds now{0};
  bool streaming = false;
  std::int64_t next_frame = 0;  // the number of the next frame due
  std::deque<RawFrame> filled;

  static constexpr std::size_t BUFFERS = 4;

  // Captures every frame due by `now`, with the lock held.
  void run_until(std::chrono::milliseconds until) {
    now = until;
    if (!period || !streaming) return;
    for (; next_frame * *period <= now; ++next_frame) {
      if (filled.size() >= BUFFERS) continue;
      const auto level = static_cast<std::uint8_t>(next_frame % 256);
      RawFrame frame = solid_rgb_frame(8, 8, level, level, level);
      frame.captured = CaptureClock::time_point(next_frame * *period);
      filled.push_back(std::move(frame));
    }
  }
};

namespace {

// The clock camera's capture buffers, with the script's lock held.
class ClockQueue : public FrameQueue {
 public:
  explicit ClockQueue(FakeCameras::Script& script) : script_(script) {}
  Result<std::optional<RawFrame>> take_ready() override {
    if (script_.filled.empty()) return std::optional<RawFrame>();
    RawFrame frame = std::move(script_.filled.front());
    script_.filled.pop_front();
    return std::optional<RawFrame>(std::move(frame));
  }
  Result<RawFrame> take_next() override {
    if (script_.filled.empty()) script_.run_until(script_.next_frame * *script_.period);
    RawFrame frame = std::move(script_.filled.front());
    script_.filled.pop_front();
    return frame;
  }

 private:
  FakeCameras::Script& script_;
};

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
    if (script_->period) {
      script_->streaming = true;
      script_->next_frame = script_->now / *script_->period + 1;
    }
    return {};
  }

  Result<void> stop_stream() override {
    std::lock_guard l(script_->mutex);
    ++script_->counts.stops;
    script_->streaming = false;
    script_->filled.clear();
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
    if (script_->period) {
      if (!script_->streaming) return fail("the camera stream is not running");
      ClockQueue queue(*script_);
      return read_fresh(queue, CaptureClock::time_point(script_->now));
    }
    if (!script_->queue.empty()) {
      auto next = std::move(script_->queue.front());
      script_->queue.pop_front();
      if (const auto* text = std::get_if<std::string>(&next)) return fail(*text);
      return std::move(std::get<RawFrame>(next));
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
  script_->queue.emplace_back(std::move(text));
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

void FakeCameras::run_clock(std::chrono::milliseconds period) {
  std::lock_guard l(script_->mutex);
  script_->period = period;
}

void FakeCameras::advance(std::chrono::milliseconds by) {
  std::lock_guard l(script_->mutex);
  script_->run_until(script_->now + by);
}

CaptureClock::time_point FakeCameras::now() const {
  std::lock_guard l(script_->mutex);
  return CaptureClock::time_point(script_->now);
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
