#pragma once

#include <chrono>
#include <cstdint>

namespace pm {

// Milliseconds since the Unix epoch; 0 for a clock that reads before it.
std::uint64_t unix_millis_of(std::chrono::system_clock::time_point t);
inline std::uint64_t unix_millis() { return unix_millis_of(std::chrono::system_clock::now()); }

}  // namespace pm
