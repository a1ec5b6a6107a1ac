#include "core/signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fmt/core.h>

#include "core/canonical_json.h"
#include "core/panic.h"

namespace pm {
namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte as the character of the same code point, in single quotes with
// the escapes of a debug-printed character ('g', '\n', '\'', '\u{7f}').
std::string quoted_char(unsigned char c) {
  std::string inner;
  switch (c) {
    case '\0': inner = "\\0"; break;
    case '\t': inner = "\\t"; break;
    case '\n': inner = "\\n"; break;
    case '\r': inner = "\\r"; break;
    case '\'': inner = "\\'"; break;
    case '\\': inner = "\\\\"; break;
    default:
      if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
        inner = fmt::format("\\u{{{:x}}}", c);
      } else if (c < 0x80) {
        inner = std::string(1, static_cast<char>(c));
      } else {
        inner = {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
      }
  }
  return "'" + inner + "'";
}

class ScrubbedKey {
 public:
  explicit ScrubbedKey(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ScrubbedKey(const ScrubbedKey&) = delete;
  ScrubbedKey& operator=(const ScrubbedKey&) = delete;
  ~ScrubbedKey() {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Result<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  int high = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int nibble = hex_value(c);
    if (nibble < 0) {
      if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
      return failf("Invalid character {} at position {}", quoted_char(c), i);
    }
    if (i % 2 == 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
    }
  }
  return out;
}

std::string hmac_sha256_hex(const std::vector<std::uint8_t>& key, std::string_view message) {
  static const std::uint8_t EMPTY_KEY[1] = {0};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const unsigned char* result =
      HMAC(EVP_sha256(), key.empty() ? EMPTY_KEY : key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  if (result == nullptr || length != 32) PM_PANIC("HMAC-SHA256 is unavailable in this OpenSSL");
  std::string hex;
  hex.reserve(64);
  static constexpr char DIGITS[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    hex += DIGITS[digest[i] >> 4];
    hex += DIGITS[digest[i] & 0x0f];
  }
  return hex;
}

Result<std::string> sign_with_hmac_key(std::string_view key_hex, std::string_view message) {
  auto decoded = decode_hex(key_hex);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  const ScrubbedKey key(std::move(*decoded));
  return hmac_sha256_hex(key.bytes(), message);
}

Result<std::string> sign_payload(std::string_view key_hex, const nlohmann::ordered_json& value) {
  return sign_with_hmac_key(key_hex, canonical_json(value));
}

Result<std::string> sign_payload(std::string_view key_hex, const nlohmann::json& value) {
  return sign_with_hmac_key(key_hex, canonical_json(value));
}

}  // namespace pm
