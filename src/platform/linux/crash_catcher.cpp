#include "platform/crash_catcher.h"

#include <execinfo.h>
#include <signal.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "core/thread.h"

namespace pm::platform {
namespace {

constexpr std::array<int, 7> FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                              SIGABRT, SIGTRAP, SIGSYS};

std::atomic<CrashCallback> g_callback{nullptr};
struct sigaction g_previous[NSIG];

// 0: no fault seen, 1: a thread is writing, 2: written.
std::atomic<int> g_state{0};

void sleep_briefly() {
  timespec ts{0, 10'000'000};
  ::nanosleep(&ts, nullptr);
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
  const int saved_errno = errno;
  int expected = 0;
  if (g_state.compare_exchange_strong(expected, 1)) {
    if (CrashCallback cb = g_callback.load()) cb();
    g_state.store(2);
  } else {
    // Another thread is writing the marker: give it a moment (not a lock;
    // after two seconds this thread goes on regardless).
    for (int i = 0; i < 200 && g_state.load() == 1; ++i) sleep_briefly();
  }
  // Pass the fault on: the previous action comes back and the signal is
  // raised again; it is delivered once this handler returns.
  ::sigaction(sig, &g_previous[sig], nullptr);
  ::raise(sig);
  errno = saved_errno;
}

}  // namespace

Result<void> attach_crash_catcher(CrashCallback callback) {
  CrashCallback none = nullptr;
  if (!g_callback.compare_exchange_strong(none, callback)) {
    return fail("the crash catcher is already attached");
  }
  // The first back trace loads the unwinder, which allocates: do it now.
  void* frames[4];
  (void)::backtrace(frames, 4);
  install_alt_stack();

  struct sigaction action {};
  action.sa_sigaction = &on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : FATAL_SIGNALS) {
    if (::sigaction(sig, &action, &g_previous[sig]) != 0) {
      const int err = errno;
      for (int done : FATAL_SIGNALS) {
        if (done == sig) break;
        ::sigaction(done, &g_previous[done], nullptr);
      }
      g_callback.store(nullptr);
      return failf("cannot handle signal {}: {}", ::strsignal(sig), std::strerror(err));
    }
  }
  return {};
}

}  // namespace pm::platform
