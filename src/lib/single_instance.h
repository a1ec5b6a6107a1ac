// One client per data folder. The first client holds an exclusive lock on
// a file in the folder for its life and listens on a socket beside it; a
// second start finds the lock taken, pokes the socket so the running client
// raises its own window, and ends without touching any file.
#pragma once

#include <filesystem>
#include <functional>
#include <variant>

#include "core/error.h"

namespace pm::lib {

inline constexpr const char* INSTANCE_LOCK_FILE = "instance.lock";
inline constexpr const char* INSTANCE_SOCKET_FILE = "instance.sock";
inline constexpr const char* ALREADY_OPEN = "PelloMarin is already open";

// This process holds the folder's lock until it ends.
struct InstanceOwner {
  int lock_fd = -1;
};
// Another process holds it.
struct AlreadyRunning {};

// Takes the lock, creating the folder and the lock file when missing. A
// second client opens the existing file read-only and creates nothing.
Result<std::variant<InstanceOwner, AlreadyRunning>> claim_instance(const std::filesystem::path& data_dir);

// Asks the client holding the lock to bring its window to the front; fails
// when it cannot be reached (it may still be starting).
Result<void> poke_running_instance(const std::filesystem::path& data_dir);

// The owner's side: serves the socket on the main loop and calls raise for
// every poke from a process of the same user. Main thread only.
Result<void> listen_for_second_starts(const std::filesystem::path& data_dir, std::function<void()> raise);

}  // namespace pm::lib
