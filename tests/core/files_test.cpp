#include "core/files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace pm
