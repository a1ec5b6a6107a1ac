#include "lib/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "core/debug_quote.h"
#include "core/files.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "shell/main_loop.h"

namespace pm::lib {
namespace {

Result<sockaddr_un> socket_address(const std::filesystem::path& data_dir) {
  const std::string path = (data_dir / INSTANCE_SOCKET_FILE).string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    return failf("socket path {} is too long", debug_quote(path));
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool lock_taken(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return true;
  }
  return false;
}

// A poke counts only from a process of our own user, as the kernel tells it.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

gboolean on_poke(gint fd, GIOCondition, gpointer data) {
  const auto& raise = *static_cast<std::function<void()>*>(data);
  for (;;) {
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) break;
    const bool ours = same_user(peer);
    ::close(peer);
    if (ours) {
      PM_INFO(targets::LIB, "instance: a second start was refused; raising the window");
      shell::run_guarded(raise);
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

Result<std::variant<InstanceOwner, AlreadyRunning>> claim_instance(const std::filesystem::path& data_dir) {
  const auto lock_path = data_dir / INSTANCE_LOCK_FILE;
  // A running client's file is only opened: the second start writes nothing.
  if (const int existing = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC); existing >= 0) {
    if (lock_taken(existing)) {
      ::close(existing);
      return AlreadyRunning{};
    }
    return InstanceOwner{existing};
  }
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    return std::unexpected(Error(ec.message()).context(
        fmt::format("creating the data folder {}", debug_quote(data_dir.string()))));
  }
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        Error(os_error(errno)).context(fmt::format("opening {}", debug_quote(lock_path.string()))));
  }
  // Another start may have created it in the meantime and won the lock.
  if (lock_taken(fd)) {
    ::close(fd);
    return AlreadyRunning{};
  }
  return InstanceOwner{fd};
}

Result<void> poke_running_instance(const std::filesystem::path& data_dir) {
  auto addr = socket_address(data_dir);
  if (!addr) return std::unexpected(std::move(addr.error()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error(errno));
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  const int code = errno;
  ::close(fd);
  if (connected != 0) return std::unexpected(Error(os_error(code)).context("reaching the running client"));
  return {};
}

Result<void> listen_for_second_starts(const std::filesystem::path& data_dir, std::function<void()> raise) {
  auto addr = socket_address(data_dir);
  if (!addr) return std::unexpected(std::move(addr.error()));
  // Only the lock holder gets here: a socket file left by an earlier run is stale.
  ::unlink(addr->sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(os_error(errno));
  // Pokes from other users are refused by their credentials anyway.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::chmod(addr->sun_path, 0600) != 0 ||
      ::listen(fd, 8) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(Error(os_error(code)).context(fmt::format("listening on {}", debug_quote(addr->sun_path))));
  }
  // Serves until the process ends.
  g_unix_fd_add(fd, G_IO_IN, on_poke, new std::function<void()>(std::move(raise)));
  return {};
}

}  // namespace pm::lib
