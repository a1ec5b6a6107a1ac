#pragma once

#include <string>

#include "crash/logger.h"

namespace pm::testing {

// True when a line of the log ring contains needle.
inline bool ring_has(const std::string& needle) {
  for (const auto& line : crash::recent_logs()) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace pm::testing
