// The permission bits of files on disk, and a umask set for one test.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace pm::testing {

// The permission bits (e.g. 0700); -1 when the path cannot be looked at.
inline int mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Sets the process's umask for the guard's life (0: nothing masked, as the
// most permissive session would have it).
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask = 0) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t saved_;
};

}  // namespace pm::testing
