// Error chains and results: every fallible operation returns Result<T>.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace pm {

// A chain of messages, outermost first. display() is what a command reply
// carries; chain() is what log lines and last-error texts carry.
class Error {
 public:
  explicit Error(std::string message) { messages_.push_back(std::move(message)); }

  // Wraps this error in an outer message.
  [[nodiscard]] Error context(std::string outer) const& {
    Error e(*this);
    e.messages_.insert(e.messages_.begin(), std::move(outer));
    return e;
  }
  [[nodiscard]] Error context(std::string outer) && {
    messages_.insert(messages_.begin(), std::move(outer));
    return std::move(*this);
  }

  [[nodiscard]] const std::string& display() const { return messages_.front(); }
  [[nodiscard]] std::string chain() const;
  [[nodiscard]] const std::vector<std::string>& messages() const { return messages_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::vector<std::string> messages_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> f, Args&&... args) {
  return fail(fmt::format(f, std::forward<Args>(args)...));
}

// Wraps the error of a failed result in an outer message; a success passes.
// (This toolchain's std::expected has no transform_error.)
template <class T>
Result<T> with_context(Result<T> r, std::string outer) {
  if (!r) return std::unexpected(std::move(r.error()).context(std::move(outer)));
  return r;
}

}  // namespace pm
