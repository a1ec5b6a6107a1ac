#include "shell/bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>

#include <fmt/core.h>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/panic.h"
#include "shell/asset_scheme.h"
#include "shell/main_loop.h"

namespace pm::shell {
namespace {

using ojson = nlohmann::ordered_json;

struct TooDeep {};

std::string random_secret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) PM_PANIC("no random source for the bridge secret");
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

std::string dump(const ojson& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool secrets_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A reply that answers a WebKit script message on the main thread, as the
// JSON text of the envelope {ok, value} or {ok: false, error} that the
// bootstrap script parses (a value handed to WebKit would lose its key order).
class WebKitReply : public Reply {
 public:
  WebKitReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~WebKitReply() override {
    auto* reply = reply_;
    auto* context = context_;
    const bool answered = answered_.load();
    post_to_main([reply, context, answered] {
      if (!answered) send(reply, context, ojson{{"ok", false}, {"error", "command dropped without a reply"}});
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void resolve(ojson value) override { answer(ojson{{"ok", true}, {"value", std::move(value)}}); }
  void reject(std::string text) override { answer(ojson{{"ok", false}, {"error", std::move(text)}}); }

 private:
  static void send(WebKitScriptMessageReply* reply, JSCContext* context, const ojson& envelope) {
    const std::string text = dump(envelope);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void answer(ojson envelope) {
    if (answered_.exchange(true)) return;
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* context = static_cast<JSCContext*>(g_object_ref(context_));
    post_to_main([reply, context, envelope = std::move(envelope)] {
      send(reply, context, envelope);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// Everything the bootstrap relies on is taken before any page script runs, so
// a page script that replaces JSON, Promise methods or the handler's
// postMessage neither sees the secret nor stops a call from settling. The
// secret only ever meets the captured send function.
constexpr const char* BOOTSTRAP = R"js((() => {
  const secret = __SECRET__;
  const maxChars = __MAX_CHARS__;
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const then = uncurry(Promise.prototype.then);
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapHas = uncurry(Map.prototype.has);
  const mapDelete = uncurry(Map.prototype.delete);
  const PromiseCtor = Promise;
  const MapCtor = Map;
  const TypeErrorCtor = TypeError;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.pm;
  const post = channel && typeof channel.postMessage === 'function' ? channel.postMessage.bind(channel) : null;
  const settle = Promise.resolve.bind(Promise);
  const callbacks = new MapCtor();
  const listeners = new MapCtor();
  let nextCallback = 1;
  const rejected = (reason) => new PromiseCtor((_, reject) => reject(reason));
  function describe(e) {
    return e && typeof e.message === 'string' ? e.message : toText(e);
  }
  // JSON text of the arguments; what JSON cannot carry fails with where it is.
  function encode(args) {
    const paths = new MapCtor();
    const text = stringify(args, function (key, value) {
      const at = mapHas(paths, this) ? mapGet(paths, this) + '.' + key : 'args';
      const kind = typeof value;
      if (kind === 'function') throw new TypeErrorCtor(at + ' is a function');
      if (kind === 'symbol') throw new TypeErrorCtor(at + ' is a Symbol');
      if (value !== null && kind === 'object') mapSet(paths, value, at);
      return value;
    });
    return text === undefined ? '{}' : text;
  }
  function invoke(cmd, args) {
    if (!post) return rejected('bridge unavailable');
    let message;
    try {
      const body = '{"cmd":' + stringify(toText(cmd)) + ',"args":' + (args === undefined ? '{}' : encode(args)) + '}';
      if (body.length > maxChars) throw new TypeErrorCtor('the call is larger than ' + maxChars + ' bytes');
      message = secret + body;
    } catch (e) {
      return rejected('arguments cannot be sent to the host: ' + describe(e));
    }
    return new PromiseCtor((resolve, reject) => {
      let sent;
      try {
        sent = post(message);
      } catch (e) {
        reject(describe(e));
        return;
      }
      then(settle(sent), (text) => {
        let env;
        try {
          env = parse(text);
        } catch (e) {
          reject('bridge: malformed reply');
          return;
        }
        if (env && env.ok === true) resolve(env.value);
        else reject(env && 'error' in env ? env.error : 'bridge: malformed reply');
      }, (e) => reject(describe(e)));
    });
  }
  function transformCallback(fn, once) {
    const id = nextCallback++;
    mapSet(callbacks, id, (data) => {
      if (once) mapDelete(callbacks, id);
      return fn(data);
    });
    return id;
  }
  function unregisterCallback(id) { mapDelete(callbacks, id); }
  function registerListener(event, eventId, handlerId) {
    if (!mapHas(listeners, event)) mapSet(listeners, event, new MapCtor());
    mapSet(mapGet(listeners, event), eventId, handlerId);
  }
  function unregisterListener(event, eventId) {
    const m = mapGet(listeners, event);
    if (!m) return;
    const handlerId = mapGet(m, eventId);
    mapDelete(m, eventId);
    if (handlerId !== undefined) unregisterCallback(handlerId);
  }
  async function listen(event, fn) {
    const handlerId = transformCallback(fn, false);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, target: 'any', handler: handlerId });
    } catch (e) {
      unregisterCallback(handlerId);
      throw e;
    }
    registerListener(event, eventId, handlerId);
    return () => {
      unregisterListener(event, eventId);
      return invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  function dispatch(handlerId, event) {
    const cb = mapGet(callbacks, handlerId);
    if (cb) cb(event);
  }
  defineProperty(window, '__PM_IPC__', {
    value: freeze({ invoke, transformCallback, unregisterCallback, registerListener,
      unregisterListener, listen, __dispatch: dispatch }),
    writable: false,
    configurable: false,
  });
})();)js";

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

}  // namespace

Result<Message> parse_message(std::string_view json_text, std::size_t max_bytes) {
  if (json_text.size() > max_bytes) return failf("malformed bridge message: larger than {} bytes", max_bytes);
  ojson parsed;
  try {
    parsed = ojson::parse(json_text, [](int depth, ojson::parse_event_t, ojson&) {
      if (depth > MAX_MESSAGE_DEPTH) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return failf("malformed bridge message: nested deeper than {} levels", MAX_MESSAGE_DEPTH);
  } catch (const ojson::exception& e) {
    return failf("malformed bridge message: {}", e.what());
  }
  if (!parsed.is_object()) return fail("malformed bridge message: not an object");
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return fail("malformed bridge message: no command name");
  Message m;
  m.command = cmd->get<std::string>();
  // The argument body goes to the command as it is; the dispatcher judges it.
  auto args = parsed.find("args");
  m.args = args == parsed.end() ? ojson::object() : std::move(*args);
  return m;
}

RefusalLog::~RefusalLog() {
  if (source_ != 0) g_source_remove(source_);
}

void RefusalLog::refused() {
  if (source_ != 0) {
    ++pending_;
    return;
  }
  PM_WARN(targets::SHELL, "bridge: refused a message from outside the app's top frame");
  source_ = g_timeout_add(static_cast<guint>(window_.count()), &RefusalLog::on_window_end, this);
}

int RefusalLog::on_window_end(void* data) {
  auto* self = static_cast<RefusalLog*>(data);
  if (self->pending_ == 0) {
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  PM_WARN(targets::SHELL, "bridge: refused {} more messages from outside the app's top frame in the last {} ms",
          self->pending_, self->window_.count());
  self->pending_ = 0;
  return G_SOURCE_CONTINUE;
}

Bridge::Bridge(std::string window_label, std::map<std::string, Grant> grants, BridgeLimits limits)
    : window_label_(std::move(window_label)),
      grants_(std::move(grants)),
      limits_(limits),
      secret_(random_secret()),
      refusals_(limits.refusal_log_window) {
  add_shell_command("plugin:event|listen", [this](const Invocation& i, ReplyPtr r) { listen(i, r); });
  add_shell_command("plugin:event|unlisten",
                    [this](const Invocation& i, ReplyPtr r) { unlisten(i, r); });
  auto emit_command = [this](const Invocation& i, ReplyPtr r) {
    auto event = i.args.find("event");
    if (event == i.args.end() || !event->is_string() || !valid_event_name(event->get<std::string>())) {
      r->reject("invalid event name");
      return;
    }
    auto payload = i.args.find("payload");
    emit(event->get<std::string>(), payload == i.args.end() ? nlohmann::json() : nlohmann::json(*payload));
    r->resolve(nullptr);
  };
  add_shell_command("plugin:event|emit", emit_command);
  add_shell_command("plugin:event|emit_to", emit_command);
}

void Bridge::add_shell_command(const std::string& name, ShellCommand command) {
  shell_commands_[name] = std::move(command);
}

std::string Bridge::bootstrap_script() const {
  std::string script = BOOTSTRAP;
  const auto fill = [&script](std::string_view marker, const std::string& value) {
    script.replace(script.find(marker), marker.size(), value);
  };
  fill("__SECRET__", nlohmann::json(secret_).dump());
  fill("__MAX_CHARS__", std::to_string(limits_.max_message_bytes));
  return script;
}

void Bridge::refuse(const ReplyPtr& reply) {
  refusals_.refused();
  reply->reject(ACCESS_DENIED);
}

void Bridge::handle(std::string_view message_text, bool origin_ok, ReplyPtr reply) {
  // Who sent it is settled before the body is looked at.
  if (!origin_ok || message_text.size() < secret_.size() ||
      !secrets_equal(message_text.substr(0, secret_.size()), secret_)) {
    refuse(reply);
    return;
  }
  auto message = parse_message(message_text.substr(secret_.size()), limits_.max_message_bytes);
  if (!message) {
    reply->reject(message.error().display());
    return;
  }
  Invocation inv{std::move(message->command), std::move(message->args), window_label_};
  if (inv.command.starts_with("plugin:")) {
    auto command = shell_commands_.find(inv.command);
    if (command == shell_commands_.end()) {
      reply->reject(fmt::format("Command {} not found", inv.command));
      return;
    }
    auto grant = grants_.find(inv.command);
    const bool allowed = grant != grants_.end() && (!grant->second.local || origin_ok) &&
                         std::ranges::find(grant->second.windows, inv.window_label) !=
                             grant->second.windows.end();
    if (!allowed) {
      reply->reject(fmt::format("{} not allowed: the command is not granted to window {}",
                                inv.command, inv.window_label));
      return;
    }
    command->second(inv, reply);
    return;
  }
  if (!commands_) {
    reply->reject(fmt::format("Command {} not found", inv.command));
    return;
  }
  commands_(std::move(inv), std::move(reply));
}

void Bridge::listen(const Invocation& inv, const ReplyPtr& reply) {
  auto event = inv.args.find("event");
  auto handler = inv.args.find("handler");
  if (event == inv.args.end() || !event->is_string() || !valid_event_name(event->get<std::string>())) {
    reply->reject("invalid event name");
    return;
  }
  if (handler == inv.args.end() || !handler->is_number_unsigned() ||
      handler->get<std::uint64_t>() > UINT32_MAX) {
    reply->reject("invalid event handler id");
    return;
  }
  const std::uint32_t id = next_listener_id_++;
  const std::string name = event->get<std::string>();
  listeners_[name].push_back({id, handler->get<std::uint32_t>()});
  reply->resolve(id);
  // After the reply, so the page knows the subscription when the event comes.
  if (kept_.contains(name)) post_to_main([this, name, id] { hand_over_kept(name, id); });
}

void Bridge::hand_over_kept(const std::string& event, std::uint32_t id) {
  auto listeners = listeners_.find(event);
  if (!kept_.contains(event) || listeners == listeners_.end()) return;
  const auto listener = std::ranges::find(listeners->second, id, &Listener::id);
  // Gone again before it heard anything: the next one gets it.
  if (listener == listeners->second.end()) return;
  run_listener(event, listener->id, listener->handler, *take_kept(event));
}

void Bridge::unlisten(const Invocation& inv, const ReplyPtr& reply) {
  auto event = inv.args.find("event");
  auto id = inv.args.find("eventId");
  if (event == inv.args.end() || !event->is_string() || id == inv.args.end() ||
      !id->is_number_unsigned()) {
    reply->reject("invalid unlisten arguments");
    return;
  }
  if (auto it = listeners_.find(event->get<std::string>()); it != listeners_.end()) {
    std::erase_if(it->second, [&](const Listener& l) { return l.id == id->get<std::uint64_t>(); });
  }
  reply->resolve(nullptr);
}

void Bridge::emit(std::string event, nlohmann::json payload) {
  post_to_main([this, event = std::move(event), payload = std::move(payload)] {
    deliver(event, payload);
  });
}

void Bridge::deliver(const std::string& event, const nlohmann::json& payload) {
  auto it = listeners_.find(event);
  const bool heard = it != listeners_.end() && !it->second.empty();
  if (auto kept = kept_events_.find(event); kept != kept_events_.end()) {
    if (heard) {
      kept_.erase(event);
    } else {
      PM_INFO(targets::SHELL, "bridge: no page listens to {}; kept for the next one", event);
      kept_[event] = payload;
      if (kept->second) kept->second(payload);
    }
  }
  if (!heard) return;
  for (const auto& l : it->second) run_listener(event, l.id, l.handler, payload);
}

void Bridge::run_listener(const std::string& event, std::uint32_t id, std::uint32_t handler,
                          const nlohmann::json& payload) {
  const nlohmann::json record = {{"event", event}, {"id", id}, {"payload", payload}};
  const std::string script =
      fmt::format("window.__PM_IPC__&&window.__PM_IPC__.__dispatch({},{});", handler,
                  record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (run_script_) {
    run_script_(script);
  } else if (view_ != nullptr) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void Bridge::reset_listeners() { listeners_.clear(); }

void Bridge::keep_for_next_listener(std::string event, Unheard unheard) {
  kept_events_[std::move(event)] = std::move(unheard);
}

std::optional<nlohmann::json> Bridge::take_kept(const std::string& event) {
  auto kept = kept_.find(event);
  if (kept == kept_.end()) return std::nullopt;
  nlohmann::json payload = std::move(kept->second);
  kept_.erase(kept);
  PM_INFO(targets::SHELL, "bridge: handed the kept {} to the page", event);
  return payload;
}

namespace {

// What the bridge knows of the page it serves: whether the document now
// shown (committed, not merely requested) is the app's own.
struct AttachState {
  Bridge* bridge;
  bool app_document = false;
};

bool is_app_uri(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(std::string(APP_ORIGIN) + "/");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<AttachState*>(data)->app_document = is_app_uri(webkit_web_view_get_uri(view));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  run_guarded([&] {
    auto* state = static_cast<AttachState*>(data);
    auto answer = std::make_shared<WebKitReply>(reply, jsc_value_get_context(value));
    // The bootstrap only sends texts; anything else is refused unread.
    if (!jsc_value_is_string(value)) {
      state->bridge->refuse(answer);
      return;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The committed document, not the view's URI, which already names a
    // navigation that is only requested (and may be refused).
    state->bridge->handle(std::string_view(text == nullptr ? "" : text, text == nullptr ? 0 : size),
                          state->app_document, answer);
    g_bytes_unref(bytes);
  });
  return TRUE;
}

}  // namespace

void Bridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
  view_ = view;
  const std::string script = bootstrap_script();
  // The script holds the secret: only the app's own documents get it.
  const std::string app_pages = std::string(APP_ORIGIN) + "/*";
  const char* allow[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allow, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "pm", nullptr);
  // Lives as long as the bridge, which lives as long as the process.
  auto* state = new AttachState{this};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(manager, "script-message-with-reply-received::pm", G_CALLBACK(on_message), state);
}

}  // namespace pm::shell
