#include "platform/processes.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/files.h"

namespace pm::platform {

namespace {

namespace fs = std::filesystem;

// The kernel keeps at most this many characters of a program's name.
constexpr std::size_t COMM_MAX = 15;

// Empty when the process ended meanwhile.
std::string read_proc(const fs::path& path) { return read_file(path).value_or(""); }

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The kernel's name, unless it was cut: then the full name of the program
// file or of the first argument, when it continues the cut name.
std::string program_name(const fs::path& dir) {
  std::string comm = read_proc(dir / "comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm.size() < COMM_MAX) return comm;
  std::error_code ec;
  const auto exe = fs::read_symlink(dir / "exe", ec);
  if (!ec) {
    std::string name = base_name(exe.string());
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    if (name.size() > comm.size() && name.starts_with(comm)) return name;
  }
  const std::string cmdline = read_proc(dir / "cmdline");
  const std::string argv0 = base_name(std::string_view(cmdline.c_str()));
  if (argv0.size() > comm.size() && argv0.starts_with(comm)) return argv0;
  return comm;
}

// Field 4 of /proc/<pid>/stat. The name before it may hold spaces and
// parentheses, so the fields are read after the last ')'; 0 when unreadable.
int parent_pid(const fs::path& dir) {
  const std::string stat = read_proc(dir / "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  int ppid = 0;
  fields >> state >> ppid;
  return ppid;
}

// The real user id on the "Uid:" line of /proc/<pid>/status, as the kernel
// keeps it; -1 when unreadable.
long real_uid(const fs::path& dir) {
  std::istringstream status(read_proc(dir / "status"));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    long uid = -1;
    fields >> uid;
    return fields ? uid : -1;
  }
  return -1;
}

class LinuxProcesses : public ProcessTable {
 public:
  std::vector<ProcessEntry> list() override {
    std::vector<ProcessEntry> out;
    // Processes come and go while the listing runs: an error ends it quietly
    // with what was seen so far.
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string id = it->path().filename().string();
      int pid = 0;
      const auto [rest, bad] = std::from_chars(id.data(), id.data() + id.size(), pid);
      if (bad != std::errc() || rest != id.data() + id.size() || pid <= 0) continue;
      std::string name = program_name(it->path());
      if (name.empty()) continue;  // the process ended while we looked
      out.push_back({pid, std::move(name), parent_pid(it->path()), real_uid(it->path())});
    }
    return out;
  }

  // The descriptor holds one process whatever happens to the id; its user is
  // read after it was taken, so a signal it carries reaches that user's
  // process or none.
  Result<void> kill(int pid) override {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return failf("kill({}): {}", pid, std::strerror(errno));
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } closer{fd};
    if (real_uid(fs::path("/proc") / std::to_string(pid)) != own_uid()) {
      return failf("kill({}): the process belongs to another user", pid);
    }
    if (::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) != 0) {
      return failf("kill({}): {}", pid, std::strerror(errno));
    }
    return {};
  }

  int own_pid() override { return static_cast<int>(getpid()); }
  long own_uid() override { return static_cast<long>(getuid()); }
};

}  // namespace

ProcessTable& system_processes() {
  static auto* table = new LinuxProcesses();
  return *table;
}

}  // namespace pm::platform
