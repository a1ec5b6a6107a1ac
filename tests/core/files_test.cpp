#include "core/files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/file_mode.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pm {
namespace {

// The whole file or nothing: a file that opens but cannot be read (a folder,
// a process under /proc that ended) is never an empty or shortened text,
// and never an exception.
TEST(ReadFile, GivesTheWholeFileOrNothing) {
  testing::TempDir dir;
  const std::string big(100'000, 'x');  // more than one read's buffer
  std::ofstream(dir.path() / "big", std::ios::binary) << big;
  std::ofstream(dir.path() / "empty", std::ios::binary);

  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  pid_t ended = 0;
  ASSERT_EQ(posix_spawn(&ended, program, nullptr, nullptr, argv, environ), 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

  struct Case {
    const char* what;
    std::filesystem::path path;
    std::optional<std::string> bytes;
  } cases[] = {
      {"a file larger than one read", dir.path() / "big", big},
      {"an empty file", dir.path() / "empty", std::string()},
      {"a missing file", dir.path() / "missing", std::nullopt},
      {"a folder, which opens but cannot be read", dir.path(), std::nullopt},
      {"a process that has ended", "/proc/" + std::to_string(ended) + "/stat", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file(c.path), c.bytes) << c.what;

  // Files under /proc say they are empty but are read to their end.
  const auto status = read_file("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("\nPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos);
}

// What the client keeps is the user's alone, whatever the umask: folders it
// makes are 0700, files it writes 0600 (also over a file, or a partial one,
// that was readable to others), and a folder kept private is tightened.
TEST(PrivateFiles, FoldersAndFilesAreTheUsersOnlyWhateverTheUmask) {
  testing::TempDir dir;
  testing::UmaskGuard permissive;
  using testing::mode_of;

  const auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_private_dirs(deep));
  for (const auto& p : {dir.path() / "a", dir.path() / "a" / "b", deep}) EXPECT_EQ(mode_of(p), 0700) << p;
  ASSERT_TRUE(create_private_dirs(deep));  // there already

  ASSERT_TRUE(write_file_replacing(deep / "new.json", "{}"));
  EXPECT_EQ(mode_of(deep / "new.json"), 0600);
  std::ofstream(deep / "old.json") << "old";
  std::filesystem::permissions(deep / "old.json", std::filesystem::perms::all);
  std::ofstream(deep / ".later.json.partial") << "left by a crash";
  std::filesystem::permissions(deep / ".later.json.partial", std::filesystem::perms::all);
  ASSERT_TRUE(write_file_replacing(deep / "old.json", "new", FileFlush::Later));
  ASSERT_TRUE(write_file_replacing(deep / "later.json", "x"));
  EXPECT_EQ(mode_of(deep / "old.json"), 0600);
  EXPECT_EQ(mode_of(deep / "later.json"), 0600);

  // A folder made readable to others (by an earlier version, or by hand)
  // keeps its mode when only created, and is tightened when kept private.
  const auto open = dir.path() / "open";
  std::filesystem::create_directory(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  ASSERT_TRUE(create_private_dirs(open));
  EXPECT_EQ(mode_of(open), 0777);
  ASSERT_TRUE(keep_dir_private(open));
  EXPECT_EQ(mode_of(open), 0700);
  ASSERT_TRUE(keep_dir_private(dir.path() / "fresh"));
  EXPECT_EQ(mode_of(dir.path() / "fresh"), 0700);

  std::ofstream(dir.path() / "a-file") << "x";
  auto not_a_folder = create_private_dirs(dir.path() / "a-file");
  ASSERT_FALSE(not_a_folder);
  EXPECT_EQ(not_a_folder.error().display(), "Not a directory");
}

}  // namespace
}  // namespace pm
