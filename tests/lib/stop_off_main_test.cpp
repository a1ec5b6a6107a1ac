// A recorder's stop waits for its uploads; under a service that accepts and
// never answers that is the whole drain limit. The window must not wait with
// it: the stop answers from a thread of its own once it is done, and the
// calling (main) thread answers other commands meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "platform/fake/screen_source.h"
#include "screen_snapshots/recorder.h"
#include "support/concurrent_http_server.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeScreens;
using platform::fake::solid_image;

TEST(StopOffMain, OtherCommandsAnswerWhileAStopDrainsHungUploads) {
  testing::ConcurrentHttpServer hung([](const testing::ReceivedRequest&) { return testing::Reply{.hold = true}; });
  testing::TempDir dir;
  evidence::ScreenConfig config;
  config.session_id = "sess";
  config.api_origin = hung.origin();
  config.graphql_path = "/g";
  config.bearer = "b";
  config.hmac_key = "0011";
  config.queue_dir = dir.path() / "sess";
  config.interval_secs = 1;
  screen_snapshots::Options options;
  options.screens = std::make_shared<FakeScreens>(
      FakeScreens::Script{true, {{"main", 0, 0, 32, 24, true}}, {solid_image(32, 24, 90, 90, 90)}});
  options.step = 5ms;
  options.second = 20ms;
  options.upload.drain_step = 5ms;
  options.upload.drain_limit = 4s;  // stands in for the 60 s a student would wait
  ASSERT_TRUE(screen_snapshots::start(config, options));
  // An upload is out and will never be answered.
  for (int i = 0; i < 400 && hung.in_flight() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(hung.in_flight(), 0);

  ipc::AppState state;
  auto rt = std::move(*runtime::Runtime::start({"stop-test", 1, 1}));
  lib::Dispatcher dispatcher(lib::command_table(), state, *rt);
  auto stop = std::make_shared<testing::ReplyProbe>();
  auto status = std::make_shared<testing::ReplyProbe>();
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(dispatcher.dispatch({"stop_screen_snapshots", ipc::Call::Body::Object, nlohmann::ordered_json::object(), "main"}, stop));
  ASSERT_TRUE(dispatcher.dispatch({"screen_queue_status", ipc::Call::Body::Object, nlohmann::ordered_json::object(), "main"}, status));
  auto answered = status->answer();
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->thread, current_thread_name()) << "the status left the calling thread";
  EXPECT_TRUE(answered->ok);
  EXPECT_LT(waited, 1s) << "the caller waited for the stop's drain";
  EXPECT_FALSE(stop->answered_again()) << "the stop answered before its drain ended";

  // The stop still answers when it is done, with the cut-off upload pending.
  auto stopped = stop->answer();
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(stopped->ok) << stopped->error;
  EXPECT_NE(stopped->thread, current_thread_name());
  EXPECT_GE(stopped->value["snapshots_pending"].get<int>(), 1);
  dispatcher.join_threads(std::chrono::steady_clock::now() + 5s);
}

}  // namespace
}  // namespace pm
