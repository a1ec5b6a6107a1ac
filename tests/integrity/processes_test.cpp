#include "integrity/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The user of a process is the kernel's record; another user's matching
// process, or one whose user could not be read, is never signalled and is
// reported as still running.
TEST(BlockedClose, OnlyTheUsersOwnProcessesAreSignalled) {
  FakeProcesses table(42);
  const int mine = table.add("obs");
  table.add("jobs-runner", 0, 0);
  table.add("obs-studio", 0, FakeProcesses::OWN_UID + 1);
  table.add("obscure", 0, -1);

  const auto r = proc::close_blacklisted({"obs"}, table, {std::chrono::milliseconds(0)});
  EXPECT_EQ(r.closed, Names{"obs"});
  EXPECT_EQ(r.still_running, (Names{"jobs-runner", "obs-studio", "obscure"}));
  EXPECT_EQ(table.killed(), std::vector<int>{mine});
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

TEST(BlockedClose, LeavesTheClientsOwnChildrenAlone) {
  FakeProcesses table(42);
  table.add_own("exam-client");
  table.add("WebKitWebProcess", 42);
  table.add("WebKitNetworkProcess", 42);
  const int other = table.add("webcam-share", 7);

  EXPECT_EQ(proc::scan_blacklist({"web"}, table), Names{"webcam-share"});
  const auto r = proc::close_blacklisted({"web"}, table, {std::chrono::milliseconds(0)});
  EXPECT_EQ(r.closed, Names{"webcam-share"});
  EXPECT_TRUE(r.still_running.empty());
  EXPECT_EQ(table.killed(), std::vector<int>{other});
}

namespace fs = std::filesystem;

// A copy of sleep under a name of our choosing, removed with the fixture.
class SystemProcesses : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string program(const std::string& name) {
    const fs::path path = dir_ / name;
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    return path.string();
  }

  // posix_spawn returns once the child runs the program.
  static pid_t spawn_child(std::string path) {
    std::string arg = "30";
    char* argv[] = {path.data(), arg.data(), nullptr};
    pid_t child = 0;
    return posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) == 0 ? child : -1;
  }

 private:
  fs::path dir_ = fs::temp_directory_path() / ("pm-proc-" + std::to_string(getpid()));
};

struct Grandchild {
  pid_t parent = -1;  // our child, which waits for the grandchild
  pid_t pid = -1;
};

// The grandchild runs args (a program, then its arguments); its parent, our
// child, ends with 128 + the signal that ended the grandchild. The child only
// makes system calls: another thread of the test may hold a lock at the fork.
Grandchild spawn_grandchild(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t parent = fork();
  if (parent == 0) {
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) _exit(1);
    if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    int status = 0;
    waitpid(pid, &status, 0);
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0);
  }
  close(fds[1]);
  Grandchild g{parent};
  if (read(fds[0], &g.pid, sizeof g.pid) != sizeof g.pid) g.pid = -1;
  close(fds[0]);
  return g;
}

Grandchild spawn_grandchild(const std::string& path) { return spawn_grandchild(std::vector<std::string>{path, "30"}); }

// A process that is not ours, whose program name is longer than the kernel's
// 15-character cut: the listing shows the whole name and its parent, and
// closing kills it.
TEST_F(SystemProcesses, ListsFullNamesAndClosesByName) {
  const Grandchild g = spawn_grandchild(program("pm-long-program-name-sleeper"));
  ASSERT_GT(g.pid, 0);

  auto& table = platform::system_processes();
  bool listed = false;
  for (const auto& p : table.list()) {
    listed |= p.pid == g.pid && p.name == "pm-long-program-name-sleeper" && p.ppid == g.parent;
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(proc::scan_blacklist({"LONG-PROGRAM-NAME-SLEEP"}), Names{"pm-long-program-name-sleeper"});

  const auto r = proc::close_blacklisted({"long-program-name-sleep"}, table, {std::chrono::milliseconds(0)});
  int status = 0;
  ASSERT_EQ(waitpid(g.parent, &status, 0), g.parent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
  EXPECT_EQ(r.closed, Names{"pm-long-program-name-sleeper"});
}

// Our own child, under a name with spaces and parentheses: its parent is read
// correctly, so it is neither found nor closed, while a matching process that
// is not ours is.
TEST_F(SystemProcesses, OwnChildIsNeitherFoundNorClosed) {
  const pid_t child = spawn_child(program("pm (kid) sleep"));
  ASSERT_GT(child, 0);
  const Grandchild other = spawn_grandchild(program("pm (kid) other"));
  ASSERT_GT(other.pid, 0);

  auto& table = platform::system_processes();
  bool listed = false;
  for (const auto& p : table.list()) listed |= p.pid == child && p.name == "pm (kid) sleep" && p.ppid == getpid();
  EXPECT_TRUE(listed);
  EXPECT_EQ(proc::scan_blacklist({"(kid)"}), Names{"pm (kid) other"});

  proc::close_blacklisted({"(kid)"}, table, {std::chrono::milliseconds(0)});
  int status = 0;
  ASSERT_EQ(waitpid(other.parent, &status, 0), other.parent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);  // still running
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

// A process of another user (here nobody, 65534), whatever its name: the
// kernel's record of its user keeps it out of the closing, and it is listed
// as still running, while the same kind of process of our own user is closed.
TEST_F(SystemProcesses, AnotherUsersProcessStaysRunningAndListed) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a process under another user";
  const std::string theirs = program("pm-blocked-theirs");
  fs::permissions(fs::path(theirs).parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec);
  const Grandchild other =
      spawn_grandchild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", theirs, "30"});
  ASSERT_GT(other.pid, 0);
  const Grandchild mine = spawn_grandchild(program("pm-blocked-mine"));
  ASSERT_GT(mine.pid, 0);

  auto& table = platform::system_processes();
  // setpriv has become the program once the listing shows its name.
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    for (const auto& p : table.list()) seen |= p.pid == other.pid && p.name == "pm-blocked-theirs" && p.uid == 65534;
    if (!seen) usleep(10000);
  }
  ASSERT_TRUE(seen) << "the other user's process never showed as theirs";

  const auto r = proc::close_blacklisted({"pm-blocked"}, table, {std::chrono::milliseconds(100)});
  EXPECT_EQ(r.closed, Names{"pm-blocked-mine"});
  EXPECT_EQ(r.still_running, Names{"pm-blocked-theirs"});
  int status = 0;
  ASSERT_EQ(waitpid(mine.parent, &status, 0), mine.parent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
  EXPECT_EQ(waitpid(other.parent, &status, WNOHANG), 0) << "the other user's process was closed";

  // The platform's own kill refuses it too.
  auto refused = table.kill(other.pid);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("another user"), std::string::npos) << refused.error().display();
  EXPECT_EQ(waitpid(other.parent, &status, WNOHANG), 0);

  kill(other.pid, SIGKILL);
  ASSERT_EQ(waitpid(other.parent, &status, 0), other.parent);
}

}  // namespace
}  // namespace pm
