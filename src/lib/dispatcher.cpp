#include "lib/dispatcher.h"

#include <fmt/core.h>

#include "ipc/command_sets.h"
#include "ipc/heartbeat_commands.h"
#include "ipc/probe_commands.h"

namespace pm::lib {
namespace {

void run(const ipc::Handler& handler, const ipc::Call& call, ipc::AppState& state,
         const shell::ReplyPtr& reply) {
  ipc::Args args(call, state);
  auto result = handler(args);
  if (result) {
    reply->resolve(std::move(*result));
  } else {
    reply->reject(result.error().display());
  }
}

}  // namespace

ipc::CommandTable command_table(heartbeat::EmitFn page_events) {
  ipc::CommandTable table;
  ipc::register_token_commands(table);
  ipc::register_kiosk_commands(table);
  ipc::register_integrity_commands(table);
  ipc::register_system_commands(table);
  ipc::register_camera_commands(table);
  ipc::register_webcam_commands(table);
  ipc::register_mic_probe_commands(table);
  ipc::register_crash_commands(table);
  ipc::register_screen_commands(table);
  ipc::register_audio_commands(table);
  ipc::register_answer_queue_commands(table);
  ipc::register_probe_commands(table);
  ipc::register_heartbeat_commands(table, std::move(page_events));
  return table;
}

Dispatcher::Dispatcher(ipc::CommandTable table, ipc::AppState& state, runtime::Runtime& runtime)
    : table_(std::move(table)), state_(state), runtime_(runtime) {}

bool Dispatcher::dispatch(ipc::Call call, const shell::ReplyPtr& reply) const {
  const ipc::Command* command = table_.find(call.command);
  if (command == nullptr) return false;
  if (command->runs == ipc::Runs::Main) {
    run(command->handler, call, state_, reply);
    return true;
  }
  if (command->runs == ipc::Runs::Thread) {
    spawn_thread(command->handler, std::move(call), reply);
    return true;
  }
  runtime_.spawn([handler = command->handler, call = std::move(call), &state = state_, reply] {
    run(handler, call, state, reply);
  });
  return true;
}

void Dispatcher::spawn_thread(ipc::Handler handler, ipc::Call call, const shell::ReplyPtr& reply) const {
  std::string name = call.command;
  auto thread = spawn(std::move(name), [handler = std::move(handler), call = std::move(call), &state = state_, reply] {
    run(handler, call, state, reply);
  });
  if (!thread) {
    reply->reject(thread.error().display());
    return;
  }
  auto threads = threads_.lock();
  std::erase_if(*threads, [](JoinHandle& t) {
    if (!t.finished()) return false;
    (void)t.join();
    return true;
  });
  threads->push_back(std::move(*thread));
}

bool Dispatcher::join_threads(std::chrono::steady_clock::time_point deadline) const {
  std::vector<JoinHandle> running;
  {
    auto threads = threads_.lock();
    running.swap(*threads);
  }
  bool all = true;
  for (auto& t : running) all = t.join_until(deadline).has_value() && all;
  return all;
}

shell::CommandHandler Dispatcher::handler() const {
  return [this](shell::Invocation inv, shell::ReplyPtr reply) {
    ipc::Call call{std::move(inv.command), ipc::Call::Body::Object, std::move(inv.args),
                   std::move(inv.window_label)};
    const std::string name = call.command;
    if (!dispatch(std::move(call), reply)) reply->reject(fmt::format("Command {} not found", name));
  };
}

}  // namespace pm::lib
