// Whole-file reads shared by the modules that keep records on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pm {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace pm
