#include "core/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

namespace pm {

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Plain reads: a read that fails after the open (a folder, a process
  // under /proc that ended meanwhile) is an unreadable file, never an
  // exception or a short text taken for the whole.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes, FileFlush flush) {
  const std::filesystem::path partial = path.parent_path() / ("." + path.filename().string() + ".partial");
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ::unlink(partial.c_str());
      return fail(os_error(code));
    }
    done += static_cast<std::size_t>(n);
  }
  if (flush == FileFlush::Now && ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(partial.c_str());
    return fail(os_error(code));
  }
  if (::close(fd) != 0 || ::rename(partial.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(partial.c_str());
    return fail(os_error(code));
  }
  return {};
}

Result<void> flush_to_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failf("flushing {}: {}", path.string(), os_error(errno));
  const int rc = ::fsync(fd);
  const int code = errno;
  ::close(fd);
  if (rc != 0) return failf("flushing {}: {}", path.string(), os_error(code));
  return {};
}

}  // namespace pm
