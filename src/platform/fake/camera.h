// A scripted camera for tests. Reads hand out the queued frames and errors
// in order; once the queue is empty they repeat the steady frame, or fail
// when there is none. Opening, starting and stopping can be made to fail.
// Every camera it opens shares its script and its counters.
//
// With a clock it is a streaming device instead: see run_clock().
#pragma once

#include <chrono>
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

  // From now on the camera has a clock that only the test moves. While its
  // stream runs it captures a frame at every multiple of `period` into its
  // free capture buffers (four, as V4L2 drivers keep; a frame due while all
  // are filled is lost) and hands them out oldest first; a read that finds
  // none waits for the next one, which moves the clock to it. Frame n,
  // captured at n periods, is solid grey of level n mod 256.
  void run_clock(std::chrono::milliseconds period);
  // Lets time pass while nobody reads.
  void advance(std::chrono::milliseconds by);
  // The camera's time now, as the clock's zero plus what has passed.
  [[nodiscard]] CaptureClock::time_point now() const;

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
