#include "net/ws_address.h"

#include <algorithm>
#include <charconv>

#include "core/debug_quote.h"
#include "net/plain_text.h"

namespace pm::net {

namespace {

// Control bytes and spaces would end or split the upgrade request's lines.
bool has_unsafe_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x21 || byte == 0x7F;
  });
}

Result<WsAddress> parse(std::string_view origin) {
  if (has_unsafe_byte(origin)) return fail("space or control character in the address");
  WsAddress a;
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return fail("no scheme");
  const std::string_view scheme = origin.substr(0, scheme_end);
  if (scheme == "http" || scheme == "ws") {
    a.port = 80;
  } else if (scheme == "https" || scheme == "wss") {
    a.secure = true;
    a.port = 443;
  } else {
    return failf("unsupported scheme {}", debug_quote(scheme));
  }
  std::string_view rest = origin.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  const std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return fail("credentials in the address");

  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address");
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return fail("junk after the IPv6 address");
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return fail("no host");
  const bool default_port = port.empty();
  if (!default_port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      return failf("invalid port {}", debug_quote(port));
    }
    a.port = static_cast<std::uint16_t>(value);
  }
  if (auto allowed = check_plain_text(a.secure, host); !allowed) return std::unexpected(std::move(allowed.error()));
  a.host = std::string(host);
  a.host_header = std::string(authority);

  std::string_view path = tail.substr(0, tail.find('?'));
  const auto q = tail.find('?');
  const std::string_view query = q == std::string_view::npos ? std::string_view() : tail.substr(q + 1);
  if (path.empty() || path == "/") path = DEFAULT_ENGINE_PATH;
  a.target = std::string(path) + "?";
  if (!query.empty()) a.target += std::string(query) + "&";
  a.target += "EIO=4&transport=websocket";
  return a;
}

}  // namespace

Result<WsAddress> engine_address(std::string_view origin) {
  return with_context(parse(origin), fmt::format("invalid server address {}", debug_quote(origin)));
}

}  // namespace pm::net
