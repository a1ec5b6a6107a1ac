// The standard-error logger's filter: comma-separated directives, each a
// level ("info"), a target prefix with a level ("...::heartbeat=debug") or a
// bare target prefix (everything from it). The longest matching prefix wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace pm::crash {

class LogFilter {
 public:
  static LogFilter parse(std::string_view spec);

  [[nodiscard]] bool enabled(log::Level level, std::string_view target) const;
  // The most verbose level any directive lets through (0: none).
  [[nodiscard]] int max_level() const;

 private:
  struct Directive {
    std::string target;  // empty: every target
    int level;           // 0: off
  };
  std::vector<Directive> directives_;
};

}  // namespace pm::crash
