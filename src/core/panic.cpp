#include "core/panic.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/thread.h"

namespace pm {
namespace {

struct HookSlot {
  std::mutex mutex;
  std::shared_ptr<PanicHook> hook;
};

// Never destroyed: detached threads may panic while the process exits.
HookSlot& slot() {
  static auto* s = new HookSlot();
  return *s;
}

std::shared_ptr<PanicHook> current_hook() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  return s.hook;
}

}  // namespace

std::string PanicInfo::location() const { return fmt::format("{}:{}:{}", file, line, column); }

PanicHook take_panic_hook() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  auto previous = std::move(s.hook);
  s.hook.reset();
  if (previous && *previous) return *previous;
  return default_panic_hook;
}

void set_panic_hook(PanicHook hook) {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  s.hook = std::make_shared<PanicHook>(std::move(hook));
}

void default_panic_hook(const PanicInfo& info) {
  const std::string text = fmt::format("\nthread '{}' panicked at {}:\n{}\n", info.thread_name,
                                       info.location(), info.message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void run_panic_hook(const PanicInfo& info) {
  auto hook = current_hook();
  if (hook && *hook) {
    (*hook)(info);
  } else {
    default_panic_hook(info);
  }
}

void panic(std::string message, std::source_location loc) {
  PanicInfo info;
  info.message = std::move(message);
  info.file = loc.file_name();
  info.line = loc.line();
  info.column = loc.column();
  info.thread_name = current_thread_name();
  info.backtrace = capture_backtrace();
  run_panic_hook(info);
  throw Panic(std::move(info));
}

std::string panic_message_of(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "panic";
  }
}

std::string absorb_as_panic(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Panic& p) {
    return p.info().message;
  } catch (...) {
    PanicInfo info;
    info.message = panic_message_of(std::current_exception());
    info.file = "<unknown>";
    info.thread_name = current_thread_name();
    info.backtrace = capture_backtrace();
    run_panic_hook(info);
    return info.message;
  }
}

std::string capture_backtrace() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{:4}: {}\n", i, names ? names.get()[i] : "?");
  }
  return out;
}

void install_terminate_handler() {
  std::set_terminate([] {
    if (auto e = std::current_exception()) {
      absorb_as_panic(e);
    } else {
      PanicInfo info;
      info.message = "terminate called without an active exception";
      info.file = "<unknown>";
      info.thread_name = current_thread_name();
      info.backtrace = capture_backtrace();
      run_panic_hook(info);
    }
    std::fflush(stderr);
    ::_exit(PANIC_EXIT_STATUS);
  });
}

}  // namespace pm
