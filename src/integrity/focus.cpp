#include "integrity/focus.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/thread.h"
#include "platform/frontmost_app.h"

namespace pm::integrity::focus {
namespace {

// Moves on with every start, so an old thread that missed its stop ends.
std::atomic<std::uint64_t> GENERATION{0};

}  // namespace

void emit_focus(const FocusSink& sink, bool has_focus) {
  HAS_FOCUS.store(has_focus);
  if (sink.emit) sink.emit("secure-exam://focus", {{"focus", has_focus}});
  if (!has_focus && sink.request_screen_burst) (void)sink.request_screen_burst("focus_lost");
}

std::string own_app_id(const char* env_value) {
  if (env_value != nullptr && g_utf8_validate(env_value, -1, nullptr)) return env_value;
  return DEFAULT_APP_ID;
}

namespace observer {

std::optional<bool> change(bool last, const std::optional<std::string>& frontmost,
                           const std::string& own_id) {
  const bool focused = !frontmost.has_value() || *frontmost == own_id;
  if (focused == last) return std::nullopt;
  return focused;
}

void start(FocusSink sink, Options options) {
  if (ACTIVE.exchange(true)) return;
  const std::uint64_t generation = GENERATION.fetch_add(1) + 1;
  if (!options.query) {
    options.query = [display = options.display_name] { return platform::frontmost_app_id(display); };
  }
  auto thread = spawn("pm-focus-observer", [sink = std::move(sink), options = std::move(options), generation] {
    const std::string own_id = own_app_id(std::getenv("PM_BUNDLE_ID"));
    bool last = true;
    while (ACTIVE.load(std::memory_order_acquire) && GENERATION.load() == generation) {
      if (auto now = change(last, options.query(), own_id)) {
        emit_focus(sink, *now);
        last = *now;
      }
      std::this_thread::sleep_for(options.interval);
    }
  });
  if (!thread) {
    ACTIVE.store(false);
    PM_ERROR(targets::FOCUS, "focus: observer not started: {}", thread.error().display());
    return;
  }
  thread->detach();
}

void stop() { ACTIVE.store(false, std::memory_order_release); }

}  // namespace observer
}  // namespace pm::integrity::focus
