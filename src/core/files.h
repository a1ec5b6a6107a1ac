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
// file. On failure the old file stays as it was. The file is the user's only
// (0600), whatever the umask.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                  FileFlush flush = FileFlush::Now);

// Renames `path` to a name beside it that no file has yet,
// "<stem>.<tag>-<unix ms>-<n><extension>", never replacing a file; gives the
// new path. The folder's names are flushed to the disk.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view tag);

// Creates the folder and its missing parents as the user's only (0700,
// whatever the umask); a folder that exists keeps its mode. The error's text
// is the system's.
Result<void> create_private_dirs(const std::filesystem::path& dir);

// create_private_dirs, and a folder that already existed is made the user's
// only as well.
Result<void> keep_dir_private(const std::filesystem::path& dir);

// Flushes a file's contents, or a folder's names (renames, removals), to the disk.
Result<void> flush_to_disk(const std::filesystem::path& path);

}  // namespace pm
