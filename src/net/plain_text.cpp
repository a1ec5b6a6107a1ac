#include "net/plain_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace pm::net {

bool is_loopback_host(std::string_view host) {
  std::string lower(host);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, lower.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, lower.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

Result<void> check_plain_text(bool encrypted, std::string_view host) {
  if (!encrypted && !is_loopback_host(host)) return fail(PLAIN_TEXT_REFUSED);
  return {};
}

}  // namespace pm::net
