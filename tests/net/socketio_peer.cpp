#include "net/socketio_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pm::testing {

namespace {

constexpr const char* PEER_DIR = PM_SOURCE_DIR "/tests/net/socketio-peer";

}  // namespace

Result<std::unique_ptr<SocketioPeer>> SocketioPeer::start(std::vector<std::string> args) {
  if (!std::filesystem::exists(std::string(PEER_DIR) + "/node_modules/socket.io")) {
    return failf("socket.io is not installed in {} (run npm ci there)", PEER_DIR);
  }
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return fail("pipe failed");

  std::vector<std::string> argv_s = {"node", std::string(PEER_DIR) + "/peer.mjs"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::unique_ptr<SocketioPeer> peer(new SocketioPeer());
  const int rc = posix_spawnp(&peer->pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    peer->pid_ = -1;
    return failf("starting node: {}", std::strerror(rc));
  }
  peer->in_fd_ = in_pipe[1];
  peer->out_fd_ = out_pipe[0];
  SocketioPeer* raw = peer.get();
  auto reader = spawn("peer-reader", [raw] { raw->read_lines(); });
  if (!reader) return std::unexpected(reader.error());
  peer->reader_ = std::move(*reader);

  std::unique_lock l(peer->mutex_);
  peer->changed_.wait_for(l, std::chrono::seconds(20), [&] { return peer->port_line_ || peer->ended_; });
  if (!peer->port_line_) return fail("the socket.io peer did not report its port");
  peer->port_ = std::stoi(*peer->port_line_);
  return peer;
}

SocketioPeer::~SocketioPeer() {
  if (in_fd_ >= 0) close(in_fd_);  // the peer exits at the end of its input
  if (pid_ > 0) {
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50'000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (reader_.joinable()) (void)reader_.join();
  if (out_fd_ >= 0) close(out_fd_);
}

void SocketioPeer::read_lines() {
  std::string pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      std::lock_guard l(mutex_);
      if (line.starts_with("PORT ")) {
        port_line_ = line.substr(5);
      } else {
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded()) records_.push_back(std::move(record));
      }
      changed_.notify_all();
    }
  }
  std::lock_guard l(mutex_);
  ended_ = true;
  changed_.notify_all();
}

Result<void> SocketioPeer::command(nlohmann::json cmd) {
  const std::string name = cmd.at("cmd");
  std::size_t done_before = 0;
  {
    std::lock_guard l(mutex_);
    for (const auto& r : records_) done_before += r.value("ev", "") == "ok" && r.value("cmd", "") == name;
  }
  const std::string line = cmd.dump() + "\n";
  if (write(in_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return fail("writing to the socket.io peer failed");
  }
  const auto ok = wait_for([&](const nlohmann::json& r) { return r.value("ev", "") == "ok" && r.value("cmd", "") == name; },
                           done_before + 1);
  if (!ok) return failf("the socket.io peer did not run {}", name);
  return {};
}

std::optional<nlohmann::json> SocketioPeer::wait_for(const Match& match, std::size_t n, std::chrono::seconds bound) {
  std::unique_lock l(mutex_);
  std::optional<nlohmann::json> found;
  changed_.wait_for(l, bound, [&] {
    std::size_t seen = 0;
    for (const auto& r : records_) {
      if (match(r) && ++seen == n) {
        found = r;
        return true;
      }
    }
    return ended_;
  });
  return found;
}

std::vector<nlohmann::json> SocketioPeer::records() {
  std::lock_guard l(mutex_);
  return records_;
}

SocketioPeer::Match SocketioPeer::event(std::string name) {
  return [name](const nlohmann::json& r) { return r.value("ev", "") == "event" && r.value("name", "") == name; };
}

SocketioPeer::Match SocketioPeer::ev(std::string kind) {
  return [kind](const nlohmann::json& r) { return r.value("ev", "") == kind; };
}

}  // namespace pm::testing
