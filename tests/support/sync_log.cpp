#include "support/sync_log.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>

namespace pm::testing {
namespace {

std::mutex& log_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

std::vector<SyncedFile>& synced() {
  static auto* files = new std::vector<SyncedFile>();
  return *files;
}

}  // namespace

void note_sync(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  struct stat st {};
  if (n <= 0 || ::fstat(fd, &st) != 0) return;
  std::lock_guard guard(log_lock());
  synced().push_back({std::string(target, static_cast<std::size_t>(n)), static_cast<std::uintmax_t>(st.st_size)});
}

std::vector<SyncedFile> take_synced_files() {
  std::lock_guard guard(log_lock());
  return std::exchange(synced(), {});
}

}  // namespace pm::testing

// Takes the place of the C library's fsync for the whole test program (the
// program's own definition wins at link time) and passes the call on.
extern "C" int fsync(int fd) {
  static auto* const real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  pm::testing::note_sync(fd);
  return real(fd);
}
