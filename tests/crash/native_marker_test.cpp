#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "core/log_targets.h"
#include "crash/init.h"
#include "crash/logger.h"
#include "crash/readers.h"
#include "crash/state.h"
#include "support/file_mode.h"
#include "support/loopback_http_server.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using testing::TempDir;
using testing::read_text;

// Runs body in a forked child; returns the raw wait status.
int run_in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Child side: crash reporting started over a scratch data directory, with no
// reachable upload server, so that a marker stays where it was written.
void start_crash_reporting(const TempDir& data) {
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  ::unsetenv("PM_API_ORIGIN");
  crash::init_logging();
  crash::init("http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()));
}

// Holds lock on a thread of its own until the process ends.
template <class M>
void hold_forever(M& mutex) {
  std::atomic<bool> held{false};
  std::thread([&mutex, &held] {
    auto guard = mutex.lock();
    held = true;
    for (;;) ::pause();
  }).detach();
  while (!held) std::this_thread::yield();
}

std::filesystem::path crash_dir(const TempDir& data) {
  return data.path() / "com.pellomarin.secureclient" / "crashes";
}

std::vector<std::filesystem::path> markers(const TempDir& data) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(crash_dir(data), ec)) {
    if (e.path().filename().string().rfind("native-", 0) == 0) out.push_back(e.path());
  }
  return out;
}

// Files still under the name a marker is written to before it is complete.
int partial_files(const TempDir& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(crash_dir(data), ec)) {
    if (e.path().extension() == ".partial") ++n;
  }
  return n;
}

// A write into a page mapped without access (address zero may be mapped in
// some sandboxes).
[[gnu::noinline]] void write_into_inaccessible_page() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  int* volatile p = static_cast<int*>(page);
  *p = 1;
}

TEST(NativeCrash, MarkerLeftByACrashingChild) {
  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
  };
  const Case cases[] = {
      {"invalid write", [] { write_into_inaccessible_page(); }, SIGSEGV},
      {"raised SIGSEGV", [] { std::raise(SIGSEGV); }, SIGSEGV},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"raised SIGBUS", [] { std::raise(SIGBUS); }, SIGBUS},
  };
  const auto closed = std::to_string(testing::closed_loopback_port());
  for (const auto& c : cases) {
    TempDir data;
    const int status = run_in_child([&] {
      ::umask(0);  // what the crash tells stays the user's all the same
      start_crash_reporting(data);
      crash::KIOSK_ACTIVE = true;
      crash::set_exam_context({"exam-9", "sess-9", {}, "http://127.0.0.1:" + closed, "fp"});
      PM_WARN(targets::CRASH, "before the fault: {}", "line with \"quotes\"");
      c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;

    const auto found = markers(data);
    EXPECT_EQ(partial_files(data), 0) << c.name;
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].extension(), ".json");
    EXPECT_EQ(testing::mode_of(found[0]), 0600) << c.name;
    EXPECT_EQ(testing::mode_of(crash_dir(data)), 0700) << c.name;
    const auto text = read_text(found[0]);
    EXPECT_EQ(text.rfind(R"({"schema":1,"id":"native-)", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\"extra\""), std::string::npos);
    auto report = crash::read_report_text(text);
    ASSERT_TRUE(report) << c.name << ": " << report.error().display() << "\n" << text;
    EXPECT_EQ(report->id + ".json", found[0].filename().string());
    EXPECT_EQ(report->kind, "NATIVE_CRASH");
    EXPECT_EQ(report->severity, "critical");
    EXPECT_EQ(report->message,
              "Native crash (SIGSEGV / access violation / abort). Process terminated by the OS.");
    ASSERT_TRUE(report->stack);
    EXPECT_NE(report->stack->find("0: 0x"), std::string::npos);
    const auto& ctx = report->context;
    EXPECT_EQ(ctx.os, "linux");
    EXPECT_EQ(ctx.os_version, "unknown");
    EXPECT_EQ(ctx.hostname, "");
    EXPECT_EQ(ctx.cpu_count, 0u);
    EXPECT_EQ(ctx.display_count, 0u);
    EXPECT_TRUE(ctx.kiosk_active);
    EXPECT_FALSE(ctx.exam_in_progress);
    ASSERT_TRUE(ctx.exam);
    EXPECT_EQ(ctx.exam->exam_id, "exam-9");
    EXPECT_EQ(ctx.exam->device_fingerprint, "fp");
    bool logged = false;
    for (const auto& l : ctx.recent_logs) {
      logged = logged || l.find("[WARN] pellomarin_secure_client_lib::crash: before the fault: "
                                "line with \"quotes\"") != std::string::npos;
    }
    EXPECT_TRUE(logged) << text;
  }
}

TEST(NativeCrash, HeldLocksAreSkippedNotWaitedFor) {
  struct Case {
    const char* name;
    bool hold_ring;
    bool hold_exam;
  };
  const Case cases[] = {{"log ring held", true, false}, {"exam identity held", false, true}};
  for (const auto& c : cases) {
    TempDir data;
    const int status = run_in_child([&] {
      start_crash_reporting(data);
      crash::set_exam_context({"exam-1", {}, {}, {}, {}});
      PM_INFO(targets::CRASH, "a line in the ring");
      if (c.hold_ring) hold_forever(crash::log_ring());
      if (c.hold_exam) hold_forever(crash::exam_context_slot());
      std::raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto found = markers(data);
    EXPECT_EQ(partial_files(data), 0) << c.name;
    ASSERT_EQ(found.size(), 1u) << c.name;
    auto report = crash::read_report_text(read_text(found[0]));
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->context.recent_logs.empty(), c.hold_ring) << c.name;
    EXPECT_EQ(report->context.exam.has_value(), !c.hold_exam) << c.name;
  }
}

TEST(NativeCrash, NoMarkerBeforeCrashReportingStarts) {
  TempDir data;
  const int status = run_in_child([&] {
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(markers(data).empty());
}

TEST(NativeCrash, InitCreatesTheCrashDirectory) {
  TempDir data;
  const int status = run_in_child([&] {
    start_crash_reporting(data);
    const auto* dir = crash::CRASH_DIR.get();
    const bool ok = dir != nullptr && std::filesystem::is_directory(dir->path) &&
                    dir->path == data.path() / "com.pellomarin.secureclient" / "crashes";
    ::_exit(ok ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ExamIdentity, PoisonedSlotKeepsNothingNew) {
  const int status = run_in_child([] {
    crash::set_exam_context({"before", {}, {}, {}, {}});
    try {
      auto guard = crash::exam_context_slot().lock();
      throw std::runtime_error("fails while holding the identity");
    } catch (const std::exception&) {
    }
    crash::set_exam_context({"after", {}, {}, {}, {}});
    const bool none = !crash::exam_context().has_value();
    auto guard = crash::exam_context_slot().lock();
    const bool kept = guard.poisoned() && *guard && (*guard)->exam_id == "before";
    ::_exit(none && kept ? 0 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pm
