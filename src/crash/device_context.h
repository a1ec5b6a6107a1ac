// The device and application state that every filed report carries.
#pragma once

#include <nlohmann/json.hpp>

#include "crash/records.h"

namespace pm::crash {

inline constexpr const char* CLIENT_VERSION = "0.1.20";

// Queries the system, the displays and the process flags, then the exam
// identity and, last, the recent log lines.
CrashContext gather_context(nlohmann::json extra);

}  // namespace pm::crash
