// The command bridge between the page and the host. The page calls
// window.__PM_IPC__.invoke(command, args); the call resolves with the JSON
// reply or rejects with the host's error text. Only the top frame of the app's
// own origin can call: every message carries a per-process secret that only
// the top-frame bootstrap script knows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pm::shell {

inline constexpr int MAX_MESSAGE_DEPTH = 128;

// One answer per call, from any thread; the bridge hands it to the main loop.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::ordered_json value) = 0;
  virtual void reject(std::string text) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

struct Invocation {
  std::string command;
  nlohmann::ordered_json args;  // always an object
  std::string window_label;
};

// The program's own commands (the dispatcher).
using CommandHandler = std::function<void(Invocation, ReplyPtr)>;

// The shell's own commands ("plugin:<group>|<name>"), subject to the
// capability's grants.
using ShellCommand = std::function<void(const Invocation&, ReplyPtr)>;

struct Grant {
  std::vector<std::string> windows;
  bool local = true;
};

// Answers a message the page sent: a malformed message, a wrong secret or a
// foreign origin is refused before anything runs.
struct Message {
  std::string secret;
  std::string command;
  nlohmann::ordered_json args;
};
// Parses the JSON text of a bridge message; errors are the refusal texts.
Result<Message> parse_message(std::string_view json_text);

class Bridge {
 public:
  Bridge(std::string window_label, std::map<std::string, Grant> grants);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  [[nodiscard]] const std::string& secret() const { return secret_; }
  // The top-frame script that defines window.__PM_IPC__.
  [[nodiscard]] std::string bootstrap_script() const;

  void set_command_handler(CommandHandler handler) { commands_ = std::move(handler); }
  void add_shell_command(const std::string& name, ShellCommand command);

  // Installs the script and the message handler on a webview's content
  // manager; the webview is where events go.
  void attach(WebKitWebView* view, WebKitUserContentManager* manager);

  // Handles one call. `origin_ok` says whether the calling page is the app's
  // own content. Exposed for tests of the routing and refusal rules.
  void handle(std::string_view message_json, bool origin_ok, ReplyPtr reply);

  // Sends an event to every page listener of that name; any thread.
  void emit(std::string event, nlohmann::json payload);

  // Forgets every page listener (the page was reloaded or navigated).
  void reset_listeners();

  // For tests: what would be run in the page for an emit.
  using ScriptRunner = std::function<void(std::string script)>;
  void set_script_runner(ScriptRunner runner) { run_script_ = std::move(runner); }

 private:
  void listen(const Invocation& inv, const ReplyPtr& reply);
  void unlisten(const Invocation& inv, const ReplyPtr& reply);
  void deliver(const std::string& event, const nlohmann::json& payload);

  std::string window_label_;
  std::map<std::string, Grant> grants_;
  std::string secret_;
  CommandHandler commands_;
  std::map<std::string, ShellCommand> shell_commands_;
  struct Listener {
    std::uint32_t id;
    std::uint32_t handler;
  };
  std::map<std::string, std::vector<Listener>> listeners_;  // main thread only
  std::uint32_t next_listener_id_ = 1;
  WebKitWebView* view_ = nullptr;
  ScriptRunner run_script_;
};

}  // namespace pm::shell
