#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/signing.h"
#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "shell/bridge.h"
#include "token/store.h"

namespace pm {
namespace {

using Json = nlohmann::ordered_json;
using testing::ReplyProbe;

// The page's calls as the bridge receives them: message text, origin flag and
// a reply, through the real bridge into the host's dispatcher.
struct BridgeDispatchTest : ::testing::Test {
  ipc::AppState state;
  lib::Dispatcher dispatcher{lib::command_table(), state, runtime::shared()};
  shell::Bridge bridge{"main", {}};

  void SetUp() override {
    token::tokens().clear();
    bridge.set_command_handler(dispatcher.handler());
  }

  std::string message(const std::string& cmd, const std::string& args_json) {
    return bridge.secret() + fmt::format(R"({{"cmd":{},"args":{}}})", Json(cmd).dump(), args_json);
  }
  testing::Answer send(const std::string& text, bool origin_ok = true) {
    auto probe = std::make_shared<ReplyProbe>();
    bridge.handle(text, origin_ok, probe);
    auto a = probe->answer();
    EXPECT_TRUE(a.has_value()) << text;
    EXPECT_FALSE(probe->answered_again()) << text;
    return a.value_or(testing::Answer{});
  }
  std::string outcome(const std::string& text, bool origin_ok = true) {
    auto a = send(text, origin_ok);
    return a.ok ? "resolved " + a.value.dump() : a.error;
  }
};

TEST_F(BridgeDispatchTest, StoreThenSignGivesTheCanonicalSignature) {
  EXPECT_EQ(outcome(message("store_exam_token", R"({"req":{"token":"launch","hmac_key":"6b6579"}})")),
            "resolved null");
  const std::string payload = R"({"z":{"y":[{"b":1,"a":2}]},"t":1.0,"s":"é\u0001"})";
  auto a = send(message("sign_payload", fmt::format(R"({{"req":{{"payload":{}}}}})", payload)));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, *sign_with_hmac_key("6b6579", R"({"s":"é\u0001","t":1.0,"z":{"y":[{"a":2,"b":1}]}})"));
}

TEST_F(BridgeDispatchTest, RejectionsReachThePageAsText) {
  std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string text;
    bool origin_ok;
    std::string answer;
  };
  const Case cases[] = {
      {message("sign_payload", "{}"), true,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {message("Sign_Payload", "{}"), true, "Command Sign_Payload not found"},
      {message("start_screen_snapshots", "{}"), true,
       "invalid args `req` for command `start_screen_snapshots`: command start_screen_snapshots missing required key req"},
      {message("camera_set_orientation", R"({"flip180":"yes"})"), true,
       "invalid args `flip180` for command `camera_set_orientation`: invalid type: string \"yes\", expected a boolean"},
      {message("store_exam_token", R"({"req":{"token":"t","hmac_key":"00","x":1e400}})"), true,
       "malformed bridge message: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {message("sign_payload", R"({"req":{"payload":"\ud800"}})"), true, "malformed bridge message"},
      {message("sign_payload", R"({"req":{"payload":"\udc00\ud800"}})"), true, "malformed bridge message"},
      {message("sign_payload", R"({"req":{"payload":)" + deep + "}}"), true,
       "malformed bridge message: nested deeper than 128 levels"},
      // Argument bodies that are not objects are judged by the dispatcher.
      {message("sign_payload", R"(["req"])"), true,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {message("sign_payload", "5"), true,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {message("sign_payload", "null"), true,
       "invalid args `req` for command `sign_payload`: command sign_payload missing required key req"},
      {message("camera_set_orientation", R"("flip180")"), true,
       "invalid args `flip180` for command `camera_set_orientation`: command camera_set_orientation missing required key flip180"},
      {message("device_report", "[1]"), true, "resolved null"},
      {message("device_report", R"("x")"), true, "resolved null"},
      {message("store_exam_token", R"({"req":["t","00"]})"), false,
       "access denied: the bridge answers only the app's own page"},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.text, c.origin_ok);
    EXPECT_TRUE(got.starts_with(c.answer)) << c.text << "\n  got: " << got;
  }
  // None of them stored anything.
  EXPECT_EQ(token::tokens().load().error().display(), "No matching entry found in secure storage");
}

// A start given an API origin its credentials may not go to answers the
// refusal at once and starts nothing, the heartbeat included.
TEST_F(BridgeDispatchTest, StartsRefuseAPlainTextOriginOffTheMachine) {
  ASSERT_EQ(outcome(message("store_exam_token", R"({"req":{"token":"launch","hmac_key":"6b6579"}})")),
            "resolved null");
  const std::string origin = R"("http://10.0.0.5:4455")";
  const std::string recorder = R"("secureSessionId":"s-1","apiOrigin":)" + origin +
                               R"(,"graphqlPath":"/graphql/query","bearer":"jwt")";
  const std::string starts[] = {
      message("start_heartbeat", R"({"req":{"api_origin":)" + origin +
                                     R"(,"session_id":"s-1","interval_sec":10,"blacklist":[]}})"),
      message("start_screen_snapshots", R"({"req":{"intervalSeconds":30,)" + recorder + "}}"),
      message("start_webcam_snapshots", R"({"req":{"intervalSeconds":30,"burstOnCriticalEvent":false,)" + recorder + "}}"),
      message("start_audio_recording", R"({"req":{"chunkSeconds":30,"bitrateKbps":32,)" + recorder + "}}"),
  };
  for (const auto& start : starts) {
    EXPECT_EQ(outcome(start), "the exam token is sent only over an encrypted connection") << start;
  }
  EXPECT_FALSE(state.heartbeat.lock()->has_value());
  // No recorder runs to take a burst.
  EXPECT_FALSE(outcome(message("screen_trigger_burst", R"({"reason":"manual"})")).starts_with("resolved"));
  EXPECT_FALSE(outcome(message("webcam_trigger_burst", "{}")).starts_with("resolved"));
}

TEST_F(BridgeDispatchTest, NumbersBeyondSixtyFourBitsSignAsFloats) {
  ASSERT_EQ(outcome(message("store_exam_token", R"({"req":["t","00"]})")), "resolved null");
  auto a = send(message("sign_payload", R"({"req":{"payload":[18446744073709551616,-9223372036854775809,1e-400]}})"));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, *sign_with_hmac_key("00", "[1.8446744073709552e+19,-9.223372036854776e+18,0.0]"));
}

// Linux keeps no per-application device permissions, so both answer
// "authorized"; neither asks the user anything.
TEST_F(BridgeDispatchTest, DevicePermissionsAnswerAStatusText) {
  for (const char* command : {"camera_permission", "microphone_permission"}) {
    EXPECT_EQ(outcome(message(command, "{}")), R"(resolved "authorized")") << command;
  }
}

}  // namespace
}  // namespace pm
