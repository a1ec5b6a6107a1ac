// The one signing rule: HMAC-SHA256 over a text, keyed with the hex-decoded
// exam HMAC key, written as 64 lower-case hexadecimal digits. The heartbeat,
// the recorders' envelopes and the page's sign_payload all sign through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace pm {

// Decodes a hexadecimal text, pairs from the start, either letter case, no
// white space trimmed; "" gives no bytes. Errors: "Odd number of digits"
// (checked first), "Invalid character 'g' at position 1".
Result<std::vector<std::uint8_t>> decode_hex(std::string_view text);

// HMAC-SHA256 of the message's bytes, as 64 lower-case hex digits.
std::string hmac_sha256_hex(const std::vector<std::uint8_t>& key, std::string_view message);

// Signs a message with a hexadecimal key; the key is decoded in full before
// anything is signed, so a bad key signs nothing.
Result<std::string> sign_with_hmac_key(std::string_view key_hex, std::string_view message);

// Signs the canonical text of a JSON value (core/canonical_json.h).
Result<std::string> sign_payload(std::string_view key_hex, const nlohmann::ordered_json& value);
Result<std::string> sign_payload(std::string_view key_hex, const nlohmann::json& value);

}  // namespace pm
