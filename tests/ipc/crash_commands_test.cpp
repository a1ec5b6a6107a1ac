#include <gtest/gtest.h>

#include <memory>

#include "crash/logger.h"
#include "crash/state.h"
#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "support/ring_has.h"

namespace pm {
namespace {

using Json = nlohmann::ordered_json;
using crash::ExamContext;
using testing::ReplyProbe;

struct CrashCommandsTest : ::testing::Test {
  static runtime::Runtime& rt() {
    static auto* r = runtime::Runtime::start({"crash-cmd-test", 1, 1})->release();
    return *r;
  }
  ipc::AppState state;
  lib::Dispatcher dispatcher{lib::command_table(), state, rt()};

  void SetUp() override { crash::init_logging(); }
  void TearDown() override { crash::set_exam_context({}); }

  // "null" for a resolved null, else the rejection text.
  std::string call(const std::string& command, const char* args) {
    auto probe = std::make_shared<ReplyProbe>();
    EXPECT_TRUE(dispatcher.dispatch({command, ipc::Call::Body::Object, Json::parse(args), "main"}, probe));
    auto a = probe->answer();
    if (!a) return "no answer";
    return a->ok ? a->value.dump() : a->error;
  }
};

TEST_F(CrashCommandsTest, SetCrashContext) {
  struct Case {
    const char* args;
    const char* answer;
    std::optional<ExamContext> stored;
  };
  const Case cases[] = {
      {R"({"req":{"exam_id":"e","api_origin":"http://o","other":1}})", "null",
       ExamContext{"e", {}, {}, "http://o", {}}},
      {R"({"req":["e","s","sp"]})", "null", ExamContext{"e", "s", "sp", {}, {}}},
      {R"({"req":[null,null,null,null,null,null]})",
       "invalid args `req` for command `set_crash_context`: invalid length 6, expected fewer elements in array",
       ExamContext{"e", "s", "sp", {}, {}}},
      {R"({"req":{"space_id":false}})",
       "invalid args `req` for command `set_crash_context`: invalid type: boolean `false`, expected a string",
       ExamContext{"e", "s", "sp", {}, {}}},
      {R"({})",
       "invalid args `req` for command `set_crash_context`: command set_crash_context missing required key req",
       ExamContext{"e", "s", "sp", {}, {}}},
      {R"({"req":{"api_origin":"http://o","device_fingerprint":"fp"}})", "null", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("set_crash_context", c.args), c.answer) << c.args;
    EXPECT_EQ(crash::exam_context(), c.stored) << c.args;
  }
}

TEST_F(CrashCommandsTest, PageReportsAreFiled) {
  ASSERT_EQ(crash::CRASH_DIR.get(), nullptr);
  EXPECT_EQ(call("report_client_crash", R"({"req":{"message":"m"}})"),
            "invalid args `req` for command `report_client_crash`: missing field `kind`");
  EXPECT_FALSE(testing::ring_has("dropping PAGE_KIND_UNDER_TEST report"));
  EXPECT_EQ(call("report_client_crash", R"({"req":{"kind":"PAGE_KIND_UNDER_TEST","message":"m"}})"), "null");
  EXPECT_TRUE(testing::ring_has("crash: no crash dir set; dropping PAGE_KIND_UNDER_TEST report"));

  EXPECT_EQ(call("report_js_diag", R"({"stage":"exam-launch-stalled"})"),
            "invalid args `detail` for command `report_js_diag`: command report_js_diag missing required key detail");
  EXPECT_EQ(call("report_js_diag", R"({"stage":"exam-launch-stalled","detail":"step heartbeat"})"), "null");
  EXPECT_TRUE(testing::ring_has("crash: no crash dir set; dropping EXAM_WINDOW_DIAG report"));
}

}  // namespace
}  // namespace pm
