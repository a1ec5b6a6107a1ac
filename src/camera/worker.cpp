#include "camera/worker.h"

#include <memory>
#include <optional>
#include <utility>

#include "camera/decode.h"
#include "camera/picture.h"
#include "core/base64.h"
#include "core/jpeg.h"
#include "core/mutex.h"
#include "core/panic.h"

namespace pm::camera {
namespace {

using platform::CameraDevice;

class WorkerState {
 public:
  explicit WorkerState(platform::CameraFacility& facility) : facility_(facility) {}

  Result<void> open() {
    if (camera_) return {};
    platform::CameraRequest request{CAMERA_INDEX, FRAME_WIDTH, FRAME_HEIGHT, accepted_formats()};
    auto opened = facility_.open(request);
    if (!opened) return failf("could not open camera: {}", opened.error().chain());
    if (auto started = (*opened)->start_stream(); !started) {
      return failf("could not start camera stream: {}", started.error().chain());
    }
    // The first frames of a fresh stream are often dark or unexposed.
    for (int i = 0; i < WARMUP_FRAMES; ++i) {
      if (!(*opened)->read_frame()) break;
    }
    camera_ = std::move(*opened);
    return {};
  }

  void close() {
    if (!camera_) return;
    (void)camera_->stop_stream();
    camera_.reset();
  }

  // The next frame, decoded, turned while FLIP_180 is set.
  Result<jpeg::RgbImage> picture() {
    if (!camera_) return fail("camera is not open");
    auto frame = camera_->read_frame();
    if (!frame) return failf("could not read camera frame: {}", frame.error().chain());
    auto image = decode_frame(*frame);
    if (!image) return failf("could not decode camera frame: {}", image.error().chain());
    image->rgb = maybe_rotate_180(std::move(image->rgb));
    return image;
  }

  Result<std::string> capture_frame() {
    auto image = picture();
    if (!image) return std::unexpected(std::move(image.error()));
    auto encoded = encode(*image);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    return base64_encode(*encoded);
  }

  Result<Snapshot> capture_snapshot() {
    auto image = picture();
    if (!image) return std::unexpected(std::move(image.error()));
    const float luma = mean_luma(image->rgb);
    auto encoded = encode(*image);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    return Snapshot{std::move(*encoded), image->width, image->height, luma};
  }

 private:
  static Result<std::vector<std::uint8_t>> encode(const jpeg::RgbImage& image) {
    auto encoded = jpeg::encode_rgb(image.rgb, image.width, image.height, JPEG_QUALITY);
    if (!encoded) return failf("could not encode jpeg: {}", encoded.error().chain());
    return encoded;
  }

  platform::CameraFacility& facility_;
  std::unique_ptr<CameraDevice> camera_;
};

// Sends one command and waits for its reply.
template <class T, class Cmd>
Result<T> request(WorkerTx tx) {
  auto [reply_tx, reply_rx] = channel<Result<T>>(1);
  if (auto sent = tx.send(CameraCmd(Cmd{std::move(reply_tx)})); !sent) {
    return failf("camera worker dropped: {}", sent.error().display());
  }
  auto reply = reply_rx.recv();
  if (!reply) return failf("camera worker did not reply: {}", reply.error().display());
  return std::move(*reply);
}

}  // namespace

const std::vector<platform::PixelFormat>& accepted_formats() {
  static const auto* formats = new std::vector<platform::PixelFormat>{
      platform::PixelFormat::Mjpeg, platform::PixelFormat::Yuyv, platform::PixelFormat::Nv12,
      platform::PixelFormat::RawRgb, platform::PixelFormat::RawBgr};
  return *formats;
}

void worker_loop(Receiver<CameraCmd> rx, platform::CameraFacility& facility) {
  WorkerState state(facility);
  for (;;) {
    auto next = rx.recv();
    if (!next) break;
    // A reply whose requester has gone is dropped.
    std::visit(
        [&state](auto& cmd) {
          using C = std::decay_t<decltype(cmd)>;
          if constexpr (std::is_same_v<C, OpenCmd>) {
            (void)cmd.reply.send(state.open());
          } else if constexpr (std::is_same_v<C, CaptureFrameCmd>) {
            (void)cmd.reply.send(state.capture_frame());
          } else if constexpr (std::is_same_v<C, CaptureSnapshotCmd>) {
            (void)cmd.reply.send(state.capture_snapshot());
          } else {
            state.close();
            (void)cmd.reply.send(Result<void>());
          }
        },
        *next);
  }
}

Result<Worker> spawn_worker(platform::CameraFacility& facility) {
  auto [tx, rx] = channel<CameraCmd>();
  auto thread = spawn("camera-worker", [rx = std::make_shared<Receiver<CameraCmd>>(std::move(rx)),
                                        &facility]() mutable { worker_loop(std::move(*rx), facility); });
  if (!thread) return std::unexpected(std::move(thread.error()));
  return Worker{std::move(tx), std::move(*thread)};
}

Result<void> open(WorkerTx tx) { return request<void, OpenCmd>(std::move(tx)); }
Result<void> close(WorkerTx tx) { return request<void, CloseCmd>(std::move(tx)); }
Result<std::string> capture_frame(WorkerTx tx) { return request<std::string, CaptureFrameCmd>(std::move(tx)); }
Result<Snapshot> capture_snapshot(WorkerTx tx) { return request<Snapshot, CaptureSnapshotCmd>(std::move(tx)); }

WorkerTx worker_tx() {
  static auto* WORKER_TX = [] {
    auto worker = spawn_worker(platform::system_cameras());
    if (!worker) PM_PANIC("could not spawn camera worker thread");
    worker->thread.detach();
    return new Mutex<WorkerTx>(std::move(worker->tx));
  }();
  auto guard = WORKER_TX->lock();
  if (guard.poisoned()) PM_PANIC("camera tx poisoned");
  return *guard;
}

Result<void> open() { return open(worker_tx()); }
Result<void> close() { return close(worker_tx()); }
Result<std::string> capture_frame() { return capture_frame(worker_tx()); }
Result<Snapshot> capture_snapshot() { return capture_snapshot(worker_tx()); }

}  // namespace pm::camera
