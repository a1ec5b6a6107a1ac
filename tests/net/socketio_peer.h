// The real npm socket.io server (socketio-peer/peer.mjs) as a child process on
// 127.0.0.1, scripted over its standard input and watched through the JSON
// records it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/thread.h"

namespace pm::testing {

class SocketioPeer {
 public:
  using Match = std::function<bool(const nlohmann::json&)>;

  static Result<std::unique_ptr<SocketioPeer>> start(std::vector<std::string> args = {});
  ~SocketioPeer();
  SocketioPeer(const SocketioPeer&) = delete;
  SocketioPeer& operator=(const SocketioPeer&) = delete;

  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sends one command and waits until the peer says it ran.
  Result<void> command(nlohmann::json cmd);
  // The n-th record (1-based) that matches; nothing when the peer has not
  // printed it within the bound (a guard against hanging, not a measure).
  std::optional<nlohmann::json> wait_for(const Match& match, std::size_t n = 1,
                                         std::chrono::seconds bound = std::chrono::seconds(20));
  [[nodiscard]] std::vector<nlohmann::json> records();

  static Match event(std::string name);
  static Match ev(std::string kind);

 private:
  SocketioPeer() = default;
  void read_lines();

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  JoinHandle reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> records_;
  std::optional<std::string> port_line_;
  bool ended_ = false;
};

}  // namespace pm::testing
