#include "ipc/answer_queue_commands.h"

#include <atomic>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/paths.h"
#include "ipc/command_sets.h"

namespace pm::ipc {
namespace {

// Writes run as tasks and may overlap; they share one partial file name.
std::mutex& write_lock() {
  static std::mutex lock;
  return lock;
}

bool is_json_object(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' && nlohmann::json::accept(text);
}

}  // namespace

Result<void> save_answer_queue(const std::filesystem::path& dir, std::string_view queue) {
  if (queue.size() > ANSWER_QUEUE_LIMIT_BYTES) {
    return failf("answer queue too large: {} bytes (at most {})", queue.size(), ANSWER_QUEUE_LIMIT_BYTES);
  }
  if (!is_json_object(queue)) return fail("answer queue is not a JSON object");
  std::lock_guard guard(write_lock());
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return failf("could not keep the answers on this device: {}: {}", dir.string(), ec.message());
  auto written = write_file_replacing(dir / ANSWER_QUEUE_FILE, queue);
  if (!written) return failf("could not keep the answers on this device: {}", written.error().display());
  return {};
}

std::optional<std::string> load_answer_queue(const std::filesystem::path& dir) {
  return read_file(dir / ANSWER_QUEUE_FILE);
}

namespace {
std::atomic<std::uint64_t> ANSWERS_KEPT{0};
}  // namespace

std::uint64_t answers_kept_count() { return ANSWERS_KEPT.load(); }

void register_answer_queue_commands(CommandTable& table) {
  table.add("answers_kept", Runs::Main, [](Args&) -> Result<Json> {
    ANSWERS_KEPT.fetch_add(1);
    return Json(nullptr);
  });
  // A task: the flush to the disk must not hold the window's thread.
  table.add("save_answer_queue", Runs::Task, [](Args& args) -> Result<Json> {
    auto queue = args.value<std::string>("queue");
    if (!queue) return std::unexpected(std::move(queue.error()));
    auto dir = app_data_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return reply_of(save_answer_queue(*dir, *queue));
  });
  table.add("load_answer_queue", Runs::Main, [](Args&) -> Result<Json> {
    auto dir = app_data_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto text = load_answer_queue(*dir);
    return text ? Json(std::move(*text)) : Json(nullptr);
  });
}

}  // namespace pm::ipc
