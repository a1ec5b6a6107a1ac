#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pm::testing {

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace pm::testing
