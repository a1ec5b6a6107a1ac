// What this build runs on, as reports name it.
#pragma once

namespace pm::platform {

inline constexpr const char* OS_NAME = "linux";

#if defined(__x86_64__)
inline constexpr const char* ARCH_NAME = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* ARCH_NAME = "aarch64";
#else
#error "unsupported processor architecture"
#endif

}  // namespace pm::platform
