#include "core/log.h"

namespace pm::log {
namespace {
std::atomic<Logger*> g_logger{nullptr};
std::atomic<int> g_max_level{0};
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

bool set_logger(Logger* l) {
  Logger* expected = nullptr;
  return g_logger.compare_exchange_strong(expected, l);
}

Logger* logger() { return g_logger.load(std::memory_order_acquire); }

void set_max_level(int level) { g_max_level.store(level, std::memory_order_relaxed); }
int max_level() { return g_max_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
  Logger* l = logger();
  if (l == nullptr) return;
  l->log(Record{level, target, message});
}

}  // namespace pm::log
