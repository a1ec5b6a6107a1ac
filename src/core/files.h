// Whole-file reads and writes shared by the modules that keep records on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes under a hidden partial name beside `path`, flushes it to the disk,
// then renames it into place, so neither a reader nor a power cut ever finds
// a half-written or empty file. On failure the old file stays as it was.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pm
