// HMAC-SHA256 computed straight from OpenSSL, apart from the host's signer,
// so tests check signatures independently.
#pragma once

#include <openssl/hmac.h>

#include <string>
#include <vector>

#include <fmt/core.h>

namespace pm::testing {

inline std::string reference_hmac(const std::vector<unsigned char>& key, const std::string& text) {
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &len);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", mac[i]);
  return hex;
}

}  // namespace pm::testing
