#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "crash/logger.h"
#include "crash/records.h"
#include "crash/store.h"
#include "crash/uploader.h"
#include "support/loopback_http_server.h"
#include "support/ring_has.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using crash::CrashReport;
using crash::ExamContext;
using testing::LoopbackHttpServer;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::ring_has;

const ScriptedResponse ACCEPTED{200, "OK", R"({"data":{"reportSecureClientCrash":{"id":"srv-1"}}})"};

CrashReport report_with_id(const std::string& id) {
  CrashReport r;
  r.id = id;
  r.kind = "EXAM_WINDOW_DIAG";
  r.severity = "info";
  r.message = "Exam window [a]: b";
  r.occurred_at_ms = 1700000000123;
  r.context.client_version = "0.1.20";
  r.context.os = "linux";
  r.context.os_version = "unknown";
  r.context.arch = "x86_64";
  r.context.recent_logs = {"1 [INFO] t: x"};
  return r;
}

void store(const TempDir& dir, const CrashReport& r) {
  auto text = crash::to_file_text(r);
  ASSERT_TRUE(text);
  ASSERT_TRUE(crash::write_report_text(dir.path(), r.id, *text));
}

bool exists(const TempDir& dir, const std::string& name) {
  return std::filesystem::exists(dir.path() / name);
}

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvGuard() {
    if (saved_) setenv(name_, saved_->c_str(), 1); else unsetenv(name_);
  }
  void set(const char* v) { if (v) setenv(name_, v, 1); else unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(CrashUpload, OriginChoice) {
  struct Case {
    const char* name;
    std::optional<std::string> exam_origin;
    bool has_exam;
    const char* env;
    const char* url;
  };
  const Case cases[] = {
      {"exam context wins", "https://exam.example", true, "http://env.example", "https://exam.example/graphql/query"},
      {"trailing slashes removed", "https://exam.example///", true, nullptr, "https://exam.example/graphql/query"},
      {"exam without origin falls to env", std::nullopt, true, "http://env.example/", "http://env.example/graphql/query"},
      {"no exam, env set", std::nullopt, false, "http://env.example", "http://env.example/graphql/query"},
      {"empty env counts as set", std::nullopt, false, "", "/graphql/query"},
      {"nothing: the default", std::nullopt, false, nullptr, "http://127.0.0.1:4455/graphql/query"},
  };
  EnvGuard env(crash::API_ORIGIN_ENV);
  for (const auto& c : cases) {
    auto r = report_with_id("x");
    if (c.has_exam) r.context.exam = ExamContext{"e", {}, {}, c.exam_origin, {}};
    env.set(c.env);
    EXPECT_EQ(crash::graphql_url(crash::report_api_origin(r, "http://127.0.0.1:4455")), c.url)
        << c.name;
  }
}

TEST(CrashUpload, BodyShape) {
  auto r = report_with_id("exam_window_diag-1-00");
  const auto body = crash::upload_body(r);
  EXPECT_EQ(body["query"].get<std::string>().size(), 117u);
  const auto text = body.dump();
  EXPECT_EQ(text.rfind(R"({"query":"mutation ReportSecureClientCrash($input: SecureClientCrashInput!) {\n  reportSecureClientCrash(input: $input) { id }\n}","variables":{"input":{"clientId":"exam_window_diag-1-00","clientVersion":"0.1.20","context":{"arch":)", 0), 0u) << text;
  const auto& input = body["variables"]["input"];
  std::vector<std::string> keys;
  for (auto it = input.begin(); it != input.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"clientId", "clientVersion", "context", "deviceFingerprint",
                                            "examId", "kind", "message", "occurredAtMs", "platform",
                                            "secureSessionId", "severity", "spaceId", "stack"}));
  for (const char* k : {"deviceFingerprint", "examId", "secureSessionId", "spaceId", "stack"}) {
    EXPECT_TRUE(input[k].is_null()) << k;
  }
  EXPECT_EQ(input["occurredAtMs"], 1700000000123u);
  EXPECT_EQ(input["platform"], "linux");
  EXPECT_FALSE(input["context"].contains("extra"));
  EXPECT_TRUE(input["context"]["exam"].is_null());

  r.stack = "s";
  r.context.exam = ExamContext{"e", "ss", "sp", "o", "fp"};
  const auto with = crash::upload_body(r)["variables"]["input"];
  EXPECT_EQ(with["stack"], "s");
  EXPECT_EQ(with["examId"], "e");
  EXPECT_EQ(with["secureSessionId"], "ss");
  EXPECT_EQ(with["spaceId"], "sp");
  EXPECT_EQ(with["deviceFingerprint"], "fp");
}

TEST(CrashUpload, OutcomeOfOneReport) {
  crash::init_logging();
  struct Case {
    const char* name;
    ScriptedResponse response;
    bool kept;
    const char* line;  // the start of the failure line, before the id
    const char* warn;  // part of the failure line
  };
  const char* FAILED = "crash: upload failed for ";
  const char* REFUSED = "crash: upload refused for ";
  const Case cases[] = {
      {"data, no errors", ACCEPTED, false, nullptr, nullptr},
      {"errors and data null", {200, "OK", R"({"data":null,"errors":null})"}, false, nullptr, nullptr},
      {"valid JSON but not an object", {200, "OK", "[1]"}, false, nullptr, nullptr},
      {"empty errors array", {200, "OK", R"({"errors":[]})"}, true, REFUSED,
       "(graphql errors: []); kept, not sent again until the next start"},
      {"errors", {200, "OK", R"({"errors":[{"message":"no"}]})"}, true, REFUSED, R"((graphql errors: [{"message":"no"}]))"},
      {"server error", {500, "Internal Server Error", "x"}, true, FAILED, "(http 500 Internal Server Error); will retry"},
      {"bad gateway", {502, "Bad Gateway", ""}, true, FAILED, "(http 502 Bad Gateway)"},
      {"not JSON", {200, "OK", "<html>"}, true, REFUSED, "error decoding response body"},
  };
  int n = 0;
  for (const auto& c : cases) {
    TempDir dir;
    LoopbackHttpServer server({c.response});
    const auto id = "case" + std::to_string(n++);
    auto r = report_with_id(id);
    r.context.exam = ExamContext{"e", {}, {}, server.origin() + "/", {}};
    store(dir, r);
    crash::flush_dir(dir.path(), {"http://127.0.0.1:1", 5s});
    EXPECT_EQ(exists(dir, id + ".json"), c.kept) << c.name;
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].target, "/graphql/query") << c.name;
    EXPECT_EQ(got[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(got[0].headers.count("authorization"), 0u);
    EXPECT_EQ(got[0].body, crash::upload_body(r).dump()) << c.name;
    if (c.warn) {
      EXPECT_TRUE(ring_has(c.line + id + " ")) << c.name;
      EXPECT_TRUE(ring_has(c.warn)) << c.name;
    } else {
      EXPECT_TRUE(ring_has("crash: uploaded + cleared " + id)) << c.name;
    }
  }
}

TEST(CrashUpload, UnreachableServerKeepsTheReport) {
  TempDir dir;
  store(dir, report_with_id("unreachable-1"));
  const auto origin = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  EnvGuard env(crash::API_ORIGIN_ENV);
  env.set(nullptr);
  crash::flush_dir(dir.path(), {origin, 5s});
  EXPECT_TRUE(exists(dir, "unreachable-1.json"));
}

// A report names the exam's API origin; over plain text to a name that is
// not this machine's it is never sent (0.0.0.0 would reach the server here)
// and stays for a later pass.
TEST(CrashUpload, APlainTextOriginOffTheMachineIsRefused) {
  TempDir dir;
  LoopbackHttpServer server({ACCEPTED});
  CrashReport r = report_with_id("plain-1");
  r.context.exam = ExamContext{};
  r.context.exam->exam_id = "e-1";
  r.context.exam->api_origin = "http://0.0.0.0:" + server.origin().substr(server.origin().rfind(':') + 1);
  auto sent = crash::upload_report(r, {server.origin(), 5s});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text, "the exam token is sent only over an encrypted connection");
  EXPECT_TRUE(sent.error().ends_pass);

  store(dir, r);
  EnvGuard env(crash::API_ORIGIN_ENV);
  env.set(nullptr);
  crash::flush_dir(dir.path(), {server.origin(), 5s});
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(exists(dir, "plain-1.json"));
}

TEST(CrashUpload, FailureEndsThePass) {
  TempDir dir;
  LoopbackHttpServer server({{503, "Service Unavailable", ""}});
  store(dir, report_with_id("first"));
  store(dir, report_with_id("second"));
  EnvGuard env(crash::API_ORIGIN_ENV);
  env.set(nullptr);
  crash::flush_dir(dir.path(), {server.origin(), 5s});
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(exists(dir, "first.json"));
  EXPECT_TRUE(exists(dir, "second.json"));
}

// Only an unreachable, failing or busy service ends the pass; a report it
// refuses for good stays on disk, is skipped, and holds back nothing. A pass
// that ended marks nothing as refused: the next pass sends both reports.
TEST(CrashUpload, OnlyTransportErrorsServerErrorsAndBusyEndThePass) {
  crash::init_logging();
  struct Case {
    std::optional<int> status;  // nothing: no server listens (a transport error)
    bool ends_pass;
  };
  const Case cases[] = {{400, false}, {404, false}, {413, false}, {422, false}, {301, false},
                        {429, true},  {500, true},  {503, true},  {std::nullopt, true}};
  int n = 0;
  for (const auto& c : cases) {
    TempDir dir;
    LoopbackHttpServer server({{c.status.value_or(200), "X", "{}"}, ACCEPTED});
    const std::string a = "a" + std::to_string(n), b = "b" + std::to_string(n);
    ++n;
    store(dir, report_with_id(a));
    store(dir, report_with_id(b));
    EnvGuard env(crash::API_ORIGIN_ENV);
    env.set(nullptr);
    const std::string origin =
        c.status ? server.origin() : "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
    crash::flush_dir(dir.path(), {origin, 5s});
    const auto names = c.status ? std::to_string(*c.status) : std::string("transport error");
    if (c.ends_pass) {
      EXPECT_EQ(server.requests().size(), c.status ? 1u : 0u) << names;
      EXPECT_TRUE(exists(dir, a + ".json") && exists(dir, b + ".json")) << names;
      EXPECT_TRUE(ring_has("crash: upload failed for " + a + " ") || ring_has("crash: upload failed for " + b + " "))
          << names;
      LoopbackHttpServer later({ACCEPTED, ACCEPTED});
      crash::flush_dir(dir.path(), {later.origin(), 5s});
      EXPECT_EQ(later.requests().size(), 2u) << names << ": a report was taken as refused for good";
      EXPECT_FALSE(exists(dir, a + ".json") || exists(dir, b + ".json")) << names;
      continue;
    }
    // The refused one stays, the other was sent and removed.
    EXPECT_EQ(server.requests().size(), 2u) << names;
    EXPECT_NE(exists(dir, a + ".json"), exists(dir, b + ".json")) << names;
    const std::string refused = exists(dir, a + ".json") ? a : b;
    EXPECT_TRUE(ring_has("crash: upload refused for " + refused + " (http " + names)) << names;
    // A later pass in this run does not send it again.
    crash::flush_dir(dir.path(), {server.origin(), 5s});
    EXPECT_EQ(server.requests().size(), 2u) << names;
    EXPECT_TRUE(exists(dir, refused + ".json")) << names;
  }
}

// A name that is no readable report (a pipe, a folder) is skipped and the
// pass goes on to the next report, without waiting on it.
TEST(CrashUpload, AnEntryThatCannotBeReadIsSkipped) {
  TempDir dir;
  LoopbackHttpServer server({ACCEPTED});
  const auto pipe = dir.path() / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder.json");
  store(dir, report_with_id("good"));
  EnvGuard env(crash::API_ORIGIN_ENV);
  env.set(nullptr);
  auto pass = std::async(std::launch::async, [&] { crash::flush_dir(dir.path(), {server.origin(), 5s}); });
  const bool ended = pass.wait_for(20s) == std::future_status::ready;
  if (!ended) {
    // Let a pass stuck on the pipe go, so the test can end.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  pass.wait();
  EXPECT_TRUE(ended) << "the pass waited on the pipe";
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(exists(dir, "good.json"));
  EXPECT_TRUE(exists(dir, "pipe.json"));
  EXPECT_TRUE(exists(dir, "folder.json"));
}

TEST(CrashUpload, SkipsOtherFilesAndDropsUnreadableReports) {
  crash::init_logging();
  TempDir dir;
  LoopbackHttpServer server({ACCEPTED});
  for (const char* name : {"upper.JSON", "notes.txt", "half.json.partial"}) {
    std::ofstream(dir.path() / name) << "{}";
  }
  std::ofstream(dir.path() / "broken.json") << "not a report";
  store(dir, report_with_id("good"));
  EnvGuard env(crash::API_ORIGIN_ENV);
  env.set(server.origin().c_str());
  crash::flush_dir(dir.path(), {"http://127.0.0.1:1", 5s});
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(exists(dir, "good.json"));
  EXPECT_FALSE(exists(dir, "broken.json"));
  EXPECT_TRUE(exists(dir, "upper.JSON"));
  EXPECT_TRUE(exists(dir, "notes.txt"));
  EXPECT_TRUE(exists(dir, "half.json.partial"));
  EXPECT_TRUE(ring_has("crash: dropping unparseable report \"" + (dir.path() / "broken.json").string() + "\": "));
}

TEST(CrashUpload, MissingDirectoryEndsAtOnce) {
  TempDir dir;
  crash::flush_dir(dir.path() / "crashes", {"http://127.0.0.1:1", 5s});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "crashes"));
}

}  // namespace
}  // namespace pm

namespace pm {
namespace {

// Many callers at once: passes never overlap, and a caller's request is
// served by a pass that starts after it asked.
TEST(CrashUploadGate, PassesNeverOverlapAndNoRequestIsLost) {
  crash::PassGate gate;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> passes{0};
  std::atomic<int> generation{0};
  std::vector<std::thread> callers;
  std::vector<int> asked(16);
  std::mutex m;
  std::vector<int> pass_starts;
  for (int i = 0; i < 16; ++i) {
    callers.emplace_back([&, i] {
      asked[i] = generation.load();
      gate.run([&] {
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        {
          std::lock_guard l(m);
          pass_starts.push_back(generation.fetch_add(1) + 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        passes.fetch_add(1);
        inside.fetch_sub(1);
      });
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GE(passes.load(), 1);
  EXPECT_LE(passes.load(), 16);
  // Every caller asked before the last pass began, so its request was served.
  for (int i = 0; i < 16; ++i) EXPECT_LT(asked[i], pass_starts.back());
}

TEST(CrashUploadGate, APassThatThrowsDoesNotBlockLaterPasses) {
  crash::PassGate gate;
  EXPECT_THROW(gate.run([] { throw std::runtime_error("pass failed"); }), std::runtime_error);
  int passes = 0;
  gate.run([&] { ++passes; });
  EXPECT_EQ(passes, 1);
}

}  // namespace
}  // namespace pm
