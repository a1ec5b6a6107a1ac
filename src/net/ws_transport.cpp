#include "net/ws_transport.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace pm::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Plain = websocket::stream<beast::tcp_stream>;
using Tls = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

Error net_error(std::string_view what, const beast::error_code& ec) {
  return Error(fmt::format("{}: {}", what, ec.message()));
}

template <class Stream>
class BeastTransport : public WsTransport, public std::enable_shared_from_this<BeastTransport<Stream>> {
 public:
  template <class... Layers>
  BeastTransport(asio::io_context& io, WsAddress address, std::size_t max_message_bytes, Layers&... layers)
      : address_(std::move(address)), resolver_(io), ws_(io, layers...) {
    ws_.read_message_max(max_message_bytes);
  }

  void async_open(std::chrono::milliseconds limit, Done done) override {
    limit_ = limit;
    auto self = this->shared_from_this();
    resolver_.async_resolve(
        address_.host, std::to_string(address_.port),
        [self, done = std::move(done)](beast::error_code ec, tcp::resolver::results_type found) mutable {
          if (ec) return done(std::unexpected(net_error(self->where("resolving"), ec)));
          self->connect(std::move(found), std::move(done));
        });
  }

  void async_read(Received done) override {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self, done = std::move(done)](beast::error_code ec, std::size_t) {
      if (ec) return done(std::unexpected(net_error("reading from the server", ec)));
      WsFrame frame{beast::buffers_to_string(self->buffer_.data()), self->ws_.got_binary()};
      self->buffer_.consume(self->buffer_.size());
      done(std::move(frame));
    });
  }

  void async_write(std::string data, bool binary, Done done) override {
    auto self = this->shared_from_this();
    auto owned = std::make_shared<std::string>(std::move(data));
    ws_.binary(binary);
    ws_.async_write(asio::buffer(*owned), [self, owned, done = std::move(done)](beast::error_code ec, std::size_t) {
      if (ec) return done(std::unexpected(net_error("writing to the server", ec)));
      done({});
    });
  }

  void async_close(Done done) override {
    auto self = this->shared_from_this();
    ws_.async_close(websocket::close_code::normal, [self, done = std::move(done)](beast::error_code ec) {
      if (ec) return done(std::unexpected(net_error("closing the connection", ec)));
      done({});
    });
  }

  void abort() override {
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  std::string where(std::string_view what) const {
    return fmt::format("{} {}:{}", what, address_.host, address_.port);
  }

  void connect(tcp::resolver::results_type found, Done done) {
    auto self = this->shared_from_this();
    beast::get_lowest_layer(ws_).expires_after(limit_);
    beast::get_lowest_layer(ws_).async_connect(
        found, [self, done = std::move(done)](beast::error_code ec, tcp::endpoint) mutable {
          if (ec) return done(std::unexpected(net_error(self->where("connecting to"), ec)));
          self->secure(std::move(done));
        });
  }

  void secure(Done done) {
    if constexpr (std::is_same_v<Stream, Tls>) {
      SSL* ssl = ws_.next_layer().native_handle();
      if (SSL_set_tlsext_host_name(ssl, address_.host.c_str()) != 1 ||
          SSL_set1_host(ssl, address_.host.c_str()) != 1) {
        return done(std::unexpected(Error(where("setting up TLS for"))));
      }
      ws_.next_layer().set_verify_mode(asio::ssl::verify_peer);
      auto self = this->shared_from_this();
      ws_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                       [self, done = std::move(done)](beast::error_code ec) mutable {
                                         if (ec) return done(std::unexpected(net_error("TLS handshake", ec)));
                                         self->upgrade(std::move(done));
                                       });
    } else {
      upgrade(std::move(done));
    }
  }

  void upgrade(Done done) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout{limit_, websocket::stream_base::none(), false});
    auto self = this->shared_from_this();
    ws_.async_handshake(address_.host_header, address_.target, [self, done = std::move(done)](beast::error_code ec) {
      if (ec) return done(std::unexpected(net_error("WebSocket upgrade", ec)));
      done({});
    });
  }

  WsAddress address_;
  tcp::resolver resolver_;
  Stream ws_;
  beast::flat_buffer buffer_;
  std::chrono::milliseconds limit_{0};
};

// One verifying TLS context for the process, never destroyed.
asio::ssl::context& tls_context() {
  static auto* ctx = [] {
    auto* c = new asio::ssl::context(asio::ssl::context::tls_client);
    c->set_default_verify_paths();
    c->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                   asio::ssl::context::no_tlsv1_1);
    return c;
  }();
  return *ctx;
}

}  // namespace

std::shared_ptr<WsTransport> make_ws_transport(asio::io_context& io, WsAddress address,
                                               std::size_t max_message_bytes) {
  if (address.secure) return std::make_shared<BeastTransport<Tls>>(io, std::move(address), max_message_bytes, tls_context());
  return std::make_shared<BeastTransport<Plain>>(io, std::move(address), max_message_bytes);
}

}  // namespace pm::net
