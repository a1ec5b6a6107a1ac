// The command dispatcher: looks a call's name up in the command table (exact,
// case-sensitive), runs the command on the main thread or as a task of the
// asynchronous runtime, and answers through the call's reply exactly once.
#pragma once

#include "core/runtime.h"
#include "ipc/app_state.h"
#include "ipc/command.h"
#include "shell/bridge.h"

namespace pm::lib {

// The host's table: every command module's set.
ipc::CommandTable command_table();

class Dispatcher {
 public:
  Dispatcher(ipc::CommandTable table, ipc::AppState& state, runtime::Runtime& runtime);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Runs one call; false, with nothing done, when the name is not in the
  // table. A task command returns at once and answers from its task.
  bool dispatch(ipc::Call call, const shell::ReplyPtr& reply) const;

  // The bridge's command handler; an unknown name is answered
  // "Command {} not found". The dispatcher must outlive it.
  [[nodiscard]] shell::CommandHandler handler() const;

 private:
  ipc::CommandTable table_;
  ipc::AppState& state_;
  runtime::Runtime& runtime_;
};

}  // namespace pm::lib
