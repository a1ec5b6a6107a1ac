// Every request the host makes carries a credential (the exam token, the
// sign-in token, signed records and reports), so an unencrypted one may only
// stay on this machine. The one rule for the socket.io channel and for every
// HTTP request.
#pragma once

#include <string_view>

#include "core/error.h"

namespace pm::net {

inline constexpr const char* PLAIN_TEXT_REFUSED = "the exam token is sent only over an encrypted connection";

// localhost, an IPv4 address in 127.0.0.0/8, or ::1 (also IPv4-mapped).
bool is_loopback_host(std::string_view host);

// Fails with PLAIN_TEXT_REFUSED for an unencrypted connection to any host
// but a loopback one.
Result<void> check_plain_text(bool encrypted, std::string_view host);

}  // namespace pm::net
