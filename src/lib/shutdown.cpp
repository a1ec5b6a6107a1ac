#include "lib/shutdown.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include "audio/recorder.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/panic.h"
#include "core/thread.h"
#include "crash/uploader.h"
#include "ipc/answer_queue_commands.h"
#include "ipc/heartbeat_commands.h"
#include "kiosk/commands.h"
#include "screen_snapshots/recorder.h"
#include "shell/main_loop.h"
#include "webcam_snapshots/recorder.h"

namespace pm::lib {
namespace {

enum class Phase { Page, Stopping };

struct Closing {
  Ending ending;
  bool started = false;
  Phase phase = Phase::Page;
  std::chrono::steady_clock::time_point began;
  std::uint64_t kept_before = 0;
  std::optional<JoinHandle> stopper;  // the recorders' stops
};

// Main thread only; never destroyed.
Closing& closing() {
  static auto* c = new Closing();
  return *c;
}

// The recorders' stops, in the page's order, off the main thread: each may
// wait for its uploads, whose items are on the disk already.
void start_stopper(Closing& c) {
  if (c.stopper) return;
  auto thread = spawn("closing-stop", [] {
    (void)audio::stop();
    (void)webcam_snapshots::stop();
    (void)screen_snapshots::stop();
  });
  if (thread) {
    c.stopper = std::move(*thread);
  } else {
    PM_ERROR(targets::LIB, "exit: recorders not stopped: {}", thread.error().display());
  }
}

void stop_heartbeat(const Closing& c) {
  if (c.ending.state == nullptr) return;
  if (auto stopped = ipc::stop_heartbeat(*c.ending.state); !stopped) {
    PM_WARN(targets::LIB, "exit: heartbeat: {}", stopped.error().display());
  }
}

gboolean step(gpointer) {
  auto& c = closing();
  const auto elapsed = std::chrono::steady_clock::now() - c.began;
  if (c.phase == Phase::Page) {
    if (ipc::answers_kept_count() == c.kept_before && elapsed < c.ending.limits.page) return G_SOURCE_CONTINUE;
    if (ipc::answers_kept_count() == c.kept_before) PM_WARN(targets::LIB, "exit: the page did not say its answers were kept");
    start_stopper(c);
    c.phase = Phase::Stopping;
  }
  if (c.stopper && !c.stopper->finished() && elapsed < c.ending.limits.loop) return G_SOURCE_CONTINUE;
  // The leaving order of the exam page: the recorders, then the heartbeat and the kiosk.
  stop_heartbeat(c);
  if (auto left = kiosk::leave_kiosk(c.ending.window_label); !left) {
    PM_WARN(targets::LIB, "exit: leaving the kiosk: {}", left.error().display());
  }
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data) {
  const int signo = GPOINTER_TO_INT(data);
  auto& c = closing();
  if (c.started) {
    PM_WARN(targets::LIB, "exit: signal {} again; ending now", signo);
    std::fflush(stderr);
    ::_exit(128 + signo);
  }
  PM_INFO(targets::LIB, "exit: signal {}; sending the answers and closing", signo);
  c.started = true;
  c.began = std::chrono::steady_clock::now();
  c.kept_before = ipc::answers_kept_count();
  if (c.ending.emit) c.ending.emit(CLOSING_EVENT, nlohmann::json::object());
  const auto poll = static_cast<guint>(c.ending.limits.poll.count());
  g_timeout_add(poll, [](gpointer p) -> gboolean {
    gboolean again = G_SOURCE_REMOVE;
    shell::run_guarded([&] { again = step(p); });
    return again;
  }, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void serve_end_signals(Ending ending) {
  closing().ending = std::move(ending);
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signo, on_signal, GINT_TO_POINTER(signo));
}

int finish(const Ending& ending) {
  auto& c = closing();
  if (!c.started) c.ending = ending;
  const auto deadline = c.started ? c.began + c.ending.limits.whole
                                  : std::chrono::steady_clock::now() + c.ending.limits.threads;
  start_stopper(c);
  bool all = true;
  if (c.stopper) all = c.stopper->join_until(deadline).has_value();
  stop_heartbeat(c);
  if (c.ending.dispatcher != nullptr) all = c.ending.dispatcher->join_threads(deadline) && all;
  all = crash::join_upload_passes(deadline) && all;
  if (!all) {
    // A thread inside a call must not meet the libraries' teardown.
    PM_WARN(targets::LIB, "exit: a thread was still busy at the limit; ending without teardown");
    std::fflush(stderr);
    ::_exit(0);
  }
  return 0;
}

}  // namespace pm::lib
