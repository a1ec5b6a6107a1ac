#include "integrity/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/fake/processes.h"

extern char** environ;

namespace pm {
namespace {

using platform::fake::FakeProcesses;
using Names = std::vector<std::string>;
namespace proc = integrity::processes;

TEST(BlockedScan, MatchesCaseInsensitiveSubstringsSortedOnce) {
  struct Case {
    const char* what;
    Names running;
    Names blacklist;
    Names found;
  } cases[] = {
      {"upper case sorts first, duplicates once", {"GroupChat Agent", "chat", "chat", "Finder"}, {"Chat"},
       {"GroupChat Agent", "chat"}},
      {"empty list finds nothing", {"chat"}, {}, {}},
      {"empty entry matches nothing", {"chat", "zsh"}, {""}, {}},
      {"first matching entry wins, listed once", {"discord-helper"}, {"disc", "helper"}, {"discord-helper"}},
      {"non-ASCII lowered fully", {"ÉCRAN Partagé"}, {"écran"}, {"ÉCRAN Partagé"}},
      {"invalid bytes replaced", {"bad\xff" "chat"}, {"chat"}, {"bad\xEF\xBF\xBD" "chat"}},
      {"no match", {"bash"}, {"discord"}, {}},
  };
  for (const auto& c : cases) {
    FakeProcesses table;
    for (const auto& n : c.running) table.add(n);
    EXPECT_EQ(proc::scan_blacklist(c.blacklist, table), c.found) << c.what;
  }
}

TEST(BlockedClose, KillsMatchesButNeverItself) {
  FakeProcesses table(42);
  table.add_own("chat-exam-client");
  const int a = table.add("Chat");
  const int b = table.add("GroupChat Agent");
  const int stuck = table.add("chatd");
  table.make_unkillable(stuck);
  table.add("bash");

  const auto r = proc::close_blacklisted({"chat"}, table, {std::chrono::milliseconds(0)});
  EXPECT_EQ(r.closed, (Names{"Chat", "GroupChat Agent"}));
  EXPECT_EQ(r.still_running, (Names{"chat-exam-client", "chatd"}));
  EXPECT_EQ(table.killed(), (std::vector<int>{a, b, stuck}));
}

TEST(BlockedClose, NothingToCloseKillsNothing) {
  for (const Names& blacklist : {Names{}, Names{"discord"}, Names{""}}) {
    FakeProcesses table;
    table.add("bash");
    const auto r = proc::close_blacklisted(blacklist, table);
    EXPECT_TRUE(r.closed.empty());
    EXPECT_TRUE(r.still_running.empty());
    EXPECT_TRUE(table.killed().empty());
  }
}

// A real child whose program name is longer than the kernel's 15-character
// cut: the listing shows the whole name and closing kills it.
TEST(SystemProcesses, ListsFullNamesAndClosesByName) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("pm-proc-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path program = dir / "pm-long-program-name-sleeper";
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  std::string path = program.string(), arg = "30";
  char* argv[] = {path.data(), arg.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);

  auto& table = platform::system_processes();
  bool listed = false;
  for (const auto& p : table.list()) listed |= p.pid == child && p.name == "pm-long-program-name-sleeper";
  EXPECT_TRUE(listed);
  EXPECT_EQ(proc::scan_blacklist({"LONG-PROGRAM-NAME-SLEEP"}), Names{"pm-long-program-name-sleeper"});

  const auto r = proc::close_blacklisted({"long-program-name-sleep"}, table, {std::chrono::milliseconds(0)});
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(r.closed, Names{"pm-long-program-name-sleeper"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pm
