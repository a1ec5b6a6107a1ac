#include "core/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <fmt/core.h>

#include "core/time.h"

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
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error(errno));
  // A partial file left by an earlier run keeps the mode it was made with.
  if (::fchmod(fd, 0600) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(partial.c_str());
    return fail(os_error(code));
  }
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

Result<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view tag) {
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  const std::uint64_t now = unix_millis();
  // A hard link is made only under a free name, so no earlier file is lost;
  // the old name goes once the new one holds the bytes.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::filesystem::path target = path.parent_path() / fmt::format("{}.{}-{}-{}{}", stem, tag, now, n, extension);
    if (::link(path.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return failf("moving {} aside: {}", path.string(), os_error(errno));
    }
    if (::unlink(path.c_str()) != 0) {
      const int code = errno;
      ::unlink(target.c_str());
      return failf("moving {} aside: {}", path.string(), os_error(code));
    }
    if (auto flushed = flush_to_disk(path.parent_path()); !flushed) return std::unexpected(flushed.error());
    return target;
  }
  return failf("moving {} aside: no free name", path.string());
}

Result<void> create_private_dirs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (auto p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno == EEXIST && std::filesystem::is_directory(*it, ec)) continue;  // made meanwhile
      return fail(std::strerror(errno));
    }
    // The umask may take bits away, never add them; this sets exactly 0700.
    if (::chmod(it->c_str(), 0700) != 0) return fail(std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dir, ec)) return fail(std::strerror(ENOTDIR));
  return {};
}

Result<void> keep_dir_private(const std::filesystem::path& dir) {
  if (auto made = create_private_dirs(dir); !made) return made;
  if (::chmod(dir.c_str(), 0700) != 0) return fail(std::strerror(errno));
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
