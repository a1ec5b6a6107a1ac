// One HTTP request on a curl easy handle: the options, the answer's body and
// the error texts, shared by the blocking client and the multi client.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "net/http_client.h"

namespace pm::net {

// curl's process-wide set-up, once, before the first handle.
void curl_init_once();

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// The address as libcurl reads it for a transfer; an error text of curl's
// when it cannot.
std::expected<CurlUrl, std::string> parse_url(std::string_view url);
// The plain-text rule (check_plain_text) for an address curl has read;
// whether the address is an encrypted one.
Result<bool> check_url(CURLU* url);

class CurlTransfer {
 public:
  // A handle set up for the request; the transfer owns the request's texts.
  static Result<std::unique_ptr<CurlTransfer>> make(HttpRequest request, std::chrono::milliseconds timeout);
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;
  ~CurlTransfer();

  [[nodiscard]] CURL* easy() const { return easy_; }
  // The answer, or the transport error for the transfer's result code.
  Result<HttpResponse> finish(CURLcode code);

 private:
  CurlTransfer() = default;
  bool add_header(const std::string& line);

  HttpRequest request_;
  CurlUrl url_;  // what the transfer goes to, as the rule judged it
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
  HttpResponse response_;
};

}  // namespace pm::net
