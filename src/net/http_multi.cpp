#include "net/http_multi.h"

#include <curl/curl.h>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "net/curl_transfer.h"

namespace pm::net {

namespace asio = boost::asio;

// Everything below runs on the strand: curl's multi handle is not shared
// between threads, and its callbacks come from inside the multi calls.
struct MultiClient::State : std::enable_shared_from_this<MultiClient::State> {
  struct Socket {
    Socket(asio::io_context& io, std::uint64_t id) : descriptor(io), id(id) {}
    asio::posix::stream_descriptor descriptor;  // curl's socket, never closed here
    std::uint64_t id;
    int wanted = CURL_POLL_NONE;
    bool reading = false;
    bool writing = false;
  };
  struct Transfer {
    std::unique_ptr<CurlTransfer> curl;
    Done done;
  };

  explicit State(Executor executor)
      : io(executor.context()), strand(asio::make_strand(executor)), timer(executor.context()) {}

  asio::io_context& io;
  asio::strand<Executor> strand;
  asio::steady_timer timer;
  CURLM* multi = nullptr;
  std::unordered_map<curl_socket_t, std::unique_ptr<Socket>> sockets;
  std::unordered_map<CURL*, Transfer> transfers;
  std::optional<std::string> closed;
  std::uint64_t next_socket_id = 0;

  void act(curl_socket_t fd, int flags) {
    if (multi == nullptr) return;
    int running = 0;
    curl_multi_socket_action(multi, fd, flags, &running);
    finish_done();
  }

  void finish_done() {
    std::vector<std::pair<Done, Result<HttpResponse>>> ended;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi, easy);
      auto found = transfers.find(easy);
      if (found == transfers.end()) continue;
      ended.emplace_back(std::move(found->second.done), found->second.curl->finish(code));
      transfers.erase(found);
    }
    for (auto& [done, answer] : ended) done(std::move(answer));
  }

  void arm(curl_socket_t fd, Socket& socket) {
    auto self = shared_from_this();
    if ((socket.wanted & CURL_POLL_IN) != 0 && !socket.reading) {
      socket.reading = true;
      socket.descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                   asio::bind_executor(strand, [self, fd, id = socket.id](boost::system::error_code ec) {
                                     self->ready(fd, id, ec, CURL_CSELECT_IN);
                                   }));
    }
    if ((socket.wanted & CURL_POLL_OUT) != 0 && !socket.writing) {
      socket.writing = true;
      socket.descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                   asio::bind_executor(strand, [self, fd, id = socket.id](boost::system::error_code ec) {
                                     self->ready(fd, id, ec, CURL_CSELECT_OUT);
                                   }));
    }
  }

  void ready(curl_socket_t fd, std::uint64_t id, boost::system::error_code ec, int flag) {
    auto found = sockets.find(fd);
    if (found == sockets.end() || found->second->id != id) return;
    (flag == CURL_CSELECT_IN ? found->second->reading : found->second->writing) = false;
    if (ec == asio::error::operation_aborted) return;
    act(fd, ec ? CURL_CSELECT_ERR : flag);
    found = sockets.find(fd);
    if (found != sockets.end() && found->second->id == id) arm(fd, *found->second);
  }

  void watch(curl_socket_t fd, int what) {
    auto found = sockets.find(fd);
    if (what == CURL_POLL_REMOVE) {
      if (found == sockets.end()) return;
      found->second->descriptor.cancel();
      found->second->descriptor.release();
      sockets.erase(found);
      return;
    }
    if (found == sockets.end()) {
      auto socket = std::make_unique<Socket>(io, next_socket_id++);
      boost::system::error_code ec;
      socket->descriptor.assign(fd, ec);
      // Not watched, the transfer ends at its time limit.
      if (ec) return;
      found = sockets.emplace(fd, std::move(socket)).first;
    }
    found->second->wanted = what;
    arm(fd, *found->second);
  }

  void schedule(long timeout_ms) {
    if (timeout_ms < 0) {
      timer.cancel();
      return;
    }
    timer.expires_after(std::chrono::milliseconds(timeout_ms));
    timer.async_wait(asio::bind_executor(strand, [self = shared_from_this()](boost::system::error_code ec) {
      if (!ec) self->act(CURL_SOCKET_TIMEOUT, 0);
    }));
  }

  void close(std::string reason) {
    if (closed) return;
    closed = std::move(reason);
    std::vector<Done> ended;
    for (auto& [easy, transfer] : transfers) {
      curl_multi_remove_handle(multi, easy);
      ended.push_back(std::move(transfer.done));
    }
    transfers.clear();
    // Gives curl's sockets back (their waits end aborted) and stops the timer.
    curl_multi_cleanup(multi);
    multi = nullptr;
    timer.cancel();
    for (auto& done : ended) done(fail(*closed));
  }

  ~State() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    for (auto& [fd, socket] : sockets) socket->descriptor.release();
  }
};

namespace {

int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
  static_cast<MultiClient::State*>(user)->watch(fd, what);
  return 0;
}

int on_timer(CURLM*, long timeout_ms, void* user) {
  static_cast<MultiClient::State*>(user)->schedule(timeout_ms);
  return 0;
}

}  // namespace

std::shared_ptr<MultiClient> MultiClient::create(Executor executor) {
  auto state = std::make_shared<State>(executor);
  curl_init_once();
  state->multi = curl_multi_init();
  if (state->multi != nullptr) {
    curl_multi_setopt(state->multi, CURLMOPT_SOCKETFUNCTION, &on_socket);
    curl_multi_setopt(state->multi, CURLMOPT_SOCKETDATA, state.get());
    curl_multi_setopt(state->multi, CURLMOPT_TIMERFUNCTION, &on_timer);
    curl_multi_setopt(state->multi, CURLMOPT_TIMERDATA, state.get());
  } else {
    state->closed = "cannot create an HTTP client";
  }
  return std::shared_ptr<MultiClient>(new MultiClient(std::move(state)));
}

MultiClient::~MultiClient() { close("HTTP client closed"); }

void MultiClient::start(HttpRequest request, std::chrono::milliseconds timeout, Done done) {
  asio::post(state_->strand, [state = state_, request = std::move(request), timeout, done = std::move(done)]() mutable {
    if (state->closed) return done(fail(*state->closed));
    auto transfer = CurlTransfer::make(std::move(request), timeout);
    if (!transfer) return done(std::unexpected(std::move(transfer.error())));
    CURL* easy = (*transfer)->easy();
    // Each request has its own connection, as a new client per call would.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    state->transfers.emplace(easy, State::Transfer{std::move(*transfer), std::move(done)});
    if (curl_multi_add_handle(state->multi, easy) != CURLM_OK) {
      auto failed = std::move(state->transfers.at(easy).done);
      state->transfers.erase(easy);
      failed(fail("cannot create an HTTP client"));
    }
  });
}

void MultiClient::close(std::string reason) {
  asio::post(state_->strand, [state = state_, reason = std::move(reason)]() mutable { state->close(std::move(reason)); });
}

Result<HttpResponse> send_now(HttpRequest request, std::chrono::milliseconds timeout) {
  asio::io_context io;
  auto client = MultiClient::create(io.get_executor());
  std::optional<Result<HttpResponse>> answer;
  client->start(std::move(request), timeout, [&](Result<HttpResponse> got) {
    answer = std::move(got);
    client->close("HTTP client closed");
  });
  io.run();
  if (!answer) return fail("HTTP client closed");
  return std::move(*answer);
}

}  // namespace pm::net
