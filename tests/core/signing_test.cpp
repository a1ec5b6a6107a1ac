#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>
#include <vector>

#include "core/signing.h"

namespace pm {
namespace {

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

std::string repeat_hex(const char* pair, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += pair;
  return out;
}

TEST(Signing, HmacSha256TestVectors) {
  struct Case {
    std::string key_hex;
    std::string message;
    const char* mac;
  };
  std::string counting;
  for (int i = 1; i <= 25; ++i) counting += fmt::format("{:02x}", i);
  const Case cases[] = {
      {repeat_hex("0b", 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"4a656665", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {repeat_hex("AA", 20), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {repeat_hex("aa", 131), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {repeat_hex("aA", 131),
       "This is a test using a larger than block-size key and a larger than block-size data. The key "
       "needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    auto mac = sign_with_hmac_key(c.key_hex, c.message);
    ASSERT_TRUE(mac) << c.key_hex << ": " << mac.error().display();
    EXPECT_EQ(*mac, c.mac) << c.key_hex;
  }
}

TEST(Signing, KeysLongerThanABlockAreHashedFirst) {
  const std::string key65 = repeat_hex("5c", 65);
  const std::string key64 = repeat_hex("5c", 64);
  auto hashed = [](const std::string& hex) {
    auto bytes = *decode_hex(hex);
    std::vector<std::uint8_t> digest(SHA256_DIGEST_LENGTH);
    SHA256(bytes.data(), bytes.size(), digest.data());
    return hex_of(digest);
  };
  EXPECT_EQ(*sign_with_hmac_key(key65, "m"), *sign_with_hmac_key(hashed(key65), "m"));
  EXPECT_NE(*sign_with_hmac_key(key64, "m"), *sign_with_hmac_key(hashed(key64), "m"));
}

TEST(Signing, KeyDecodingErrors) {
  struct Case {
    std::string key;
    const char* message;
  };
  const Case cases[] = {
      {"abc", "Odd number of digits"},
      {"zz1", "Odd number of digits"},
      {"z0", "Invalid character 'z' at position 0"},
      {"1g", "Invalid character 'g' at position 1"},
      {"00 1", "Invalid character ' ' at position 2"},
      {" 00 ", "Invalid character ' ' at position 0"},
      {"0\n", "Invalid character '\\n' at position 1"},
      {"0\t", "Invalid character '\\t' at position 1"},
      {std::string("0\0", 2), "Invalid character '\\0' at position 1"},
      {"0'", "Invalid character '\\'' at position 1"},
      {"0\\", "Invalid character '\\\\' at position 1"},
      {"0\"", "Invalid character '\"' at position 1"},
      {"0\x01", "Invalid character '\\u{1}' at position 1"},
      {"0\x7f", "Invalid character '\\u{7f}' at position 1"},
      {"00\xc3\xa9", "Invalid character '\xc3\x83' at position 2"},
      {"0x00", "Invalid character 'x' at position 1"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_hex(c.key);
    ASSERT_FALSE(decoded) << c.key;
    EXPECT_EQ(decoded.error().display(), c.message);
    auto signed_ = sign_with_hmac_key(c.key, "payload");
    ASSERT_FALSE(signed_) << "signed with a half-decoded key: " << c.key;
    EXPECT_EQ(signed_.error().display(), c.message);
  }
  EXPECT_EQ(hex_of(*decode_hex("00fFaB10")), "00ffab10");
  EXPECT_TRUE(decode_hex("")->empty());
}

TEST(Signing, PayloadsSignTheirCanonicalText) {
  const std::string key = "00112233445566778899aabbccddeeff";
  const auto value = nlohmann::ordered_json::parse(R"({"b": 1, "a": [true, null, "x"], "B": 2.50})");
  EXPECT_EQ(*sign_payload(key, value), "94895c349ee2a3fc1275ecad4220f63c08f1af920f64fd8750d61581b27a07cb");
  EXPECT_EQ(*sign_payload(key, nlohmann::json::parse(R"({"B":2.5,"b":1,"a":[true,null,"x"]})")),
            *sign_payload(key, value));
  EXPECT_EQ(*sign_payload(key, nlohmann::ordered_json::parse("1")),
            "7cdb0adea248bce18ee939139d96f4ee7d2f967927b9b79fb78a97b3e5341d36");
  EXPECT_EQ(*sign_payload(key, nlohmann::ordered_json::parse("1.0")),
            "d6123dc53552f168adc49e918c93215b8ba737ea11752b3f6c5c63dc46ff9781");
  EXPECT_EQ(*sign_payload("00112233445566778899AABBCCDDEEFF", nlohmann::ordered_json()),
            "e38bda56c75021adbd121eebdf400d35f48bb2705fb8b6d473093bbf17b18711");
}

}  // namespace
}  // namespace pm
