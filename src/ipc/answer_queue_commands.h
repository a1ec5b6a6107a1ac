// The durable copy of the page's unsent answers: one file in the
// per-application data directory, replaced whole on every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm::ipc {

inline constexpr std::size_t ANSWER_QUEUE_LIMIT_BYTES = 8 * 1024 * 1024;
inline constexpr const char* ANSWER_QUEUE_FILE = "answer-queue.json";

// Replaces the file in `dir` (created when missing) with `queue`, which must
// be a JSON object of at most ANSWER_QUEUE_LIMIT_BYTES; returns once the bytes
// are on the disk.
Result<void> save_answer_queue(const std::filesystem::path& dir, std::string_view queue);

// The stored text, or nothing when no copy has been kept.
std::optional<std::string> load_answer_queue(const std::filesystem::path& dir);

// How many times the page has said, by `answers_kept`, that it has sent
// what it could and written the host copy (its answer to the closing event).
std::uint64_t answers_kept_count();

}  // namespace pm::ipc
