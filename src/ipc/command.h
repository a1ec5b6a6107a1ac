// The rows of the command table and the arguments a command reads. A module
// adds its commands with one registration function (ipc/command_sets.h):
//
//   void register_example_commands(CommandTable& table) {
//     table.add("set_flag", Runs::Main, [](Args& args) -> Result<Json> {
//       auto enabled = args.value<bool>("enabled");
//       if (!enabled) return std::unexpected(enabled.error());
//       FLAG.store(*enabled);
//       return Json(nullptr);
//     });
//   }
//
// A command reads its arguments in its row's order; the first failure is the
// rejection ("invalid args `enabled` for command `set_flag`: invalid type:
// string \"x\", expected a boolean"). Its Result is the reply: a value
// resolves the call, an error rejects it with the outermost message.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/record_reader.h"
#include "ipc/app_state.h"

namespace pm::ipc {

using Json = nlohmann::ordered_json;

// Where a command runs: on the main thread inside the dispatcher, as a task
// of the shared asynchronous runtime that answers when it ends, or on a
// thread of its own for a command that may wait long (a recorder's stop
// drains its uploads), so that the window paints and other commands answer
// meanwhile; it too answers when it ends.
enum class Runs { Main, Task, Thread };

// What the bridge supplies itself and what the call carried.
struct Call {
  std::string command;
  enum class Body { Object, Bytes } body = Body::Object;
  Json args = Json::object();  // the argument object (Body::Object)
  std::string window_label;    // the calling window
};

class Args {
 public:
  Args(const Call& call, AppState& state) : call_(call), state_(state) {}

  // A plain data argument: a text, a boolean, an array of texts, ...
  template <class T>
  Result<T> value(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::unexpected(std::move(found.error()));
    auto converted = record::convert<T>(**found);
    if (!converted) return std::unexpected(wrap(key, std::move(converted.error())));
    return converted;
  }

  // A request record under key.
  template <class T>
  Result<T> record(std::string_view key, const record::Record<T>& rec) const {
    auto found = find(key);
    if (!found) return std::unexpected(std::move(found.error()));
    auto read = rec.read(**found);
    if (!read) return std::unexpected(wrap(key, std::move(read.error())));
    return read;
  }

  // Injected arguments.
  [[nodiscard]] AppState& state() const { return state_; }
  [[nodiscard]] const std::string& window_label() const { return call_.window_label; }

 private:
  Result<const Json*> find(std::string_view key) const;
  Error wrap(std::string_view key, Error inner) const;

  const Call& call_;
  AppState& state_;
};

using Handler = std::function<Result<Json>(Args&)>;

struct Command {
  Runs runs = Runs::Main;
  Handler handler;
};

class CommandTable {
 public:
  // A name added twice is a programming error and panics.
  void add(std::string name, Runs runs, Handler handler);
  // Exact, case-sensitive lookup; nullptr for an unknown name.
  [[nodiscard]] const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// A handler's reply from an operation's result: a value as JSON, no value as
// null.
template <class T>
Result<Json> reply_of(Result<T> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(std::move(*r));
  }
}

}  // namespace pm::ipc
