// A small blocking HTTP client on libcurl. Each request has a limit on its
// whole run, from connecting until the answer's body has been read.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace pm::net {

struct HttpResponse {
  long status = 0;
  std::string body;

  [[nodiscard]] bool success() const { return status >= 200 && status <= 299; }
};

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

// The standard reason phrase of a status ("Bad Gateway"); empty when unknown.
std::string_view reason_phrase(long status);
// "502 Bad Gateway", or the number alone when no phrase is known.
std::string status_text(long status);

// Whether a request may go to the address: an unencrypted one only to this
// machine (check_plain_text). Every request the clients here send is judged
// so before anything leaves.
Result<void> check_request_address(std::string_view url);

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Sends the request and reads the whole answer. Any status counts as an
  // answer; transport failures and the time limit are errors.
  [[nodiscard]] Result<HttpResponse> send(const HttpRequest& request) const;

  [[nodiscard]] Result<HttpResponse> post_json(std::string url, std::string json_body,
                                               std::vector<std::string> headers = {}) const;
  [[nodiscard]] Result<HttpResponse> put(std::string url, std::string_view content_type,
                                         std::string bytes,
                                         std::vector<std::string> headers = {}) const;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace pm::net
