// A bridge reply that records its one answer and the thread that gave it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/channel.h"
#include "core/thread.h"
#include "shell/bridge.h"

namespace pm::testing {

struct Answer {
  bool ok = false;
  nlohmann::ordered_json value;
  std::string error;
  std::string thread;
};

class ReplyProbe : public shell::Reply {
 public:
  void resolve(nlohmann::ordered_json value) override {
    (void)ch_.first.send(Answer{true, std::move(value), {}, current_thread_name()});
  }
  void reject(std::string text) override {
    (void)ch_.first.send(Answer{false, nullptr, std::move(text), current_thread_name()});
  }
  // The answer, waiting for one given from another thread; nullopt when none
  // came within a generous safety limit.
  std::optional<Answer> answer() {
    auto a = ch_.second.recv_timeout(std::chrono::seconds(30));
    if (!a || !a->has_value()) return std::nullopt;
    return std::move(**a);
  }
  // True when a second answer was given.
  bool answered_again() {
    auto a = ch_.second.try_recv();
    return a && a->has_value();
  }

 private:
  std::pair<Sender<Answer>, Receiver<Answer>> ch_ = channel<Answer>();
};

}  // namespace pm::testing
