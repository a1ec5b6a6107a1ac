// The process-wide log sink: every record that passes the filter goes to
// standard error and, as one line, into the ring of the last 400 lines that
// crash reports carry.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/mutex.h"
#include "crash/log_filter.h"

namespace pm::crash {

inline constexpr std::size_t LOG_RING_CAPACITY = 400;
inline constexpr const char* LOG_FILTER_ENV = "PM_LOG";
inline constexpr const char* LOG_STYLE_ENV = "PM_LOG_STYLE";

using LogRing = Mutex<std::deque<std::string>>;
LogRing& log_ring();

// "{millis} [{LEVEL}] {target}: {message}"
std::string ring_line(std::uint64_t unix_ms, log::Level level, std::string_view target,
                      std::string_view message);

// Appends one line, evicting the oldest beyond the capacity; drops it when the
// ring is poisoned.
void store_ring_line(LogRing& ring, std::string line);

// Writes filtered records to standard error.
class StderrLogger : public log::Logger {
 public:
  enum class Style { Auto, Always, Never };
  StderrLogger(LogFilter filter, Style style);
  bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override;
  [[nodiscard]] const LogFilter& filter() const { return filter_; }

 private:
  struct Impl;
  LogFilter filter_;
  std::shared_ptr<Impl> impl_;
};

class TeeLogger : public log::Logger {
 public:
  TeeLogger(std::unique_ptr<log::Logger> inner, LogRing& ring);
  bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override;

 private:
  std::unique_ptr<log::Logger> inner_;
  LogRing& ring_;
};

// Installs TeeLogger over a StderrLogger configured from PM_LOG (default
// "info") and PM_LOG_STYLE; a second call changes nothing.
void init_logging();

// A copy of the ring, oldest first; empty when the ring is poisoned.
std::vector<std::string> recent_logs();
// The same without waiting: nothing when another thread holds the ring.
std::optional<std::vector<std::string>> try_recent_logs();

}  // namespace pm::crash
