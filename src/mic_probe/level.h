// The microphone probe's current level, a 32-bit float kept as its bit
// pattern in one atomic word so that readers never take a lock.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace pm::mic_probe {

inline std::atomic<std::uint32_t> LEVEL{std::bit_cast<std::uint32_t>(0.0f)};

inline float level() { return std::bit_cast<float>(LEVEL.load(std::memory_order_relaxed)); }
inline void set_level(float value) {
  LEVEL.store(std::bit_cast<std::uint32_t>(value), std::memory_order_relaxed);
}

}  // namespace pm::mic_probe
