#include "net/http_client.h"

#include <curl/curl.h>

#include "core/debug_quote.h"
#include "net/curl_transfer.h"
#include "net/plain_text.h"

#include <memory>
#include <mutex>

#include <fmt/core.h>

namespace pm::net {
namespace {

size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The descriptions of the IANA HTTP Status Code Registry, every assigned code.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 306: return "(Unused)";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "(Unused)";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended (OBSOLETED)";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  const auto phrase = reason_phrase(status);
  if (phrase.empty()) return fmt::format("{}", status);
  return fmt::format("{} {}", status, phrase);
}

std::expected<CurlUrl, std::string> parse_url(std::string_view url) {
  curl_init_once();
  CurlUrl parsed(curl_url());
  if (!parsed) return std::unexpected(std::string("out of memory"));
  // The flags a transfer given the address as text would read it with.
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(),
                                    CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
  return parsed;
}

Result<bool> check_url(CURLU* url) {
  const auto part = [url](CURLUPart which) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(url, which, &text, 0) == CURLUE_OK && text != nullptr) out = text;
    curl_free(text);
    return out;
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  std::string host = part(CURLUPART_HOST);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const bool encrypted = scheme == "https" || scheme == "wss";
  if (auto allowed = check_plain_text(encrypted, host); !allowed) return std::unexpected(std::move(allowed.error()));
  return encrypted;
}

Result<void> check_request_address(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return failf("invalid address {}: {}", debug_quote(url), parsed.error());
  auto allowed = check_url(parsed->get());
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  return {};
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  auto transfer = CurlTransfer::make(request, timeout_);
  if (!transfer) return std::unexpected(std::move(transfer.error()));
  return (*transfer)->finish(curl_easy_perform((*transfer)->easy()));
}

Result<std::unique_ptr<CurlTransfer>> CurlTransfer::make(HttpRequest request, std::chrono::milliseconds timeout) {
  curl_init_once();
  std::unique_ptr<CurlTransfer> t(new CurlTransfer());
  t->request_ = std::move(request);
  auto url = parse_url(t->request_.url);
  if (!url) return failf("error sending request to {}: {}", t->request_.url, url.error());
  auto encrypted = check_url(url->get());
  if (!encrypted) return std::unexpected(std::move(encrypted.error()));
  t->url_ = std::move(*url);
  t->easy_ = curl_easy_init();
  if (t->easy_ == nullptr) return fail("cannot create an HTTP client");
  for (const auto& line : t->request_.headers) {
    if (!t->add_header(line)) return fail("cannot create an HTTP client");
  }
  // curl would otherwise add "Expect: 100-continue" to larger bodies.
  if (!t->add_header("Expect:")) return fail("cannot create an HTTP client");

  CURL* h = t->easy_;
  const HttpRequest& r = t->request_;
  // The address the rule judged, not the text read again.
  curl_easy_setopt(h, CURLOPT_CURLU, t->url_.get());
  // A proxy from the environment would carry a plain request off the machine.
  if (!*encrypted) curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errbuf_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t->response_.body);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers_);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PRIVATE, t.get());
  if (r.method == "POST" || r.method == "PUT") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  if (r.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  return t;
}

CurlTransfer::~CurlTransfer() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
}

bool CurlTransfer::add_header(const std::string& line) {
  curl_slist* next = curl_slist_append(headers_, line.c_str());
  if (next == nullptr) return false;
  headers_ = next;
  return true;
}

Result<HttpResponse> CurlTransfer::finish(CURLcode rc) {
  if (rc != CURLE_OK) {
    const char* why = errbuf_[0] != '\0' ? errbuf_ : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      return failf("request to {} timed out: {}", request_.url, why);
    }
    return failf("error sending request to {}: {}", request_.url, why);
  }
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &response_.status);
  return std::move(response_);
}

Result<HttpResponse> HttpClient::post_json(std::string url, std::string json_body,
                                           std::vector<std::string> headers) const {
  headers.push_back("Content-Type: application/json");
  return send(HttpRequest{"POST", std::move(url), std::move(headers), std::move(json_body)});
}

Result<HttpResponse> HttpClient::put(std::string url, std::string_view content_type,
                                     std::string bytes, std::vector<std::string> headers) const {
  headers.push_back(fmt::format("Content-Type: {}", content_type));
  return send(HttpRequest{"PUT", std::move(url), std::move(headers), std::move(bytes)});
}

}  // namespace pm::net
