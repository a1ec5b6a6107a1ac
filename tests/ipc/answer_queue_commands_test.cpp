#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/files.h"
#include "core/paths.h"
#include "ipc/answer_queue_commands.h"
#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using Json = nlohmann::ordered_json;
using testing::ReplyProbe;
namespace fs = std::filesystem;

struct AnswerQueueCommandsTest : ::testing::Test {
  static runtime::Runtime& rt() {
    static auto* r = runtime::Runtime::start({"answer-queue-test", 2, 1})->release();
    return *r;
  }
  testing::TempDir data;
  ipc::AppState state;
  lib::Dispatcher dispatcher{lib::command_table(), state, rt()};

  void SetUp() override { ::setenv("XDG_DATA_HOME", data.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  fs::path dir() const { return data.path() / APP_IDENTIFIER; }
  fs::path file() const { return dir() / ipc::ANSWER_QUEUE_FILE; }

  testing::Answer call(const std::string& command, const Json& args) {
    auto probe = std::make_shared<ReplyProbe>();
    EXPECT_TRUE(dispatcher.dispatch({command, ipc::Call::Body::Object, args, "main"}, probe));
    auto a = probe->answer();
    EXPECT_TRUE(a.has_value());
    return a.value_or(testing::Answer{});
  }
};

TEST_F(AnswerQueueCommandsTest, SaveAnswersOnlyOnceTheFileHoldsTheQueueAndLoadGivesItBack) {
  EXPECT_EQ(call("load_answer_queue", Json::object()).value, nullptr);

  const std::string first = R"({"entries":{"q1":{"answer":"0"}}})";
  auto saved = call("save_answer_queue", {{"queue", first}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, nullptr);
  EXPECT_EQ(read_file(file()), first);  // on disk when the answer came

  const std::string second = R"({"entries":{}})";
  ASSERT_TRUE(call("save_answer_queue", {{"queue", second}}).ok);
  EXPECT_EQ(call("load_answer_queue", Json::object()).value, second);
  EXPECT_FALSE(fs::exists(dir() / ".answer-queue.json.partial"));
}

// The kept answers are the student's alone, whatever the umask.
TEST_F(AnswerQueueCommandsTest, TheKeptAnswersAreTheUsersOnly) {
  testing::UmaskGuard permissive;
  ASSERT_TRUE(call("save_answer_queue", {{"queue", R"({"entries":{}})"}}).ok);
  EXPECT_EQ(testing::mode_of(dir()), 0700);
  EXPECT_EQ(testing::mode_of(file()), 0600);
}

TEST_F(AnswerQueueCommandsTest, RefusedQueuesRejectAndLeaveTheKeptCopy) {
  const std::string kept = R"({"entries":{"q1":{"answer":"kept"}}})";
  ASSERT_TRUE(call("save_answer_queue", {{"queue", kept}}).ok);

  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"queue", std::string(ipc::ANSWER_QUEUE_LIMIT_BYTES + 1, ' ')}},
       "answer queue too large: 8388609 bytes (at most 8388608)"},
      {{{"queue", "[1,2]"}}, "answer queue is not a JSON object"},
      {{{"queue", "{\"a\":"}}, "answer queue is not a JSON object"},
      {{{"queue", ""}}, "answer queue is not a JSON object"},
      {Json::object(),
       "invalid args `queue` for command `save_answer_queue`: command save_answer_queue missing required key queue"},
      {{{"queue", 5}},
       "invalid args `queue` for command `save_answer_queue`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = call("save_answer_queue", c.args);
    EXPECT_FALSE(a.ok) << c.args.dump().substr(0, 80);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(read_file(file()), kept);
  }
}

TEST_F(AnswerQueueCommandsTest, ADiskThatRefusesTheWriteRejectsAndKeepsTheOldCopy) {
  const std::string kept = R"({"entries":{"q1":{"answer":"kept"}}})";
  ASSERT_TRUE(call("save_answer_queue", {{"queue", kept}}).ok);
  // Every write through this name meets a full device.
  fs::create_symlink("/dev/full", dir() / ".answer-queue.json.partial");

  auto a = call("save_answer_queue", {{"queue", R"({"entries":{}})"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "could not keep the answers on this device: No space left on device (os error 28)");
  EXPECT_EQ(read_file(file()), kept);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / ".answer-queue.json.partial")));
}

TEST_F(AnswerQueueCommandsTest, WithoutADataDirectoryBothCommandsReject) {
  ::unsetenv("XDG_DATA_HOME");
  const char* home = ::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::unsetenv("HOME");
  auto saved = call("save_answer_queue", {{"queue", "{}"}});
  auto loaded = call("load_answer_queue", Json::object());
  if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "no per-application data directory: neither XDG_DATA_HOME nor HOME is set");
  EXPECT_FALSE(loaded.ok);
}

}  // namespace
}  // namespace pm
