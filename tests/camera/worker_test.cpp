#include "camera/worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "camera/flip.h"
#include "camera/picture.h"
#include "core/base64.h"
#include "core/jpeg.h"
#include "core/panic.h"
#include "platform/fake/camera.h"

namespace pm {
namespace {

using platform::PixelFormat;
using platform::RawFrame;
using platform::fake::FakeCameras;
using platform::fake::solid_rgb_frame;

// A worker thread of its own over a fake camera, ended with the fixture.
class CameraWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    camera::FLIP_180.store(false);
    auto w = camera::spawn_worker(cameras_);
    ASSERT_TRUE(w);
    worker_.emplace(std::move(*w));
  }
  void TearDown() override {
    camera::FLIP_180.store(false);
    if (!worker_) return;
    auto thread = std::move(worker_->thread);
    worker_.reset();  // the last sender: the loop ends
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(cameras_.counts().alive, 0u);
  }
  camera::WorkerTx tx() { return worker_->tx; }

  FakeCameras cameras_;
  std::optional<camera::Worker> worker_;
};

TEST_F(CameraWorker, OpenAsksForTheFirstCameraAndWarmsUpOnce) {
  for (int i = 0; i < 7; ++i) cameras_.queue_frame(solid_rgb_frame(4, 4, i * 10, i * 10, i * 10));
  ASSERT_TRUE(camera::open(tx()));
  EXPECT_EQ(cameras_.counts().reads, 5u);
  const auto request = cameras_.last_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->index, 0u);
  EXPECT_EQ(request->width, 640u);
  EXPECT_EQ(request->height, 480u);
  EXPECT_EQ(request->formats, (std::vector<PixelFormat>{PixelFormat::Mjpeg, PixelFormat::Yuyv, PixelFormat::Nv12,
                                                        PixelFormat::RawRgb, PixelFormat::RawBgr}));

  // Already open: no second open, no second warm-up.
  ASSERT_TRUE(camera::open(tx()));
  EXPECT_EQ(cameras_.counts().opens, 1u);
  EXPECT_EQ(cameras_.counts().starts, 1u);
  EXPECT_EQ(cameras_.counts().reads, 5u);

  // The sixth frame is the first one served.
  auto snap = camera::capture_snapshot(tx());
  ASSERT_TRUE(snap) << snap.error().chain();
  EXPECT_EQ(snap->luma, 50.0f);
  EXPECT_EQ(snap->width, 4u);
  EXPECT_EQ(snap->height, 4u);
}

TEST_F(CameraWorker, AFailedWarmUpReadEndsTheWarmUpOnly) {
  cameras_.queue_frame(solid_rgb_frame(2, 2, 0, 0, 0));
  cameras_.queue_read_error("no signal yet");
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 255, 255, 255));
  ASSERT_TRUE(camera::open(tx()));
  EXPECT_EQ(cameras_.counts().reads, 2u);
  auto snap = camera::capture_snapshot(tx());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->luma, 255.0f);
}

TEST_F(CameraWorker, CapturesNeedAnOpenCamera) {
  EXPECT_EQ(camera::capture_frame(tx()).error().display(), "camera is not open");
  EXPECT_EQ(camera::capture_snapshot(tx()).error().display(), "camera is not open");
  EXPECT_TRUE(camera::close(tx()));  // nothing open: still success
  EXPECT_EQ(cameras_.counts().stops, 0u);

  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 1, 2, 3));
  ASSERT_TRUE(camera::open(tx()));
  ASSERT_TRUE(camera::capture_frame(tx()));
  ASSERT_TRUE(camera::close(tx()));
  EXPECT_EQ(cameras_.counts().stops, 1u);
  EXPECT_EQ(cameras_.counts().alive, 0u);
  EXPECT_EQ(camera::capture_frame(tx()).error().display(), "camera is not open");
}

TEST_F(CameraWorker, CloseSucceedsWhenStoppingFails) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 1, 2, 3));
  cameras_.fail_stop("device busy");
  ASSERT_TRUE(camera::open(tx()));
  EXPECT_TRUE(camera::close(tx()));
  EXPECT_EQ(cameras_.counts().alive, 0u);
  EXPECT_EQ(camera::capture_snapshot(tx()).error().display(), "camera is not open");
}

TEST_F(CameraWorker, OpenFailuresLeaveTheCameraClosed) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 1, 2, 3));
  cameras_.fail_open("no camera at index 0 (0 found)");
  EXPECT_EQ(camera::open(tx()).error().display(), "could not open camera: no camera at index 0 (0 found)");
  cameras_.fail_open(std::nullopt);
  cameras_.fail_start("VIDIOC_STREAMON: No space left on device");
  EXPECT_EQ(camera::open(tx()).error().display(),
            "could not start camera stream: VIDIOC_STREAMON: No space left on device");
  EXPECT_EQ(cameras_.counts().alive, 0u);  // the camera that did not start was dropped
  EXPECT_EQ(camera::capture_frame(tx()).error().display(), "camera is not open");
  cameras_.fail_start(std::nullopt);
  EXPECT_TRUE(camera::open(tx()));
}

TEST_F(CameraWorker, AFailedCaptureLeavesTheCameraOpen) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 255, 255, 255));
  ASSERT_TRUE(camera::open(tx()));
  cameras_.queue_read_error("the camera is no longer available");
  cameras_.queue_frame(RawFrame{PixelFormat::Yuyv, 4, 2, std::vector<std::uint8_t>(3, 0)});
  EXPECT_EQ(camera::capture_snapshot(tx()).error().display(),
            "could not read camera frame: the camera is no longer available");
  EXPECT_EQ(camera::capture_frame(tx()).error().display(),
            "could not decode camera frame: YUYV frame of 4x2 needs 16 bytes, got 3");
  auto snap = camera::capture_snapshot(tx());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->luma, 255.0f);
  EXPECT_EQ(cameras_.counts().opens, 1u);
}

TEST_F(CameraWorker, SnapshotIsTheQuality80JpegOfTheDecodedPicture) {
  RawFrame bgr{PixelFormat::RawBgr, 8, 2, {}};
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t r = static_cast<std::uint8_t>(i * 15), g = 90, b = static_cast<std::uint8_t>(255 - i * 9);
    bgr.data.insert(bgr.data.end(), {b, g, r});
    rgb.insert(rgb.end(), {r, g, b});
  }
  cameras_.set_steady_frame(bgr);
  ASSERT_TRUE(camera::open(tx()));
  auto snap = camera::capture_snapshot(tx());
  ASSERT_TRUE(snap);
  auto expected = jpeg::encode_rgb(rgb, 8, 2, 80);
  ASSERT_TRUE(expected);
  EXPECT_EQ(snap->jpeg, *expected);
  EXPECT_EQ(snap->luma, camera::mean_luma(rgb));

  auto frame = camera::capture_frame(tx());
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, base64_encode(*expected));
}

TEST_F(CameraWorker, FlipTurnsThePictureBeforeLumaAndEncoding) {
  // 3x1: the luma samples only the first pixel.
  const RawFrame frame{PixelFormat::RawRgb, 3, 1, {255, 255, 255, 128, 128, 128, 0, 0, 0}};
  cameras_.set_steady_frame(frame);
  ASSERT_TRUE(camera::open(tx()));
  auto upright = camera::capture_snapshot(tx());
  camera::FLIP_180.store(true);
  auto turned = camera::capture_snapshot(tx());
  ASSERT_TRUE(upright && turned);
  EXPECT_EQ(upright->luma, 255.0f);
  EXPECT_EQ(turned->luma, 0.0f);
  auto expected = jpeg::encode_rgb(camera::rotated_180(frame.data), 3, 1, 80);
  ASSERT_TRUE(expected);
  EXPECT_EQ(turned->jpeg, *expected);
  EXPECT_EQ(cameras_.counts().opens, 1u);  // the flag does not touch the open camera
}

// A camera that streams on between captures fills its buffers with old
// pictures; the capture that comes a while later must not hand out one of
// them, neither as a snapshot nor as a preview frame.
TEST_F(CameraWorker, CapturesAreTakenAfterTheRequestCame) {
  using namespace std::chrono_literals;
  cameras_.run_clock(1s);
  ASSERT_TRUE(camera::open(tx()));  // the warm-up takes frames 1 to 5
  cameras_.advance(48s);            // the snapshot interval and more: frames 6 to 9 wait in the buffers
  const auto asked = cameras_.now();
  auto snap = camera::capture_snapshot(tx());
  ASSERT_TRUE(snap) << snap.error().chain();
  // Frame n is grey n, whose luma is n; frame 54 is the first after the request.
  EXPECT_FLOAT_EQ(snap->luma, 54.0f);
  EXPECT_EQ(cameras_.now() - asked, 1s);

  cameras_.advance(12s);
  auto frame = camera::capture_frame(tx());
  ASSERT_TRUE(frame);
  const auto grey67 = solid_rgb_frame(8, 8, 67, 67, 67);
  auto expected = jpeg::encode_rgb(grey67.data, 8, 8, 80);
  ASSERT_TRUE(expected);
  EXPECT_EQ(*frame, base64_encode(*expected));
}

TEST_F(CameraWorker, RequestsAreServedInArrivalOrder) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 9, 9, 9));
  auto [open_tx, open_rx] = channel<Result<void>>(1);
  auto [frame_tx, frame_rx] = channel<Result<std::string>>(1);
  auto [close_tx, close_rx] = channel<Result<void>>(1);
  auto [snap_tx, snap_rx] = channel<Result<camera::Snapshot>>(1);
  ASSERT_TRUE(tx().send(camera::OpenCmd{std::move(open_tx)}));
  ASSERT_TRUE(tx().send(camera::CaptureFrameCmd{std::move(frame_tx)}));
  ASSERT_TRUE(tx().send(camera::CloseCmd{std::move(close_tx)}));
  ASSERT_TRUE(tx().send(camera::CaptureSnapshotCmd{std::move(snap_tx)}));
  EXPECT_TRUE(*open_rx.recv());
  EXPECT_TRUE(*frame_rx.recv());
  EXPECT_TRUE(*close_rx.recv());
  EXPECT_EQ(snap_rx.recv()->error().display(), "camera is not open");
}

TEST_F(CameraWorker, OneRequestAtATime) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 9, 9, 9));
  ASSERT_TRUE(camera::open(tx()));
  cameras_.hold_reads();
  Result<std::string> frame = fail("not yet");
  std::thread preview([&] { frame = camera::capture_frame(tx()); });
  cameras_.wait_for_held_read();

  // A close sent while the frame is being read waits for it.
  auto [close_tx, close_rx] = channel<Result<void>>(1);
  ASSERT_TRUE(tx().send(camera::CloseCmd{std::move(close_tx)}));
  auto early = close_rx.try_recv();
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->has_value());
  EXPECT_EQ(cameras_.counts().stops, 0u);

  cameras_.release_reads();
  preview.join();
  EXPECT_TRUE(frame) << frame.error().chain();
  EXPECT_TRUE(*close_rx.recv());
  EXPECT_EQ(cameras_.counts().stops, 1u);
}

TEST_F(CameraWorker, ARequesterThatLeftDoesNotStopTheWorker) {
  cameras_.set_steady_frame(solid_rgb_frame(2, 2, 9, 9, 9));
  {
    auto [gone_tx, gone_rx] = channel<Result<void>>(1);
    ASSERT_TRUE(tx().send(camera::OpenCmd{std::move(gone_tx)}));
  }
  EXPECT_TRUE(camera::capture_frame(tx()));
}

TEST(CameraRequests, AWorkerThatIsGoneIsReported) {
  auto [tx, rx] = channel<camera::CameraCmd>();
  {
    auto dropped = std::move(rx);
  }
  EXPECT_EQ(camera::open(tx).error().display(), "camera worker dropped: sending on a closed channel");

  // A worker that takes the request and drops it without replying.
  auto [tx2, rx2] = channel<camera::CameraCmd>();
  std::thread sink([rx = std::move(rx2)]() mutable { (void)rx.recv(); });
  EXPECT_EQ(camera::capture_frame(tx2).error().display(),
            "camera worker did not reply: receiving on a closed channel");
  sink.join();
}

TEST(CameraSystem, NoCaptureDeviceIsAnOpenError) {
  if (std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  auto opened = platform::system_cameras().open({0, 640, 480, camera::accepted_formats()});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().display(), "no camera at index 0 (0 found)");
}

// Asks for the process's worker with no room left for a thread's stack and
// prints the panic's message in brackets.
[[noreturn]] void first_request_without_room() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (2u << 20);  // below one thread stack
  rlimit limit{};
  limit.rlim_cur = room;
  limit.rlim_max = room;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  try {
    (void)camera::worker_tx();
  } catch (const Panic& p) {
    std::fprintf(stderr, "[%s]\n", p.info().message.c_str());
    std::_Exit(0);
  }
  std::_Exit(1);
}

// The panic says so in the fixed words, nothing appended.
TEST(CameraSystemDeathTest, AWorkerThatCannotBeSpawnedPanicsWithTheFixedText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_request_without_room(), ::testing::ExitedWithCode(0),
              "\\[could not spawn camera worker thread\\]");
}

}  // namespace
}  // namespace pm
