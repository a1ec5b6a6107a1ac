#include "crash/log_filter.h"

#include <algorithm>
#include <optional>

namespace pm::crash {
namespace {

std::optional<int> parse_level(std::string_view word) {
  std::string w(word);
  std::ranges::transform(w, w.begin(), [](unsigned char c) { return std::tolower(c); });
  if (w == "off") return 0;
  if (w == "error") return static_cast<int>(log::Level::Error);
  if (w == "warn") return static_cast<int>(log::Level::Warn);
  if (w == "info") return static_cast<int>(log::Level::Info);
  if (w == "debug") return static_cast<int>(log::Level::Debug);
  if (w == "trace") return static_cast<int>(log::Level::Trace);
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

LogFilter LogFilter::parse(std::string_view spec) {
  LogFilter f;
  while (!spec.empty()) {
    const auto comma = spec.find(',');
    std::string_view part = trim(spec.substr(0, comma));
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (auto lvl = parse_level(part)) {
        f.directives_.push_back({"", *lvl});
      } else {
        f.directives_.push_back({std::string(part), static_cast<int>(log::Level::Trace)});
      }
    } else if (auto lvl = parse_level(trim(part.substr(eq + 1)))) {
      f.directives_.push_back({std::string(trim(part.substr(0, eq))), *lvl});
    }
  }
  return f;
}

bool LogFilter::enabled(log::Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!target.starts_with(d.target)) continue;
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  // With no matching directive only errors pass, like an empty filter.
  const int allowed = best != nullptr ? best->level : static_cast<int>(log::Level::Error);
  return static_cast<int>(level) <= allowed;
}

int LogFilter::max_level() const {
  int m = directives_.empty() ? static_cast<int>(log::Level::Error) : 0;
  for (const auto& d : directives_) m = std::max(m, d.level);
  return m;
}

}  // namespace pm::crash
