#include "net/socketio_client.h"

#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/debug_quote.h"
#include "core/log.h"
#include "core/panic.h"
#include "core/log_targets.h"
#include "net/socketio_packet.h"
#include "net/ws_address.h"
#include "net/ws_transport.h"

namespace pm::net::socketio {

namespace asio = boost::asio;

namespace {

constexpr const char* NOT_JOINED = "not connected: the server has not accepted the namespace join";
constexpr const char* OWN_THREAD = "called from the socket.io client's own thread";

struct Outgoing {
  std::string data;
  bool binary = false;
  WsTransport::Done done;  // may be empty
};

}  // namespace

// Everything below runs on the io thread, except the public entry points,
// which post onto it.
struct Client::Impl {
  Impl(Options o, WsAddress a) : options(std::move(o)), address(std::move(a)) {}

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  Options options;
  WsAddress address;

  std::shared_ptr<WsTransport> transport;
  asio::steady_timer watchdog{io};  // open packet, then the server's pings
  asio::steady_timer retry{io};
  bool opened = false;      // the engine's open packet arrived on this transport
  bool joined = false;      // the namespace accepted the join on this transport
  bool started = false;     // connect() was called: failures and losses retry
  bool closing = false;     // disconnect() was called
  unsigned attempts = 0;    // failed attempts since the last accepted join
  std::chrono::milliseconds ping_window{0};
  std::optional<std::promise<Result<void>>> first;
  // The disconnect() callers waiting for the close under way: the stream
  // takes one closing handshake only.
  std::vector<std::shared_ptr<std::promise<Result<void>>>> closers;

  std::deque<Outgoing> queue;
  bool writing = false;

  std::optional<Packet> binary_packet;  // waiting for its attachments
  std::vector<std::string> attachments;

  [[nodiscard]] bool on_io_thread() { return io.get_executor().running_in_this_thread(); }

  void start_attempt() {
    opened = false;
    joined = false;
    binary_packet.reset();
    attachments.clear();
    auto t = make_ws_transport(io, address, options.timing.max_message_bytes);
    transport = t;
    arm_watchdog(options.timing.open_limit, "the server did not open the session in time");
    t->async_open(options.timing.open_limit, [this, t](Result<void> r) {
      if (t != transport) return;
      if (!r) return lost(std::move(r.error()));
      read_next(t);
    });
  }

  void arm_watchdog(std::chrono::milliseconds after, std::string why) {
    watchdog.expires_after(after);
    auto t = transport;
    watchdog.async_wait([this, t, why = std::move(why)](const boost::system::error_code& ec) {
      if (ec || t != transport) return;
      lost(Error(why));
    });
  }

  void read_next(const std::shared_ptr<WsTransport>& t) {
    t->async_read([this, t](Result<WsFrame> frame) {
      if (t != transport) return;
      if (!frame) return lost(std::move(frame.error()));
      if (auto r = on_frame(std::move(*frame)); !r) return lost(std::move(r.error()));
      if (t == transport) read_next(t);
    });
  }

  Result<void> on_frame(WsFrame frame) {
    if (frame.binary) return on_attachment(std::move(frame.data));
    if (frame.data.empty()) return fail("empty frame from the server");
    const std::string_view body = std::string_view(frame.data).substr(1);
    switch (static_cast<EngineType>(frame.data.front())) {
      case EngineType::Open:
        return on_open(body);
      case EngineType::Ping:
        if (!opened) return fail("ping before the open packet");
        arm_watchdog(ping_window, "the server stopped pinging");
        write({std::string(1, static_cast<char>(EngineType::Pong)), false, {}});
        return {};
      case EngineType::Close:
        return fail("the server closed the session");
      case EngineType::Message: {
        if (!opened) return fail("message before the open packet");
        auto packet = decode(body);
        if (!packet) return std::unexpected(std::move(packet.error()).context("malformed packet from the server"));
        return on_packet(std::move(*packet));
      }
      case EngineType::Pong:
      case EngineType::Upgrade:
      case EngineType::Noop:
        return {};
    }
    return failf("unknown engine packet type {}", frame.data.front());
  }

  Result<void> on_open(std::string_view body) {
    if (opened) return fail("second open packet");
    auto info = decode_open(body);
    if (!info) return std::unexpected(std::move(info.error()));
    opened = true;
    ping_window = std::chrono::milliseconds(info->ping_interval_ms + info->ping_timeout_ms);
    arm_watchdog(ping_window, "the server stopped pinging");
    Packet join{PacketType::Connect, options.nsp};
    if (!options.auth.is_null()) join.data = options.auth;
    write({encode(join), false, {}});
    if (first) {
      first->set_value({});
      first.reset();
    }
    return {};
  }

  Result<void> on_packet(Packet packet) {
    if (packet.nsp != options.nsp) return {};
    switch (packet.type) {
      case PacketType::Connect:
        joined = true;
        attempts = 0;
        deliver(CONNECT, {{packet.data.value_or(nullptr)}, false});
        return {};
      case PacketType::ConnectError:
        // The engine connection stays open after a refused join, and nothing
        // would ask again: drop it, so the join is retried with the back-off.
        deliver(CONNECT_ERROR, {{packet.data.value_or(nullptr)}, false});
        return fail("the server refused the namespace join");
      case PacketType::Disconnect:
        return fail("the server disconnected the namespace");
      case PacketType::Event:
        return on_event(packet, false);
      case PacketType::BinaryEvent:
      case PacketType::BinaryAck:
        if (packet.attachments == 0) return packet.type == PacketType::BinaryEvent ? on_event(packet, true) : Result<void>();
        binary_packet = std::move(packet);
        attachments.clear();
        return {};
      case PacketType::Ack:
        return {};
    }
    return {};
  }

  Result<void> on_attachment(std::string data) {
    if (!binary_packet) return fail("binary frame without a binary packet");
    attachments.push_back(std::move(data));
    if (attachments.size() < binary_packet->attachments) return {};
    Packet packet = std::move(*binary_packet);
    binary_packet.reset();
    attachments.clear();
    return packet.type == PacketType::BinaryEvent ? on_event(packet, true) : Result<void>();
  }

  Result<void> on_event(const Packet& packet, bool binary) {
    if (!packet.data || !packet.data->is_array() || packet.data->empty() || !(*packet.data)[0].is_string()) {
      return fail("event packet without an event name");
    }
    const auto& items = *packet.data;
    EventData data{std::vector<nlohmann::json>(items.begin() + 1, items.end()), binary};
    deliver(items[0].get_ref<const std::string&>(), data);
    return {};
  }

  // A handler that throws is reported like a panic; the client goes on
  // serving, since everything waiting on it needs this thread.
  void deliver(std::string_view event, const EventData& data) {
    const auto it = options.handlers.find(event);
    if (it == options.handlers.end() || !it->second) return;
    try {
      it->second(data);
    } catch (...) {
      const std::string why = absorb_as_panic(std::current_exception());
      PM_ERROR(pm::targets::SOCKETIO, "socket.io: the handler of {} failed: {}", debug_quote(event), why);
    }
  }

  void write(Outgoing out) {
    queue.push_back(std::move(out));
    pump();
  }

  void pump() {
    if (writing || queue.empty() || !transport) return;
    writing = true;
    auto t = transport;
    Outgoing& head = queue.front();
    t->async_write(head.data, head.binary, [this, t](Result<void> r) {
      if (t != transport) return;
      writing = false;
      Outgoing done = std::move(queue.front());
      queue.pop_front();
      if (done.done) done.done(r);
      if (!r) return lost(std::move(r.error()));
      pump();
    });
  }

  // The connection in use is gone: fail what waits, then reconnect if a first
  // connection was made and nobody asked to stop.
  void lost(Error why) {
    if (transport) transport->abort();
    transport.reset();
    opened = false;
    joined = false;
    writing = false;
    watchdog.cancel();
    fail_queue(why);
    if (first) {
      first->set_value(std::unexpected(why));
      first.reset();
    }
    if (closing || !started) return;
    const auto doubled = options.timing.reconnect_min * (1u << std::min(attempts, 16u));
    const auto delay = std::min(doubled, options.timing.reconnect_max);
    ++attempts;
    retry.expires_after(delay);
    retry.async_wait([this](const boost::system::error_code& ec) {
      if (ec || closing) return;
      start_attempt();
    });
  }

  void fail_queue(const Error& why) {
    auto waiting = std::move(queue);
    queue.clear();
    for (auto& out : waiting) {
      if (out.done) out.done(std::unexpected(why.context("connection lost")));
    }
  }

  void close(std::shared_ptr<std::promise<Result<void>>> done) {
    if (!closers.empty()) return closers.push_back(std::move(done));
    closing = true;
    retry.cancel();
    if (first) {
      first->set_value(fail("disconnected before the connection was made"));
      first.reset();
    }
    if (!transport) return done->set_value({});
    closers.push_back(std::move(done));
    auto t = transport;
    if (joined) write({encode(Packet{PacketType::Disconnect, options.nsp}), false, {}});
    joined = false;
    arm_watchdog(options.timing.close_limit, "closing timed out");
    // The close frame goes after the queued leave packet.
    const auto finish = [this, t] {
      t->async_close([this, t](Result<void> r) {
        if (t == transport) {
          transport->abort();
          transport.reset();
          watchdog.cancel();
        }
        for (const auto& waiting : std::exchange(closers, {})) waiting->set_value(r);
      });
    };
    if (queue.empty()) return finish();
    // The last write keeps its own callback; the close frame follows it.
    queue.back().done = [previous = std::move(queue.back().done), finish](Result<void> r) {
      if (previous) previous(std::move(r));
      finish();
    };
  }
};

Result<std::unique_ptr<Client>> Client::create(Options options) {
  auto address = engine_address(options.origin);
  if (!address) return std::unexpected(std::move(address.error()));
  if (!options.nsp.starts_with('/')) return failf("namespace {} must start with /", options.nsp);
  auto impl = std::make_unique<Impl>(std::move(options), std::move(*address));
  std::unique_ptr<Client> client(new Client(std::move(impl)));
  Impl* raw = client->impl_.get();
  auto thread = spawn("socketio", [raw] { raw->io.run(); });
  if (!thread) return std::unexpected(std::move(thread.error()).context("starting the socket.io client"));
  client->thread_ = std::move(*thread);
  return client;
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() {
  if (thread_.joinable()) {
    if (!impl_->on_io_thread()) (void)disconnect();
    impl_->work.reset();
    impl_->io.stop();
    (void)thread_.join();
  }
}

Result<void> Client::connect() {
  if (impl_->on_io_thread()) return fail(OWN_THREAD);
  std::promise<Result<void>> done;
  auto result = done.get_future();
  asio::post(impl_->io, [impl = impl_.get(), done = std::move(done)]() mutable {
    if (impl->closing) return done.set_value(fail("the client was disconnected"));
    if (impl->started) return done.set_value(fail("already connected"));
    impl->started = true;
    impl->first.emplace(std::move(done));
    impl->start_attempt();
  });
  return with_context(result.get(), "connecting to the socket.io server");
}

Result<void> Client::emit(std::string_view event, std::vector<nlohmann::json> args) {
  if (impl_->on_io_thread()) return fail(OWN_THREAD);
  nlohmann::json items = nlohmann::json::array({std::string(event)});
  for (auto& a : args) items.push_back(std::move(a));
  auto done = std::make_shared<std::promise<Result<void>>>();
  auto result = done->get_future();
  asio::post(impl_->io, [impl = impl_.get(), text = encode(Packet{PacketType::Event, impl_->options.nsp, 0, {}, std::move(items)}),
                         done] {
    if (!impl->joined) return done->set_value(fail(NOT_JOINED));
    impl->write({text, false, [done](Result<void> r) { done->set_value(std::move(r)); }});
  });
  return result.get();
}

Result<void> Client::disconnect() {
  if (impl_->on_io_thread()) return fail(OWN_THREAD);
  auto done = std::make_shared<std::promise<Result<void>>>();
  auto result = done->get_future();
  asio::post(impl_->io, [impl = impl_.get(), done] { impl->close(done); });
  return result.get();
}

}  // namespace pm::net::socketio
