#include "crash/logger.h"

#include <cstdlib>
#include <ctime>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "core/time.h"

namespace pm::crash {

LogRing& log_ring() {
  static auto* ring = new LogRing();
  return *ring;
}

std::string ring_line(std::uint64_t unix_ms, log::Level level, std::string_view target,
                      std::string_view message) {
  return fmt::format("{} [{}] {}: {}", unix_ms, log::level_name(level), target, message);
}

void store_ring_line(LogRing& ring, std::string line) {
  auto guard = ring.lock();
  if (guard.poisoned()) return;
  while (guard->size() >= LOG_RING_CAPACITY) guard->pop_front();
  guard->push_back(std::move(line));
}

struct StderrLogger::Impl {
  std::shared_ptr<spdlog::logger> logger;
};

namespace {

spdlog::level::level_enum to_spdlog(log::Level level) {
  switch (level) {
    case log::Level::Error: return spdlog::level::err;
    case log::Level::Warn: return spdlog::level::warn;
    case log::Level::Info: return spdlog::level::info;
    case log::Level::Debug: return spdlog::level::debug;
    case log::Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::trace;
}

std::string utc_now() {
  const auto ms = unix_millis();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
}

}  // namespace

StderrLogger::StderrLogger(LogFilter filter, Style style)
    : filter_(std::move(filter)), impl_(std::make_shared<Impl>()) {
  const auto mode = style == Style::Always  ? spdlog::color_mode::always
                    : style == Style::Never ? spdlog::color_mode::never
                                            : spdlog::color_mode::automatic;
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
  impl_->logger = std::make_shared<spdlog::logger>("pm", sink);
  impl_->logger->set_pattern("%^%v%$");
  impl_->logger->set_level(spdlog::level::trace);
}

bool StderrLogger::enabled(log::Level level, std::string_view target) const {
  return filter_.enabled(level, target);
}

void StderrLogger::log(const log::Record& record) {
  if (!enabled(record.level, record.target)) return;
  impl_->logger->log(to_spdlog(record.level), "[{} {:<5} {}] {}", utc_now(),
                     log::level_name(record.level), record.target, record.message);
}

void StderrLogger::flush() { impl_->logger->flush(); }

TeeLogger::TeeLogger(std::unique_ptr<log::Logger> inner, LogRing& ring)
    : inner_(std::move(inner)), ring_(ring) {}

bool TeeLogger::enabled(log::Level level, std::string_view target) const {
  return inner_->enabled(level, target);
}

void TeeLogger::log(const log::Record& record) {
  if (inner_->enabled(record.level, record.target)) {
    store_ring_line(ring_, ring_line(unix_millis(), record.level, record.target, record.message));
  }
  inner_->log(record);
}

void TeeLogger::flush() {}

void init_logging() {
  const char* filter_env = std::getenv(LOG_FILTER_ENV);
  auto filter = LogFilter::parse(filter_env != nullptr ? filter_env : "info");
  auto style = StderrLogger::Style::Auto;
  if (const char* s = std::getenv(LOG_STYLE_ENV)) {
    const std::string_view v(s);
    if (v == "always") style = StderrLogger::Style::Always;
    if (v == "never") style = StderrLogger::Style::Never;
  }
  const int max = filter.max_level();
  auto inner = std::make_unique<StderrLogger>(std::move(filter), style);
  // Leaked on purpose: records may arrive from detached threads at exit.
  auto* tee = new TeeLogger(std::move(inner), log_ring());
  if (!log::set_logger(tee)) {
    delete tee;
    return;
  }
  log::set_max_level(max);
}

std::vector<std::string> recent_logs() {
  auto guard = log_ring().lock();
  if (guard.poisoned()) return {};
  return {guard->begin(), guard->end()};
}

std::optional<std::vector<std::string>> try_recent_logs() {
  auto guard = log_ring().try_lock();
  if (!guard) return std::nullopt;
  if (guard->poisoned()) return std::vector<std::string>{};
  return std::vector<std::string>{(*guard)->begin(), (*guard)->end()};
}

}  // namespace pm::crash
