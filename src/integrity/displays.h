#pragma once

#include <cstdint>

namespace pm::integrity::displays {

// The number of active displays; 1 (with a warning) when they cannot be listed.
std::uint32_t count();

}  // namespace pm::integrity::displays
