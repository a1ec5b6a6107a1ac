#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "camera/flip.h"
#include "core/channel.h"
#include "core/panic.h"
#include "core/signing.h"
#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "support/thread_count.h"
#include "mic_probe/level.h"
#include "token/store.h"

namespace pm {
namespace {

using Json = nlohmann::ordered_json;
using testing::Answer;
using testing::ReplyProbe;

constexpr const char* NOT_FOUND = "No matching entry found in secure storage";

struct DispatcherTest : ::testing::Test {
  static runtime::Runtime& rt() {
    static auto* r = runtime::Runtime::start({"disp-test", 1, 1})->release();
    return *r;
  }
  ipc::AppState state;
  lib::Dispatcher dispatcher{lib::command_table(), state, rt()};

  void SetUp() override { token::tokens().clear(); }

  Answer call(const std::string& command, Json args = Json::object(),
              ipc::Call::Body body = ipc::Call::Body::Object) {
    auto probe = std::make_shared<ReplyProbe>();
    EXPECT_TRUE(dispatcher.dispatch({command, body, std::move(args), "main"}, probe)) << command;
    auto a = probe->answer();
    EXPECT_TRUE(a.has_value()) << command << " gave no answer";
    EXPECT_FALSE(probe->answered_again()) << command << " answered twice";
    return a.value_or(Answer{});
  }
  std::string rejection(const std::string& command, Json args = Json::object(),
                        ipc::Call::Body body = ipc::Call::Body::Object) {
    auto a = call(command, std::move(args), body);
    return a.ok ? "resolved: " + a.value.dump() : a.error;
  }
};

TEST_F(DispatcherTest, UnknownNamesAreNotHandled) {
  for (const char* name : {"no_such_command", "Sign_payload", "SIGN_PAYLOAD", "sign_payload ", "",
                           "start_recording", "plugin:event|listen"}) {
    auto probe = std::make_shared<ReplyProbe>();
    EXPECT_FALSE(dispatcher.dispatch({name, ipc::Call::Body::Object, Json::object(), "main"}, probe))
        << name;
    EXPECT_FALSE(probe->answered_again()) << name;
  }
  auto probe = std::make_shared<ReplyProbe>();
  dispatcher.handler()({"Detect_devtools", Json::object(), "main"}, probe);
  auto a = probe->answer();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->error, "Command Detect_devtools not found");
}

TEST_F(DispatcherTest, ArgumentRejections) {
  struct Case {
    const char* command;
    const char* args;
    ipc::Call::Body body;
    const char* text;
  };
  const auto object = ipc::Call::Body::Object;
  const Case cases[] = {
      {"sign_payload", "{}", object,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {"sign_payload", R"({"Req":{"payload":1}})", object,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {"sign_payload", "{}", ipc::Call::Body::Bytes,
       "invalid args `req` for command `sign_payload`: command sign_payload expected a value for key "
       "req but the IPC call used a bytes payload"},
      {"sign_payload", R"({"req":"x"})", object,
       "invalid args `req` for command `sign_payload`: invalid type: string \"x\", expected struct SignRequest"},
      {"sign_payload", R"({"req":[]})", object,
       "invalid args `req` for command `sign_payload`: invalid length 0, expected struct SignRequest with 1 element"},
      {"store_exam_token", R"({"req":5})", object,
       "invalid args `req` for command `store_exam_token`: invalid type: integer `5`, expected struct "
       "StoreExamLaunchRequest"},
      {"store_exam_token", R"({"req":["t"]})", object,
       "invalid args `req` for command `store_exam_token`: invalid length 1, expected struct "
       "StoreExamLaunchRequest with 2 elements"},
      {"store_exam_token", R"({"req":{"token":"t","hmac_key":1}})", object,
       "invalid args `req` for command `store_exam_token`: invalid type: integer `1`, expected a string"},
      {"store_exam_token", R"({"req":{"token":"t"}})", object,
       "invalid args `req` for command `store_exam_token`: missing field `hmac_key`"},
      {"camera_set_orientation", R"({"flip180":"true"})", object,
       "invalid args `flip180` for command `camera_set_orientation`: invalid type: string \"true\", "
       "expected a boolean"},
      {"camera_set_orientation", R"({"flip180":null})", object,
       "invalid args `flip180` for command `camera_set_orientation`: invalid type: null, expected a boolean"},
      {"camera_set_orientation", "{}", object,
       "invalid args `flip180` for command `camera_set_orientation`: command camera_set_orientation "
       "missing required key flip180"},
  };
  camera::FLIP_180.store(true);
  for (const auto& c : cases) {
    EXPECT_EQ(rejection(c.command, Json::parse(c.args), c.body), c.text) << c.command << " " << c.args;
  }
  EXPECT_TRUE(camera::FLIP_180.load()) << "a rejected call changed the flag";
  // Nothing was stored by the rejected calls.
  EXPECT_EQ(token::tokens().load().error().display(), NOT_FOUND);
}

TEST_F(DispatcherTest, TokenAndSigningCommands) {
  EXPECT_EQ(rejection("sign_payload", Json::parse(R"({"req":{"payload":1}})")), NOT_FOUND);

  auto stored = call("store_exam_token", Json::parse(R"({"req":{"token":"tok","hmac_key":"A0b1"}})"));
  ASSERT_TRUE(stored.ok) << stored.error;
  EXPECT_TRUE(stored.value.is_null());

  const Json payload = Json::parse(R"({"questionId":"q1","answer":[1,2.5,"x"],"ts":1700000000000})");
  auto sig = call("sign_payload", Json{{"req", {{"payload", payload}}}});
  ASSERT_TRUE(sig.ok) << sig.error;
  EXPECT_EQ(sig.value, *sign_payload("a0b1", payload));
  EXPECT_EQ(sig.value.get<std::string>().size(), 64u);

  auto by_position = call("sign_payload", Json::parse(R"({"req":[null]})"));
  ASSERT_TRUE(by_position.ok);
  EXPECT_EQ(by_position.value, *sign_with_hmac_key("a0b1", "null"));

  ASSERT_TRUE(call("store_exam_token", Json::parse(R"({"req":["tok","0z"]})")).ok);
  EXPECT_EQ(rejection("sign_payload", Json::parse(R"({"req":{"payload":{}}})")),
            "Invalid character 'z' at position 1");

  auto cleared = call("clear_exam_token", Json::parse(R"({"anything":1})"));
  ASSERT_TRUE(cleared.ok);
  EXPECT_TRUE(cleared.value.is_null());
  EXPECT_EQ(rejection("sign_payload", Json::parse(R"({"req":{"payload":1}})")), NOT_FOUND);
}

TEST_F(DispatcherTest, InlineBodies) {
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"kiosk_painted", "{}", "null"},
      {"detect_devtools", "{}", "false"},
      {"device_report", R"({"anything":[1,{"x":null}],"req":5})", "null"},
      {"screen_capture_permission", "{}", "true"},
      {"request_screen_capture_permission", "{}", "true"},
      {"camera_set_orientation", R"({"flip180":false,"other":1})", "null"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, Json::parse(c.args));
    ASSERT_TRUE(a.ok) << c.command << ": " << a.error;
    EXPECT_EQ(a.value.dump(), c.reply) << c.command;
    EXPECT_EQ(a.thread, current_thread_name()) << c.command << " left the calling thread";
  }
  EXPECT_FALSE(camera::FLIP_180.load());
  ASSERT_TRUE(call("camera_set_orientation", Json::parse(R"({"flip180":true})")).ok);
  EXPECT_TRUE(camera::FLIP_180.load());
}

TEST_F(DispatcherTest, MicLevelIsTheProbesFloat) {
  EXPECT_EQ(call("mic_probe_level").value, Json(0.0));
  mic_probe::set_level(0.1f);
  EXPECT_EQ(call("mic_probe_level").value.dump(), "0.1");
  mic_probe::set_level(0.0f);
}

// A table with commands of its own shows how rows take their arguments and
// where task commands run.
struct TableTest : ::testing::Test {
  ipc::AppState state;
  std::atomic<int> ran{0};
  std::unique_ptr<runtime::Runtime> rt = std::move(*runtime::Runtime::start({"table-test", 1, 1}));

  ipc::CommandTable table() {
    ipc::CommandTable t;
    t.add("report_js_diag", ipc::Runs::Main, [this](ipc::Args& args) -> Result<Json> {
      auto stage = args.value<std::string>("stage");
      if (!stage) return std::unexpected(stage.error());
      auto detail = args.value<std::string>("detail");
      if (!detail) return std::unexpected(detail.error());
      ++ran;
      return Json(*stage + "/" + *detail);
    });
    t.add("in_task", ipc::Runs::Task, [this](ipc::Args& args) -> Result<Json> {
      auto names = args.value<std::vector<std::string>>("blacklist");
      if (!names) return std::unexpected(names.error());
      ++ran;
      return Json(current_thread_name());
    });
    t.add("fails", ipc::Runs::Main, [](ipc::Args&) -> Result<Json> {
      return std::unexpected(Error("socket closed").context("heartbeat").context("could not start"));
    });
    t.add("panics", ipc::Runs::Task, [](ipc::Args&) -> Result<Json> { PM_PANIC("task broke"); });
    return t;
  }
};

TEST_F(TableTest, ArgumentsAreTakenInRowOrderAndTheFirstFailureRejects) {
  lib::Dispatcher d(table(), state, *rt);
  struct Case {
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"detail":"d","stage":"s"})", "s/d"},
      {R"({"stage":"s"})",
       "invalid args `detail` for command `report_js_diag`: command report_js_diag missing required key detail"},
      {R"({"stage":1,"detail":2})",
       "invalid args `stage` for command `report_js_diag`: invalid type: integer `1`, expected a string"},
      {R"({"detail":2})",
       "invalid args `stage` for command `report_js_diag`: command report_js_diag missing required key stage"},
      {R"({"stage":"s","detail":[]})",
       "invalid args `detail` for command `report_js_diag`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    auto probe = std::make_shared<ReplyProbe>();
    ASSERT_TRUE(d.dispatch({"report_js_diag", ipc::Call::Body::Object, Json::parse(c.args), "main"}, probe));
    auto a = probe->answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ok ? a->value.get<std::string>() : a->error, c.answer) << c.args;
  }
  EXPECT_EQ(ran.load(), 1) << "an operation ran after an argument failed";
}

TEST_F(TableTest, OperationErrorsAnswerTheOutermostMessage) {
  lib::Dispatcher d(table(), state, *rt);
  auto probe = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"fails", ipc::Call::Body::Object, Json::object(), "main"}, probe));
  auto a = probe->answer();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->error, "could not start");
}

TEST_F(TableTest, TaskCommandsAnswerFromTheRuntime) {
  lib::Dispatcher d(table(), state, *rt);
  // Hold the only worker so that the dispatch must return before the task runs.
  auto [release_tx, release_rx] = channel<int>();
  rt->spawn([rx = std::make_shared<Receiver<int>>(std::move(release_rx))] { (void)rx->recv(); });

  auto ok = std::make_shared<ReplyProbe>();
  auto bad = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"in_task", ipc::Call::Body::Object, Json::parse(R"({"blacklist":["a"]})"), "main"}, ok));
  ASSERT_TRUE(d.dispatch({"in_task", ipc::Call::Body::Object, Json::parse(R"({"blacklist":"a"})"), "main"}, bad));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(ok->answered_again()) << "answered before its task ran";
  ASSERT_TRUE(release_tx.send(1));

  auto a = ok->answer();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->ok);
  EXPECT_EQ(a->value, "table-test-worker");
  EXPECT_EQ(a->thread, "table-test-worker");
  auto b = bad->answer();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->error,
            "invalid args `blacklist` for command `in_task`: invalid type: string \"a\", expected a sequence");
  EXPECT_EQ(b->thread, "table-test-worker");
}

TEST_F(TableTest, APanickingTaskLeavesTheWorkerServing) {
  lib::Dispatcher d(table(), state, *rt);
  auto lost = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"panics", ipc::Call::Body::Object, Json::object(), "main"}, lost));
  auto next = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"in_task", ipc::Call::Body::Object, Json::parse(R"({"blacklist":[]})"), "main"}, next));
  auto a = next->answer();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->ok);
  EXPECT_FALSE(lost->answered_again());
}

// A thread command answers from its own named thread; the end of the
// process joins such threads by a bound and says whether one was still busy.
TEST_F(TableTest, ThreadCommandsAnswerFromTheirThreadAndAreJoinedByABound) {
  auto [release_tx, release_rx] = channel<int>();
  auto rx = std::make_shared<Receiver<int>>(std::move(release_rx));
  ipc::CommandTable t;
  t.add("slow_stop", ipc::Runs::Thread, [rx](ipc::Args&) -> Result<Json> {
    (void)rx->recv();
    return Json(current_thread_name());
  });
  lib::Dispatcher d(std::move(t), state, *rt);
  auto probe = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"slow_stop", ipc::Call::Body::Object, Json::object(), "main"}, probe));
  EXPECT_FALSE(probe->answered_again());
  EXPECT_FALSE(d.join_threads(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));

  auto second = std::make_shared<ReplyProbe>();
  ASSERT_TRUE(d.dispatch({"slow_stop", ipc::Call::Body::Object, Json::object(), "main"}, second));
  ASSERT_TRUE(release_tx.send(1));
  ASSERT_TRUE(release_tx.send(2));
  for (auto& p : {probe, second}) {
    auto a = p->answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, "slow_stop");
    EXPECT_EQ(a->thread, "slow_stop");
  }
  EXPECT_TRUE(d.join_threads(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
  // The first was left detached at the short bound and ends by itself.
  for (int i = 0; i < 500 && testing::threads_named("slow_stop") != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::threads_named("slow_stop"), 0);
}

TEST(CommandTable, ANameAddedTwicePanics) {
  ipc::CommandTable t;
  t.add("x", ipc::Runs::Main, [](ipc::Args&) -> Result<Json> { return Json(nullptr); });
  EXPECT_THROW(t.add("x", ipc::Runs::Main, [](ipc::Args&) -> Result<Json> { return Json(nullptr); }),
               Panic);
  EXPECT_EQ(t.find("X"), nullptr);
  EXPECT_NE(t.find("x"), nullptr);
}

}  // namespace
}  // namespace pm
