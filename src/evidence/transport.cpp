#include "evidence/transport.h"

#include "net/http_multi.h"

namespace pm::evidence {
namespace {

// The transport's texts name the request's address; a ticket's address may
// carry its own credentials, so it stays out of logs and last errors.
Error without_url(const Error& error, const std::string& url) {
  const std::string needle = " to " + url;
  std::string text = error.display();
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.erase(at, needle.size());
  }
  constexpr std::string_view hidden = "(address)";
  if (!url.empty()) {
    for (auto at = text.find(url); at != std::string::npos; at = text.find(url, at + hidden.size())) {
      text.replace(at, url.size(), hidden);
    }
  }
  return Error(std::move(text));
}

}  // namespace

Task<Result<net::HttpResponse>> send_without_url(net::HttpRequest request, std::chrono::milliseconds timeout,
                                                 const UploadRuntime::Handle& runtime) {
  const std::string url = request.url;
  auto response = co_await runtime.send(std::move(request), timeout);
  if (!response) co_return std::unexpected(without_url(response.error(), url));
  co_return response;
}

Result<net::HttpResponse> send_now_without_url(net::HttpRequest request, std::chrono::milliseconds timeout) {
  const std::string url = request.url;
  auto response = net::send_now(std::move(request), timeout);
  if (!response) return std::unexpected(without_url(response.error(), url));
  return response;
}

std::string graphql_url(const RecorderConfig& config) {
  std::string_view origin = config.api_origin;
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + config.graphql_path;
}

}  // namespace pm::evidence
