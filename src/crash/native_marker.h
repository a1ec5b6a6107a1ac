// The small report a dying process leaves when it meets a fatal fault. It is
// written from values at hand only, never waits for a lock and allocates no
// memory; the next start uploads it.
#pragma once

namespace pm::crash {

inline constexpr const char* NATIVE_KIND = "NATIVE_CRASH";
inline constexpr const char* NATIVE_MESSAGE =
    "Native crash (SIGSEGV / access violation / abort). Process terminated by the OS.";

// Prepares what the crash path needs (the executable's address range for the
// back trace). Called once before the catcher is attached.
void prepare_native_marker();

// Writes "native-....json" in compact form into the crash directory; does
// nothing before the directory is set. Every failure is swallowed.
void write_native_marker() noexcept;

}  // namespace pm::crash
