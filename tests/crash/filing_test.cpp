#include <gtest/gtest.h>

#include <cstdlib>

#include "crash/filing.h"
#include "crash/logger.h"
#include "crash/readers.h"
#include "crash/state.h"
#include "support/read_text.h"
#include "support/ring_has.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using crash::JsCrashReport;
using testing::read_text;
using testing::ring_has;

TEST(Filing, PageCrashSeverityAndExtra) {
  struct Case { const char* kind; const char* severity; };
  const Case cases[] = {{"JS_ERROR", "critical"}, {"JS_UNHANDLED_REJECTION", "critical"},
                        {"REACT_RENDER", "critical"}, {"react_render", "warn"},
                        {"CSP_VIOLATION", "warn"}, {"", "warn"}};
  for (const auto& c : cases) {
    const auto spec = crash::js_crash_spec(JsCrashReport{c.kind, "m", {}, {}, {}, {}, {}});
    EXPECT_EQ(spec.severity, c.severity) << c.kind;
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_FALSE(spec.stack);
    EXPECT_EQ(spec.extra.dump(), R"({"componentStack":null,"js":null,"route":null,"userAgent":null})");
  }
  JsCrashReport full{"JS_ERROR", "boom", "at x", "in App", "/exam", "UA",
                     nlohmann::ordered_json::parse(R"({"z":1,"a":[true]})")};
  const auto spec = crash::js_crash_spec(full);
  EXPECT_EQ(spec.stack, "at x");
  EXPECT_EQ(spec.extra.dump(),
            R"({"componentStack":"in App","js":{"a":[true],"z":1},"route":"/exam","userAgent":"UA"})");
}

TEST(Filing, DiagnosticTemplates) {
  struct Case {
    crash::ReportSpec spec;
    const char* kind;
    const char* severity;
    const char* message;
    const char* extra;
  };
  const Case cases[] = {
      {crash::exam_window_diag_spec(" launch ", "step: load\n"), "EXAM_WINDOW_DIAG", "info",
       "Exam window [ launch ]: step: load\n", R"({"detail":"step: load\n","stage":" launch "})"},
      {crash::kiosk_entry_diag_spec("main", 0, true, std::nullopt), "KIOSK_ENTRY_DIAG", "info",
       "Kiosk entry on 'main': blackFraction=unavailable, healAttempts=0, ok=true.",
       R"({"blackFraction":null,"captureUnavailable":true,"healAttempts":0,"ok":true,"window":"main"})"},
      {crash::kiosk_entry_diag_spec("main", 2, false, 0.25f), "KIOSK_ENTRY_DIAG", "info",
       "Kiosk entry on 'main': blackFraction=0.250, healAttempts=2, ok=false.",
       R"({"blackFraction":0.25,"captureUnavailable":false,"healAttempts":2,"ok":false,"window":"main"})"},
      {crash::kiosk_surface_unavailable_spec(), "KIOSK_SURFACE_UNAVAILABLE", "critical",
       "Kiosk entry aborted: surface stayed black through all rebuild attempts; no lockdown "
       "engaged, machine left usable, in-app retry shown.",
       R"({"autoRecovered":true,"lockdownEngaged":false})"},
      {crash::panic_spec("oops", "src/a.cpp:3:7", "bt"), "NATIVE_PANIC", "critical", "oops",
       R"({"location":"src/a.cpp:3:7"})"},
      {crash::panic_spec("oops", std::nullopt, std::nullopt), "NATIVE_PANIC", "critical", "oops",
       R"({"location":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.spec.kind, c.kind);
    EXPECT_EQ(c.spec.severity, c.severity) << c.kind;
    EXPECT_EQ(c.spec.message, c.message);
    EXPECT_EQ(c.spec.extra.dump(), c.extra);
  }
}

TEST(Filing, StoredReportCarriesDeviceAndExamContext) {
  crash::init_logging();
  testing::TempDir dir;
  crash::set_exam_context({"exam-1", "sess-1", {}, {}, {}});
  const auto report = crash::make_report(crash::exam_window_diag_spec("s", "d"));
  crash::set_exam_context({});
  ASSERT_TRUE(crash::store_report(report, dir.path()));

  const auto file = dir.path() / (report.id + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  auto back = crash::read_report_text(read_text(file));
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, report);
  EXPECT_EQ(back->id.rfind("exam_window_diag-", 0), 0u);
  EXPECT_FALSE(back->stack);
  const auto& c = back->context;
  EXPECT_EQ(c.client_version, "0.1.20");
  EXPECT_EQ(c.os, "linux");
  EXPECT_NE(c.os_version, "");
  EXPECT_GT(c.cpu_count, 0u);
  EXPECT_GT(c.total_mem_mb, 0u);
  EXPECT_LE(c.avail_mem_mb, c.total_mem_mb);
  EXPECT_GT(c.uptime_s, 0u);
  EXPECT_GE(c.display_count, 1u);
  ASSERT_TRUE(c.exam);
  EXPECT_EQ(c.exam->exam_id, "exam-1");
  EXPECT_FALSE(c.exam->space_id);
  EXPECT_TRUE(ring_has("crash: persisted EXAM_WINDOW_DIAG report " + report.id));
}

// The page chooses the kind freely; whatever it holds, the report lands in
// the crash directory and keeps the kind as sent.
TEST(Filing, PageKindNeverLeavesTheCrashDirectory) {
  crash::init_logging();
  testing::TempDir root;
  const auto dir = root.path() / "one" / "two" / "crashes";
  std::filesystem::create_directories(dir);
  const std::string kinds[] = {"../../x", (root.path() / "evil").string(), "a/b", "..", ""};
  for (const auto& kind : kinds) {
    const auto report =
        crash::make_report(crash::js_crash_spec(JsCrashReport{kind, "m", {}, {}, {}, {}, {}}));
    ASSERT_TRUE(crash::store_report(report, dir)) << kind;
    auto back = crash::read_report_text(read_text(dir / (report.id + ".json")));
    ASSERT_TRUE(back) << kind << ": " << back.error().display();
    EXPECT_EQ(back->kind, kind);
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(e.path().parent_path(), dir) << e.path();
  }
  EXPECT_EQ(files, std::size(kinds));
}

TEST(Filing, WithoutCrashDirTheReportIsDropped) {
  crash::init_logging();
  ASSERT_EQ(crash::CRASH_DIR.get(), nullptr);
  crash::report_exam_window_diag("dropped-stage", "dropped-detail");
  EXPECT_TRUE(ring_has("crash: no crash dir set; dropping EXAM_WINDOW_DIAG report"));

  const auto report = crash::make_report(crash::kiosk_surface_unavailable_spec());
  EXPECT_FALSE(crash::store_report(report, std::nullopt));
}

TEST(Filing, UnwritableDirectoryIsLogged) {
  crash::init_logging();
  testing::TempDir dir;
  const auto missing = dir.path() / "gone";
  const auto report = crash::make_report(crash::exam_window_diag_spec("s", "d"));
  EXPECT_FALSE(crash::store_report(report, missing));
  EXPECT_TRUE(ring_has("crash: failed to persist report " + report.id + ": "));
}

TEST(Filing, DisplayWarningStandsInTheReportsLogs) {
  crash::init_logging();
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old != nullptr ? old : "";
  setenv("DISPLAY", ":9999", 1);
  const auto report = crash::make_report(crash::exam_window_diag_spec("s", "d"));
  if (old != nullptr) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  bool found = false;
  for (const auto& line : report.context.recent_logs) {
    found = found || line.find("displays: enumeration failed") != std::string::npos;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(report.context.display_count, 1u);
}

}  // namespace
}  // namespace pm
