#include "integrity/remote_input.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/thread.h"
#include "platform/input_sources.h"

namespace pm::integrity::remote_input {
namespace {

constexpr auto STOP_WAIT = std::chrono::seconds(2);

// What the thread and a stop share: the watch once it is open, and whether a
// stop came before that.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<platform::InputSourceWatch> watch;
  bool stopped = false;
};

struct Running {
  std::shared_ptr<Shared> shared;
  JoinHandle thread;
};

std::mutex RUNNING_MUTEX;
// Never destroyed: a stop may come while the process ends.
std::optional<Running>& running_slot() {
  static auto* slot = new std::optional<Running>();
  return *slot;
}

void watch(const std::string& display_name, const std::shared_ptr<Shared>& shared) {
  auto opened = platform::InputSourceWatch::open(display_name);
  if (!opened) {
    PM_WARN(targets::SCREEN_RECORD, "integrity: injected input is not watched: {}", opened.error().chain());
    return;
  }
  std::shared_ptr<platform::InputSourceWatch> source = std::move(*opened);
  {
    std::lock_guard l(shared->mutex);
    if (shared->stopped) return;
    shared->watch = source;
  }
  std::set<std::string> named;  // each device is named in the log once
  auto served = source->serve([&named](const platform::InjectedPress& press) {
    SEEN.store(true);
    if (named.insert(press.device).second) {
      PM_WARN(targets::SCREEN_RECORD, "integrity: {} injected by another program through {}; reported as remote control",
              press.key ? "a key press" : "a button press", press.device);
    }
  });
  if (!served) PM_WARN(targets::SCREEN_RECORD, "integrity: input watch ended: {}", served.error().chain());
}

}  // namespace

bool take_seen() { return SEEN.exchange(false); }

void start(std::string display_name) {
  std::lock_guard l(RUNNING_MUTEX);
  if (running_slot()) return;
  SEEN.store(false);  // a new exam starts clean
  auto shared = std::make_shared<Shared>();
  auto thread = spawn("pm-input-sources", [display_name = std::move(display_name), shared] { watch(display_name, shared); });
  if (!thread) {
    PM_WARN(targets::SCREEN_RECORD, "integrity: input watch not started: {}", thread.error().display());
    return;
  }
  running_slot() = Running{std::move(shared), std::move(*thread)};
}

void stop() {
  std::optional<Running> ending;
  {
    std::lock_guard l(RUNNING_MUTEX);
    ending.swap(running_slot());
  }
  if (!ending) return;
  {
    std::lock_guard l(ending->shared->mutex);
    ending->shared->stopped = true;
    if (ending->shared->watch) ending->shared->watch->stop();
  }
  if (auto joined = ending->thread.join_until(std::chrono::steady_clock::now() + STOP_WAIT); !joined) {
    PM_WARN(targets::SCREEN_RECORD, "integrity: input watch stop: {}", joined.error().chain());
  }
}

bool watching() {
  std::shared_ptr<Shared> shared;
  {
    std::lock_guard l(RUNNING_MUTEX);
    if (!running_slot() || running_slot()->thread.finished()) return false;
    shared = running_slot()->shared;
  }
  std::lock_guard l(shared->mutex);
  return shared->watch != nullptr;
}

}  // namespace pm::integrity::remote_input
