// An HTTP/1.1 server on 127.0.0.1 that serves every connection on a thread
// of its own, for clients that send many requests at once: the answer comes
// from a function, may wait, or may never come (held until the client gives
// up). It counts what is in flight.
#pragma once

#include <functional>

#include "loopback_http_server.h"

namespace pm::testing {

struct Reply {
  int status = 200;
  std::string body;
  bool hold = false;                      // never answered
  std::chrono::milliseconds delay{0};    // answered after this
};

class ConcurrentHttpServer {
 public:
  using Answer = std::function<Reply(const ReceivedRequest&)>;

  // keep_requests false: what arrives is answered and counted, not kept.
  explicit ConcurrentHttpServer(Answer answer, bool keep_requests = true)
      : answer_(std::move(answer)), keep_requests_(keep_requests) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 128);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~ConcurrentHttpServer() {
    stop_ = true;
    acceptor_.join();
    while (live_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(listener_);
  }

  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<ReceivedRequest> requests() {
    std::lock_guard l(mutex_);
    return received_;
  }
  // Requests received and not answered yet.
  int in_flight() { return in_flight_.load(); }
  int max_in_flight() { return max_in_flight_.load(); }
  // Held requests whose client closed the connection.
  int abandoned() { return abandoned_.load(); }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++live_;
      std::thread([this, fd] {
        serve(fd);
        --live_;
      }).detach();
    }
  }

  void serve(int fd) {
    ReceivedRequest req;
    if (!read_http_request(fd, req)) {
      ::close(fd);
      return;
    }
    const int now = ++in_flight_;
    for (int seen = max_in_flight_.load(); now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
    }
    Reply reply;
    {
      std::lock_guard l(mutex_);
      reply = answer_(req);
      if (keep_requests_) received_.push_back(std::move(req));
    }
    if (reply.hold) {
      while (!stop_) {
        pollfd c{fd, POLLIN, 0};
        if (::poll(&c, 1, 20) > 0) {
          char b;
          if (::recv(fd, &b, 1, 0) <= 0) {
            ++abandoned_;
            break;
          }
        }
      }
      --in_flight_;
    } else {
      for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !stop_; waited += std::chrono::milliseconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Answered: the client may send its next request at once.
      --in_flight_;
      const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                              std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
      (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
  }

  Answer answer_;
  bool keep_requests_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::atomic<int> live_{0};  // connection threads still running
  std::vector<ReceivedRequest> received_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
  std::atomic<int> abandoned_{0};
};

}  // namespace pm::testing
