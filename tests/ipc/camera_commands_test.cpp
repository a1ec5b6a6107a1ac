#include "ipc/camera_commands.h"

#include <gtest/gtest.h>

#include "camera/flip.h"
#include "core/base64.h"
#include "core/jpeg.h"
#include "platform/fake/camera.h"

namespace pm {
namespace {

using ipc::Json;
using platform::fake::FakeCameras;

TEST(CameraCommands, RepliesHaveTheirExactForms) {
  FakeCameras cameras;
  cameras.set_steady_frame(platform::fake::solid_rgb_frame(4, 2, 30, 60, 90));
  auto worker = camera::spawn_worker(cameras);
  ASSERT_TRUE(worker);
  ipc::CommandTable table;
  ipc::register_camera_commands(table, [tx = worker->tx] { return tx; });
  ipc::AppState state;

  auto run = [&](const char* command, Json args = Json::object()) {
    ipc::Call call{command, ipc::Call::Body::Object, std::move(args), "main"};
    ipc::Args a(call, state);
    const ipc::Command* row = table.find(command);
    EXPECT_NE(row, nullptr) << command;
    EXPECT_EQ(row->runs, ipc::Runs::Main) << command;
    auto r = row->handler(a);
    return r ? r->dump() : "error: " + r.error().display();
  };

  EXPECT_EQ(run("camera_capture_frame"), "error: camera is not open");
  EXPECT_EQ(run("camera_close"), "null");
  EXPECT_EQ(run("camera_open"), "null");
  EXPECT_EQ(run("camera_open"), "null");
  EXPECT_EQ(cameras.counts().opens, 1u);

  // The picture is 4x2; the reply names the requested size.
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 8; ++i) rgb.insert(rgb.end(), {30, 60, 90});
  auto expected = jpeg::encode_rgb(rgb, 4, 2, 80);
  ASSERT_TRUE(expected);
  EXPECT_EQ(run("camera_capture_frame"),
            R"({"base64":")" + base64_encode(*expected) + R"(","width":640,"height":480})");

  EXPECT_EQ(run("camera_set_orientation", Json{{"flip180", "yes"}}),
            "error: invalid args `flip180` for command `camera_set_orientation`: invalid type: string "
            "\"yes\", expected a boolean");
  EXPECT_EQ(run("camera_set_orientation", Json{{"flip180", true}}), "null");
  EXPECT_TRUE(camera::FLIP_180.load());
  EXPECT_EQ(run("camera_set_orientation", Json{{"flip180", false}}), "null");
  EXPECT_FALSE(camera::FLIP_180.load());

  EXPECT_EQ(run("camera_close"), "null");
  EXPECT_EQ(cameras.counts().alive, 0u);
  EXPECT_EQ(run("camera_capture_frame"), "error: camera is not open");

  cameras.fail_open("no camera at index 0 (0 found)");
  EXPECT_EQ(run("camera_open"), "error: could not open camera: no camera at index 0 (0 found)");

  table = ipc::CommandTable();
  auto thread = std::move(worker->thread);
  worker = fail("ended");
  EXPECT_TRUE(thread.join());
}

}  // namespace
}  // namespace pm
