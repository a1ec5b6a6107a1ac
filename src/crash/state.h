// The shared state of crash reporting: the crash directory, the kiosk flag
// and the page's exam identity.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "core/mutex.h"
#include "crash/records.h"

namespace pm::crash {

// Set and cleared by the kiosk commands; read by every report.
inline std::atomic<bool> KIOSK_ACTIVE{false};

// The report directory, set at most once per process; the first value stays.
class CrashDir {
 public:
  struct Value {
    std::filesystem::path path;
    std::string text;  // the path as a NUL-terminated text for the crash path
  };

  // False when a directory was already set.
  bool set(std::filesystem::path dir);
  // Never waits and never allocates.
  [[nodiscard]] const Value* get() const noexcept { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<const Value*> value_{nullptr};
};

inline CrashDir CRASH_DIR;

using ExamContextSlot = Mutex<std::optional<ExamContext>>;
ExamContextSlot& exam_context_slot();

// Replaces the stored identity; an identity without exam, session and space
// ids clears it. A poisoned slot keeps what it holds.
void set_exam_context(ExamContext ctx);
// A copy of the stored identity; none when none is stored or the slot is poisoned.
std::optional<ExamContext> exam_context();

}  // namespace pm::crash
