#include "integrity/focus.h"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/thread.h"
#include "platform/frontmost_app.h"

namespace pm::integrity::focus {
namespace {

// Moves on with every start, so an old thread that missed its stop ends.
std::atomic<std::uint64_t> GENERATION{0};

// How long a stop waits for the thread before leaving it to end by itself.
constexpr auto STOP_WAIT = std::chrono::seconds(2);

// The running observer thread and the descriptor that wakes it from its wait.
struct Running {
  JoinHandle thread;
  int wake_fd = -1;
};

std::mutex RUNNING_MUTEX;
// Never destroyed: a stop may come while the process ends.
std::optional<Running>& running() {
  static auto* slot = new std::optional<Running>();
  return *slot;
}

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
                           const std::string& own_id, bool covered) {
  const bool focused = (!frontmost.has_value() || *frontmost == own_id) && !covered;
  if (focused == last) return std::nullopt;
  return focused;
}

namespace {

// One observer thread's view of the desktop: the injected query, or the
// desktop itself through one connection kept for the thread's life (opened
// again on a later poll when it could not be opened).
class View {
 public:
  explicit View(const Options& options) : options_(options) {}

  std::optional<std::string> frontmost() {
    active_by_other_ = false;
    if (options_.query) return options_.query();
    if (!watch()) return std::nullopt;
    auto active = watch_->active_app();
    if (!active) return std::nullopt;
    active_by_other_ = active->other_client;
    return active->app_id;
  }

  // Whether something that is not the exam's is in front of it: a window over
  // the exam window (a managed one is lowered again), a client drawing on the
  // composite overlay, or another client's window active, whatever id it
  // claims. Read after frontmost().
  bool covered() {
    if (options_.own_window == 0 || !watch()) return false;
    const bool window = covering_window();
    const bool overlay = overlay_in_use();
    return window || overlay || active_by_other_;
  }

  // Until the interval passes, the desktop changes or the stop wakes us.
  void wait(int wake_fd) {
    if (watch_) {
      watch_->wait(options_.interval, wake_fd);
    } else {
      pollfd fd{wake_fd, POLLIN, 0};
      (void)::poll(&fd, 1, static_cast<int>(options_.interval.count()));
    }
  }

 private:
  bool watch() {
    if (!watch_) {
      auto opened = platform::DesktopWatch::open(options_.display_name, options_.own_window);
      if (opened) watch_ = std::move(*opened);
    }
    return watch_ != nullptr;
  }

  bool covering_window() {
    auto covering = watch_->covering_window();
    if (!covering) {
      reported_ = 0;
      return false;
    }
    if (covering->window != reported_) {
      PM_WARN(targets::FOCUS, "focus: window {:#x}, not the exam's, is shown above the exam window{}",
              covering->client, covering->managed ? "; lowering it" : "");
      reported_ = covering->window;
    }
    watch_->lower_below_own(*covering);
    return true;
  }

  bool overlay_in_use() {
    // 0 is the server's own client, never a holder that counts.
    const std::uint64_t holder = watch_->overlay_holder().value_or(0);
    if (holder != 0 && holder != overlay_reported_) {
      PM_WARN(targets::FOCUS, "focus: client {:#x} holds the composite overlay, drawn over the exam window", holder);
    }
    overlay_reported_ = holder;
    return holder != 0;
  }

  const Options& options_;
  std::unique_ptr<platform::DesktopWatch> watch_;
  std::uint64_t reported_ = 0;
  std::uint64_t overlay_reported_ = 0;
  bool active_by_other_ = false;
};

}  // namespace

void start(FocusSink sink, Options options) {
  if (ACTIVE.exchange(true)) return;
  const std::uint64_t generation = GENERATION.fetch_add(1) + 1;
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto thread = spawn("pm-focus-observer", [sink = std::move(sink), options = std::move(options), generation,
                                            wake_fd] {
    const std::string own_id = own_app_id(std::getenv("PM_BUNDLE_ID"));
    View view(options);
    bool last = true;
    while (ACTIVE.load(std::memory_order_acquire) && GENERATION.load() == generation) {
      const std::optional<std::string> frontmost = view.frontmost();
      const bool covered = view.covered();
      if (auto now = change(last, frontmost, own_id, covered)) {
        emit_focus(sink, *now);
        last = *now;
      }
      view.wait(wake_fd);
    }
  });
  if (!thread) {
    ACTIVE.store(false);
    if (wake_fd >= 0) ::close(wake_fd);
    PM_ERROR(targets::FOCUS, "focus: observer not started: {}", thread.error().display());
    return;
  }
  std::lock_guard l(RUNNING_MUTEX);
  running() = Running{std::move(*thread), wake_fd};
}

// The thread is woken and joined, so none is left reading the display while
// the process ends (the display library's teardown would crash it).
void stop() {
  ACTIVE.store(false, std::memory_order_release);
  std::optional<Running> ending;
  {
    std::lock_guard l(RUNNING_MUTEX);
    ending.swap(running());
  }
  if (!ending) return;
  if (ending->wake_fd >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(ending->wake_fd, &one, sizeof one);
  }
  if (auto joined = ending->thread.join_until(std::chrono::steady_clock::now() + STOP_WAIT); !joined) {
    PM_WARN(targets::FOCUS, "focus: observer stop: {}", joined.error().chain());
  }
  // A thread left stuck in a display call keeps its descriptor.
  if (ending->thread.finished() && ending->wake_fd >= 0) ::close(ending->wake_fd);
}

}  // namespace observer
}  // namespace pm::integrity::focus
