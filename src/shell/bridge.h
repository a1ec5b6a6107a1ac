// The command bridge between the page and the host. The page calls
// window.__PM_IPC__.invoke(command, args); the call resolves with the JSON
// reply or rejects with the host's error text. Only the top frame of the app's
// own origin can call: every message is a text that begins with a
// per-process secret only the top-frame bootstrap script knows, followed by
// the call's JSON body {cmd, args}. Replies go back as JSON text, which the
// bootstrap parses, so records keep their key order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pm::shell {

inline constexpr int MAX_MESSAGE_DEPTH = 128;
inline constexpr std::size_t MAX_MESSAGE_BYTES = 4u << 20;
inline constexpr const char* ACCESS_DENIED = "access denied: the bridge answers only the app's own page";

struct BridgeLimits {
  std::size_t max_message_bytes = MAX_MESSAGE_BYTES;
  // Refusals within one window share one counted log line.
  std::chrono::milliseconds refusal_log_window{1000};
};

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
  nlohmann::ordered_json args;  // as the page sent it; the command judges it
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

// The body of a call, after the secret: {"cmd": name, "args": any}.
struct Message {
  std::string command;
  nlohmann::ordered_json args;
};
// Parses the JSON body of a bridge message; errors are the refusal texts.
Result<Message> parse_message(std::string_view json_text, std::size_t max_bytes = MAX_MESSAGE_BYTES);

// Logs refused messages: the first at once, those that follow within the
// window as one line with their count when it ends. Main thread only.
class RefusalLog {
 public:
  explicit RefusalLog(std::chrono::milliseconds window) : window_(window) {}
  ~RefusalLog();
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  void refused();

 private:
  static int on_window_end(void* self);

  std::chrono::milliseconds window_;
  unsigned source_ = 0;  // the window's timer, 0 when no window is open
  std::uint64_t pending_ = 0;
};

class Bridge {
 public:
  Bridge(std::string window_label, std::map<std::string, Grant> grants, BridgeLimits limits = {});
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

  // Handles one message text. `origin_ok` says whether the calling page is
  // the app's own content. A message without the secret is refused before
  // its body is looked at. Exposed for tests of the routing and refusal rules.
  void handle(std::string_view message, bool origin_ok, ReplyPtr reply);
  // Refuses a message that is not even a text (no bootstrap sends one).
  void refuse(const ReplyPtr& reply);

  // Sends an event to every page listener of that name; any thread.
  void emit(std::string event, nlohmann::json payload);

  // Forgets every page listener (the page was reloaded or navigated, or its
  // web process died).
  void reset_listeners();

  // An event the page must not miss: the last one sent while no page listens
  // is kept, `unheard` is told of it, and it is handed to the next listener
  // of that name or taken by take_kept. Main thread only.
  using Unheard = std::function<void(const nlohmann::json& payload)>;
  void keep_for_next_listener(std::string event, Unheard unheard = {});
  // The kept event of that name, which is then no longer kept.
  std::optional<nlohmann::json> take_kept(const std::string& event);

  // For tests: what would be run in the page for an emit.
  using ScriptRunner = std::function<void(std::string script)>;
  void set_script_runner(ScriptRunner runner) { run_script_ = std::move(runner); }

 private:
  void listen(const Invocation& inv, const ReplyPtr& reply);
  void unlisten(const Invocation& inv, const ReplyPtr& reply);
  void deliver(const std::string& event, const nlohmann::json& payload);
  void run_listener(const std::string& event, std::uint32_t id, std::uint32_t handler,
                    const nlohmann::json& payload);
  void hand_over_kept(const std::string& event, std::uint32_t id);

  std::string window_label_;
  std::map<std::string, Grant> grants_;
  BridgeLimits limits_;
  std::string secret_;
  RefusalLog refusals_;
  CommandHandler commands_;
  std::map<std::string, ShellCommand> shell_commands_;
  struct Listener {
    std::uint32_t id;
    std::uint32_t handler;
  };
  std::map<std::string, std::vector<Listener>> listeners_;  // main thread only
  std::uint32_t next_listener_id_ = 1;
  std::map<std::string, Unheard> kept_events_;         // main thread only
  std::map<std::string, nlohmann::json> kept_;         // sent while nobody listened
  WebKitWebView* view_ = nullptr;
  ScriptRunner run_script_;
};

}  // namespace pm::shell
