// A scripted camera for tests. Reads hand out the queued frames and errors
// in order; once the queue is empty they repeat the steady frame, or fail
// when there is none. Opening, starting and stopping can be made to fail.
// Every camera it opens shares its script and its counters.
#pragma once

#include <cstddef>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera.h"

namespace pm::platform::fake {

class FakeCameras : public CameraFacility {
 public:
  FakeCameras();

  void queue_frame(RawFrame frame);
  void queue_read_error(std::string text);
  void set_steady_frame(std::optional<RawFrame> frame);
  void fail_open(std::optional<std::string> text);
  void fail_start(std::optional<std::string> text);
  void fail_stop(std::optional<std::string> text);
  // While held, a read waits inside the camera until release_reads().
  void hold_reads();
  void release_reads();
  // Waits until a read is waiting on the hold.
  void wait_for_held_read();

  struct Counts {
    std::size_t opens = 0;   // successful opens
    std::size_t starts = 0;  // successful stream starts
    std::size_t stops = 0;   // stop attempts
    std::size_t reads = 0;   // read attempts
    std::size_t alive = 0;   // opened cameras not yet dropped
  };
  [[nodiscard]] Counts counts() const;
  // The request of the latest open.
  [[nodiscard]] std::optional<CameraRequest> last_request() const;

  Result<std::unique_ptr<CameraDevice>> open(const CameraRequest& request) override;

  struct Script;

 private:
  std::shared_ptr<Script> script_;
};

// A frame of one colour in raw RGB.
RawFrame solid_rgb_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b);

}  // namespace pm::platform::fake
