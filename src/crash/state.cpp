#include "crash/state.h"

namespace pm::crash {

bool CrashDir::set(std::filesystem::path dir) {
  // Never freed: the crash path and detached upload threads read it until exit.
  auto* value = new Value{dir, dir.string()};
  const Value* none = nullptr;
  if (value_.compare_exchange_strong(none, value, std::memory_order_acq_rel)) return true;
  delete value;
  return false;
}

ExamContextSlot& exam_context_slot() {
  static auto* slot = new ExamContextSlot();
  return *slot;
}

void set_exam_context(ExamContext ctx) {
  auto guard = exam_context_slot().lock();
  if (guard.poisoned()) return;
  if (!ctx.exam_id && !ctx.secure_session_id && !ctx.space_id) {
    *guard = std::nullopt;
  } else {
    *guard = std::move(ctx);
  }
}

std::optional<ExamContext> exam_context() {
  auto guard = exam_context_slot().lock();
  if (guard.poisoned()) return std::nullopt;
  return *guard;
}

}  // namespace pm::crash
