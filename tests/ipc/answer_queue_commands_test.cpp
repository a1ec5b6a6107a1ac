#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/paths.h"
#include "ipc/answer_queue_commands.h"
#include "lib/dispatcher.h"
#include "lib/reply_probe.h"
#include "support/file_mode.h"
#include "support/sync_log.h"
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

  const std::string first =
      R"({"version":1,"answerQueue":{"q1":{"questionId":"q1","answer":"0","resources":[],"timestamp":5}},"sentNotes":{}})";
  auto saved = call("save_answer_queue", {{"queue", first}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, nullptr);
  EXPECT_EQ(read_file(file()), first);  // on disk when the answer came

  const std::string second = R"({"version":1,"answerQueue":{},"sentNotes":{"q1":5}})";
  ASSERT_TRUE(call("save_answer_queue", {{"queue", second}}).ok);
  EXPECT_EQ(call("load_answer_queue", Json::object()).value, second);
  EXPECT_FALSE(fs::exists(dir() / ".answer-queue.json.partial"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1) << "a sound copy stays where it is";
}

// The reply tells the page its answers are safe: by then the queue's bytes
// are flushed to the disk, not only handed to the system.
TEST_F(AnswerQueueCommandsTest, TheQueueIsFlushedToTheDiskBeforeTheReply) {
  ASSERT_TRUE(call("save_answer_queue", {{"queue", "{}"}}).ok);
  const std::string queue = R"({"entries":{"q1":{"answer":"flushed"}}})";
  (void)testing::take_synced_files();
  auto saved = call("save_answer_queue", {{"queue", queue}});
  const auto synced = testing::take_synced_files();
  ASSERT_TRUE(saved.ok) << saved.error;
  const auto partial = fs::canonical(dir()) / ".answer-queue.json.partial";
  EXPECT_TRUE(std::any_of(synced.begin(), synced.end(),
                          [&](const testing::SyncedFile& f) { return f.path == partial && f.size == queue.size(); }))
      << "the queue was not flushed before the reply (" << synced.size() << " flushes)";
  EXPECT_EQ(read_file(file()), queue);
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

// A copy the page did not write whole: killed mid-write on a disk that kept
// only part of it, garbled, or of another form.
struct DamagedCopy {
  const char* name;
  std::string bytes;
  std::vector<std::string> taken_back;  // keys of the entries that come back
};

std::vector<DamagedCopy> damaged_copies() {
  const std::string entry_a = R"("a":{"questionId":"q1","answer":"0","resources":[],"timestamp":1700000000001,"studentId":"s","secureSessionId":"x"})";
  const std::string entry_b = R"("b":{"questionId":"q2","answer":"<p>two</p>","resources":[{"u":1}],"timestamp":1700000000002})";
  const std::string whole = R"({"version":1,"answerQueue":{)" + entry_a + "," + entry_b + R"(},"sentNotes":{"c":1700000000000}})";
  std::string random(512, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return {
      {"cut inside the second entry", whole.substr(0, whole.find("<p>two")), {"a"}},
      {"cut inside a number of the second entry", whole.substr(0, whole.find("1700000000002") + 6), {"a"}},
      {"cut after the queue, inside the notes", whole.substr(0, whole.size() - 9), {"a", "b"}},
      {"random bytes", random, {}},
      {"random bytes after a sound start", whole.substr(0, whole.find(",\"b\"")) + random, {"a"}},
      {"a list, not a record", "[" + whole + "]", {}},
      {"the queue as a list", R"({"version":1,"answerQueue":[{"questionId":"q1"}],"sentNotes":{}})", {}},
      {"one entry of the wrong form",
       R"({"version":1,"answerQueue":{)" + entry_a + R"(,"b":{"questionId":"q2","answer":7,"resources":[],"timestamp":2}},"sentNotes":{}})",
       {"a"}},
      {"a record without its queue", R"({"entries":{"q1":{"answer":"0"}}})", {}},
  };
}

std::vector<fs::path> kept_aside(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("answer-queue.damaged-")) found.push_back(e.path());
  }
  return found;
}

TEST_F(AnswerQueueCommandsTest, ADamagedCopyIsKeptBesideAndEveryCompleteEntryComesBackMarkedDamaged) {
  for (const auto& c : damaged_copies()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    fs::create_directories(dir());
    ASSERT_TRUE(write_file_replacing(file(), c.bytes));

    auto loaded = call("load_answer_queue", Json::object());
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_TRUE(loaded.value.is_string());
    const auto record = Json::parse(loaded.value.get<std::string>());
    EXPECT_EQ(record.value(ipc::DAMAGED_KEY, false), true);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : record["answerQueue"].items()) {
      keys.push_back(key);
      EXPECT_TRUE(entry["answer"].is_string() && entry["timestamp"].is_number()) << entry.dump();
    }
    EXPECT_EQ(keys, c.taken_back);
    // A note cut short at the end is not taken for a shorter number.
    for (const auto& [key, at] : record["sentNotes"].items()) EXPECT_EQ(at, 1700000000000) << key;

    // The damaged bytes stay beside, whole; the copy holds what came back.
    auto aside = kept_aside(dir());
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(read_file(aside[0]), c.bytes);
    const auto copy = Json::parse(read_file(file()).value_or("null"));
    EXPECT_FALSE(copy.contains(ipc::DAMAGED_KEY));
    EXPECT_EQ(copy["answerQueue"], record["answerQueue"]);
    // Read again, the copy is sound and nothing more is moved.
    EXPECT_EQ(call("load_answer_queue", Json::object()).value, read_file(file()));
    EXPECT_EQ(kept_aside(dir()).size(), 1U);
  }
}

TEST_F(AnswerQueueCommandsTest, EachDamagedCopyGetsANameOfItsOwnAndNoneIsOverwritten) {
  fs::create_directories(dir());
  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) {
    written.push_back("{\"version\":1,\"answerQueue\":{\"q" + std::to_string(i));
    ASSERT_TRUE(write_file_replacing(file(), written.back()));
    ASSERT_TRUE(call("load_answer_queue", Json::object()).ok);
  }
  std::vector<std::string> kept;
  for (const auto& p : kept_aside(dir())) kept.push_back(read_file(p).value_or(""));
  std::ranges::sort(kept);
  std::ranges::sort(written);
  EXPECT_EQ(kept, written);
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
