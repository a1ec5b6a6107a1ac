// One HTTP request on a curl easy handle: the options, the answer's body and
// the error texts, shared by the blocking client and the multi client.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/error.h"
#include "net/http_client.h"

namespace pm::net {

// curl's process-wide set-up, once, before the first handle.
void curl_init_once();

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
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
  HttpResponse response_;
};

}  // namespace pm::net
