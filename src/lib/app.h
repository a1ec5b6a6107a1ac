// Start-up: logging, the panic hook, the state and the shell, in that order.
#pragma once

#include "config/generated_source.h"

namespace pm::lib {

inline constexpr const char* CONTEXT_THREAD_NAME = "pm-context";
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
// A second client on a data folder that one already holds ends with this.
inline constexpr int ALREADY_OPEN_EXIT_STATUS = 1;

// Brings the process up and runs the window event loop until the main window
// is gone. Panics on start-up failures (the caller turns that into status 101).
int run(int argc, char** argv, const config::GeneratedSource& source);

}  // namespace pm::lib
