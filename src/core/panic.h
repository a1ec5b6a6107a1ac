// Panics: an unrecoverable failure of one thread. PM_PANIC runs the
// process-wide panic hook on the panicking thread, then unwinds it as
// pm::Panic. pm::spawn catches it at the thread's top; on the main thread it
// ends the process with status 101.
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>

#include <fmt/core.h>

namespace pm {

inline constexpr int PANIC_EXIT_STATUS = 101;

struct PanicInfo {
  std::string message;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  std::string thread_name;
  std::string backtrace;

  // "file:line:column", the form crash reports carry.
  [[nodiscard]] std::string location() const;
};

class Panic : public std::exception {
 public:
  explicit Panic(PanicInfo info) : info_(std::move(info)) {}
  [[nodiscard]] const char* what() const noexcept override { return info_.message.c_str(); }
  [[nodiscard]] const PanicInfo& info() const { return info_; }

 private:
  PanicInfo info_;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Like a runtime's take/set hook pair: take returns the installed hook and
// leaves the default one in its place.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);
// Writes "thread '<name>' panicked at <location>:\n<message>" to stderr.
void default_panic_hook(const PanicInfo& info);

// Runs the installed hook with info (used for escaping exceptions that are
// treated as panics).
void run_panic_hook(const PanicInfo& info);

[[noreturn]] void panic(std::string message,
                        std::source_location loc = std::source_location::current());

// The message a caught exception gives as a panic payload: the text of a
// std::exception, else "panic".
std::string panic_message_of(std::exception_ptr e);

// Treats a caught exception as a panic of this thread: a pm::Panic already
// ran the hook; anything else runs it now. Returns the message.
std::string absorb_as_panic(std::exception_ptr e);

std::string capture_backtrace();

// Installs std::set_terminate so that what escapes everything still passes
// through the hook, then ends the process with status 101.
void install_terminate_handler();

}  // namespace pm

#define PM_PANIC(...) ::pm::panic(::fmt::format(__VA_ARGS__), std::source_location::current())
