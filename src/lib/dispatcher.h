// The command dispatcher: looks a call's name up in the command table (exact,
// case-sensitive), runs the command on the main thread or as a task of the
// asynchronous runtime, and answers through the call's reply exactly once.
#pragma once

#include <chrono>
#include <vector>

#include "core/mutex.h"
#include "core/runtime.h"
#include "core/thread.h"
#include "heartbeat/config.h"
#include "ipc/app_state.h"
#include "ipc/command.h"
#include "shell/bridge.h"

namespace pm::lib {

// The host's table: every command module's set. Page events of the
// commands that push them (the heartbeat) go to page_events.
ipc::CommandTable command_table(heartbeat::EmitFn page_events = {});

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

  // Joins the threads of Runs::Thread commands still running, each by the
  // deadline; false when one was still busy then (it is left to end with
  // the process).
  bool join_threads(std::chrono::steady_clock::time_point deadline) const;

 private:
  void spawn_thread(ipc::Handler handler, ipc::Call call, const shell::ReplyPtr& reply) const;

  ipc::CommandTable table_;
  ipc::AppState& state_;
  runtime::Runtime& runtime_;
  mutable Mutex<std::vector<JoinHandle>> threads_;
};

}  // namespace pm::lib
