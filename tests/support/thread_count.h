// How many of the process's threads carry a name.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace pm::testing {

inline int threads_named(const std::string& name) {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string got;
    std::getline(comm, got);
    if (got == name.substr(0, 15)) ++count;
  }
  return count;
}

}  // namespace pm::testing
