#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "crash/device_context.h"
#include "crash/readers.h"
#include "crash/records.h"

namespace pm {
namespace {

using crash::CrashReport;
using crash::ExamContext;
using crash::JsCrashReport;
using Json = nlohmann::ordered_json;

CrashReport sample_report() {
  CrashReport r;
  r.id = "exam_window_diag-1700000000123-00112233445566ff";
  r.kind = "EXAM_WINDOW_DIAG";
  r.severity = "info";
  r.message = "Exam window [load]: \"quoted\" \u00e9";
  r.occurred_at_ms = 1700000000123;
  auto& c = r.context;
  c.client_version = "0.1.20";
  c.os = "linux";
  c.os_version = "Debian GNU/Linux 12 (bookworm)";
  c.arch = "x86_64";
  c.hostname = "box";
  c.cpu_count = 8;
  c.total_mem_mb = 24000;
  c.avail_mem_mb = 12000;
  c.display_count = 2;
  c.uptime_s = 99;
  c.kiosk_active = true;
  c.recent_logs = {"1 [INFO] t: one", "2 [WARN] t: two\nlines"};
  c.extra = Json::parse(R"({"detail":"d","stage":"load","n":0.25})");
  return r;
}

std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(CrashRecords, FileFormKeepsDeclaredOrder) {
  const auto j = crash::to_ordered_json(sample_report());
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"schema", "id", "kind", "severity", "message",
                                                  "occurred_at_ms", "context"}));
  EXPECT_EQ(keys_of(j["context"]),
            (std::vector<std::string>{"client_version", "os", "os_version", "arch", "hostname",
                                      "cpu_count", "total_mem_mb", "avail_mem_mb", "display_count",
                                      "uptime_s", "kiosk_active", "exam_in_progress",
                                      "shell_lockdown_active", "exam", "recent_logs", "extra"}));
}

TEST(CrashRecords, OptionalMembersInTheFileForm) {
  struct Case {
    const char* name;
    std::optional<std::string> stack;
    nlohmann::ordered_json extra;
    std::optional<ExamContext> exam;
    bool has_stack;
    std::size_t context_keys;
    const char* exam_json;
  };
  ExamContext only_exam_id;
  only_exam_id.exam_id = "e1";
  const Case cases[] = {
      {"no stack, no extra, no exam", std::nullopt, nullptr, std::nullopt, false, 15, "null"},
      {"empty stack", std::string(), nullptr, std::nullopt, true, 15, "null"},
      {"extra and exam", "at f", Json::object(), only_exam_id, true, 16,
       R"({"exam_id":"e1","secure_session_id":null,"space_id":null,"api_origin":null,"device_fingerprint":null})"},
  };
  for (const auto& c : cases) {
    auto r = sample_report();
    r.stack = c.stack;
    r.context.extra = c.extra;
    r.context.exam = c.exam;
    const auto j = crash::to_ordered_json(r);
    EXPECT_EQ(j.contains("stack"), c.has_stack) << c.name;
    if (c.has_stack) { EXPECT_EQ(j["stack"], *c.stack) << c.name; }
    EXPECT_EQ(j["context"].size(), c.context_keys) << c.name;
    EXPECT_EQ(j["context"]["exam"].dump(), c.exam_json) << c.name;
  }
}

TEST(CrashRecords, FileTextIsPrettyWithoutFinalLineBreak) {
  auto r = sample_report();
  r.context.recent_logs.clear();
  auto text = crash::to_file_text(r);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("{\n  \"schema\": 1,\n  \"id\": ", 0), 0u) << *text;
  EXPECT_NE(text->find("\n    \"recent_logs\": [],\n"), std::string::npos) << *text;
  EXPECT_EQ(text->back(), '}');
  EXPECT_NE(text->find("\"message\": \"Exam window [load]: \\\"quoted\\\" \u00e9\""),
            std::string::npos);
}

TEST(CrashRecords, InvalidUtf8IsReplacedNotLost) {
  auto r = sample_report();
  r.context.recent_logs = {std::string("path \xff\xfe end")};
  auto text = crash::to_file_text(r);
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_NE(text->find("path \xEF\xBF\xBD\xEF\xBF\xBD end"), std::string::npos);
}

TEST(CrashRecords, FileTextReadsBackEqual) {
  for (bool with_exam : {false, true}) {
    auto r = sample_report();
    r.stack = "frame 1\nframe 2";
    if (with_exam) {
      r.context.exam = ExamContext{"e", "s", std::nullopt, "http://o", "fp"};
      r.context.extra = nullptr;
    }
    auto text = crash::to_file_text(r);
    ASSERT_TRUE(text);
    auto back = crash::read_report_text(*text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, r);
  }
}

TEST(CrashRecords, ValueFormSortsKeysAndLeavesNullExtraOut) {
  auto r = sample_report();
  auto v = crash::context_value(r.context);
  EXPECT_EQ(v.dump().substr(0, 40), R"({"arch":"x86_64","avail_mem_mb":12000,"c)");
  EXPECT_EQ(v["extra"].dump(), R"({"detail":"d","n":0.25,"stage":"load"})");
  r.context.extra = nullptr;
  EXPECT_FALSE(crash::context_value(r.context).contains("extra"));
}

TEST(CrashRecords, CommandReaderOfJsCrashReport) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"kind":"JS_ERROR","message":"boom"})", nullptr},
      {R"({"kind":"JS_ERROR","message":"boom","unknown":[1,2]})", nullptr},
      {R"({"message":"boom"})", "missing field `kind`"},
      {R"({"kind":"JS_ERROR"})", "missing field `message`"},
      {R"({"kind":"JS_ERROR","message":"m","route":5})", "invalid type: integer `5`, expected a string"},
      {R"(["JS_ERROR","m",null,null,null,null,null])", nullptr},
      {R"(["JS_ERROR","m"])", "invalid length 2, expected struct JsCrashReport with 7 elements"},
      {R"(["JS_ERROR","m",null,null,null,null,null,1])", "invalid length 8, expected fewer elements in array"},
      {R"("text")", "invalid type: string \"text\", expected struct JsCrashReport"},
  };
  for (const auto& c : cases) {
    auto r = crash::js_crash_report_record().read(Json::parse(c.json));
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.json << ": " << r.error().display();
    } else {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().display(), c.error) << c.json;
    }
  }
  auto minimal = crash::js_crash_report_record().read(Json::parse(R"({"kind":"K","message":"m","extra":null})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(*minimal, (JsCrashReport{"K", "m", {}, {}, {}, {}, {}}));
}

TEST(CrashRecords, CommandReaderOfExamContext) {
  struct Case {
    const char* json;
    const char* error;
    ExamContext expected;
  };
  const Case cases[] = {
      {"{}", nullptr, {}},
      {"[]", nullptr, {}},
      {R"(["e","s"])", nullptr, {"e", "s", {}, {}, {}}},
      {R"({"space_id":"sp","api_origin":null})", nullptr, {{}, {}, "sp", {}, {}}},
      {R"([null,null,null,null,null,null])", "invalid length 6, expected fewer elements in array", {}},
      {R"({"exam_id":7})", "invalid type: integer `7`, expected a string", {}},
      {"true", "invalid type: boolean `true`, expected struct ExamContext", {}},
  };
  for (const auto& c : cases) {
    auto r = crash::exam_context_record().read(Json::parse(c.json));
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.json << ": " << r.error().display();
      EXPECT_EQ(*r, c.expected) << c.json;
    } else {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().display(), c.error) << c.json;
    }
  }
}

TEST(CrashRecords, ReportFileReader) {
  auto good = crash::to_ordered_json(sample_report());
  auto without = [&](const char* key) {
    auto j = good;
    j["context"].erase(key);
    return j.dump();
  };
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {without("recent_logs"), "missing field `recent_logs`"},
      {without("extra"), nullptr},
      {without("exam"), nullptr},
      {R"({"schema":1,"schema":1})", "duplicate field `schema`"},
      {"[1,\"id\"]", "invalid length 2, expected struct CrashReport with 8 elements"},
      {"not json", ""},
  };
  for (const auto& c : cases) {
    auto r = crash::read_report_text(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.text << ": " << r.error().display();
    } else {
      ASSERT_FALSE(r) << c.text;
      if (*c.error != '\0') { EXPECT_EQ(r.error().display(), c.error); }
    }
  }
}

TEST(CrashRecords, ContextArrayMayStopBeforeExtra) {
  auto j = crash::to_ordered_json(sample_report());
  Json ctx = Json::array();
  for (auto& [k, v] : j["context"].items()) {
    if (k != "extra") ctx.push_back(v);
  }
  auto r = crash::crash_context_record().read(ctx);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->extra.is_null());
  EXPECT_EQ(r->recent_logs.size(), 2u);
}

TEST(CrashRecords, ClientVersionIsTheConfiguredOne) {
  std::ifstream in(std::string(PM_SOURCE_DIR) + "/config/app.json");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(nlohmann::json::parse(s.str()).at("version").get<std::string>(), crash::CLIENT_VERSION);
}

}  // namespace
}  // namespace pm
