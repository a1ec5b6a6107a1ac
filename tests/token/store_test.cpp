#include <gtest/gtest.h>

#include "core/signing.h"
#include "ipc/token_commands.h"
#include "platform/fake/credential_store.h"
#include "token/store.h"

namespace pm {
namespace {

using platform::fake::FakeCredentialStore;

constexpr const char* NOT_FOUND = "No matching entry found in secure storage";

struct TokenStoreTest : ::testing::Test {
  FakeCredentialStore backend;
  token::TokenStore tokens{backend};

  std::optional<std::string> stored(const char* account) {
    return backend.with_state([&](FakeCredentialStore::State& s) -> std::optional<std::string> {
      auto it = s.values.find({"com.pellomarin.secureclient", account});
      if (it == s.values.end()) return std::nullopt;
      return it->second;
    });
  }
};

TEST_F(TokenStoreTest, StoreWritesMemoryAndTheCredentialStore) {
  ASSERT_TRUE(tokens.store("tok-1"));
  ASSERT_TRUE(tokens.store_hmac_key("abcd"));
  EXPECT_EQ(stored("exam_token"), "tok-1");
  EXPECT_EQ(stored("exam_hmac_key"), "abcd");
  EXPECT_EQ(*tokens.load(), "tok-1");
  EXPECT_EQ(*tokens.load_hmac_key(), "abcd");
  // Loads come from memory once it holds the value.
  EXPECT_EQ(backend.with_state([](auto& s) { return s.gets; }), 0);
}

TEST_F(TokenStoreTest, AnEmptyMemoryCopyAsksTheStoreAndKeepsTheAnswer) {
  backend.with_state([](auto& s) {
    s.values[{"com.pellomarin.secureclient", "exam_hmac_key"}] = "beef";
    return 0;
  });
  EXPECT_EQ(*tokens.load_hmac_key(), "beef");
  EXPECT_EQ(*tokens.load_hmac_key(), "beef");
  EXPECT_EQ(backend.with_state([](auto& s) { return s.gets; }), 1);
  auto token = tokens.load();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().display(), NOT_FOUND);
}

TEST_F(TokenStoreTest, FailedWriteKeepsTheMemoryCopyAndStopsTheCommand) {
  backend.with_state([](auto& s) {
    s.set_error = "keychain locked";
    return 0;
  });
  auto r = ipc::store_exam_token(tokens, {"tok", "0a0b"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "keychain locked");
  EXPECT_EQ(*tokens.load(), "tok");  // replaced before the write
  auto key = tokens.load_hmac_key();  // never reached by the command
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().display(), NOT_FOUND);
}

TEST_F(TokenStoreTest, EntryFailureIsTheLoadError) {
  backend.with_state([](auto& s) {
    s.entry_error = "no keychain";
    return 0;
  });
  EXPECT_EQ(tokens.load().error().display(), "no keychain");
  tokens.clear();  // never fails
  EXPECT_EQ(tokens.load_hmac_key().error().display(), "no keychain");
}

TEST_F(TokenStoreTest, ClearEmptiesBothCopiesAndEntries) {
  ASSERT_TRUE(ipc::store_exam_token(tokens, {"tok", "0a0b"}));
  ipc::clear_exam_token(tokens);
  EXPECT_EQ(stored("exam_token"), std::nullopt);
  EXPECT_EQ(stored("exam_hmac_key"), std::nullopt);
  EXPECT_EQ(tokens.load().error().display(), NOT_FOUND);
  auto sig = ipc::sign_payload(tokens, {nlohmann::ordered_json(1)});
  ASSERT_FALSE(sig);
  EXPECT_EQ(sig.error().display(), NOT_FOUND);
}

TEST_F(TokenStoreTest, SecondPairReplacesTheFirstForSigning) {
  const nlohmann::ordered_json payload = nlohmann::ordered_json::parse(R"({"b":1,"a":2})");
  ASSERT_TRUE(ipc::store_exam_token(tokens, {"t1", "00"}));
  auto first = ipc::sign_payload(tokens, {payload});
  ASSERT_TRUE(ipc::store_exam_token(tokens, {"t2", "0102"}));
  auto second = ipc::sign_payload(tokens, {payload});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*second, *sign_payload("0102", payload));
  EXPECT_EQ(*tokens.load(), "t2");
}

TEST_F(TokenStoreTest, BadStoredKeyFailsTheSignatureWithTheDecodingText) {
  ASSERT_TRUE(ipc::store_exam_token(tokens, {"t", "0g"}));
  EXPECT_EQ(ipc::sign_payload(tokens, {nullptr}).error().display(), "Invalid character 'g' at position 1");
  ASSERT_TRUE(ipc::store_exam_token(tokens, {"t", "abc"}));
  EXPECT_EQ(ipc::sign_payload(tokens, {nullptr}).error().display(), "Odd number of digits");
}

TEST(SystemCredentialStore, KeepsNothingBetweenEntries) {
  auto& store = platform::system_credential_store();
  auto entry = store.entry("com.pellomarin.secureclient", "exam_token");
  ASSERT_TRUE(entry);
  ASSERT_TRUE((*entry)->set_password("secret"));
  auto again = store.entry("com.pellomarin.secureclient", "exam_token");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->get_password().error().display(), NOT_FOUND);

  token::TokenStore tokens(store);
  ASSERT_TRUE(tokens.store("tok"));
  EXPECT_EQ(*tokens.load(), "tok");
  tokens.clear();
  EXPECT_EQ(tokens.load().error().display(), NOT_FOUND);
}

}  // namespace
}  // namespace pm
