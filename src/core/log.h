// The one logging facade. Every module logs through the PM_* macros with its
// own target; a record more verbose than the maximum level costs only the
// level test. The installed logger (crash::init_logging) decides the rest.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace pm::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs the process-wide logger once; false (and nothing changes) when one
// is installed already. The logger is never destroyed.
bool set_logger(Logger* logger);
Logger* logger();

// 0 turns every record off; Level values let through that level and below.
void set_max_level(int level);
int max_level();

inline bool level_passes(Level level) {
  return static_cast<int>(level) <= max_level();
}

void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (!level_passes(level)) return;
  write(level, target, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace pm::log

#define PM_ERROR(target, ...) ::pm::log::emit(::pm::log::Level::Error, target, __VA_ARGS__)
#define PM_WARN(target, ...) ::pm::log::emit(::pm::log::Level::Warn, target, __VA_ARGS__)
#define PM_INFO(target, ...) ::pm::log::emit(::pm::log::Level::Info, target, __VA_ARGS__)
#define PM_DEBUG(target, ...) ::pm::log::emit(::pm::log::Level::Debug, target, __VA_ARGS__)
