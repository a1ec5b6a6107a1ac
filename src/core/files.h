// Whole-file reads and writes shared by the modules that keep records on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm {

// The system's text for an errno value, with its number.
std::string os_error(int code);

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

enum class FileFlush { Now, Later };

// Writes under a hidden partial name beside `path`, flushes it to the disk
// (FileFlush::Later leaves that to the system), then renames it into place,
// so neither a reader nor a power cut ever finds a half-written or empty
// file. On failure the old file stays as it was.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                  FileFlush flush = FileFlush::Now);

// Flushes a file's contents, or a folder's names (renames, removals), to the disk.
Result<void> flush_to_disk(const std::filesystem::path& path);

}  // namespace pm
