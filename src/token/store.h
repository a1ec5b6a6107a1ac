// The two credentials of one exam launch: the exam launch token and the exam
// HMAC key (hexadecimal text, decoded only when signing). The memory copies
// are authoritative; the credential store is written on every store, asked
// only when a memory copy is empty, and told to forget both on clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/mutex.h"
#include "platform/credential_store.h"

namespace pm::token {

inline constexpr std::string_view SERVICE = "com.pellomarin.secureclient";
inline constexpr std::string_view TOKEN_ACCOUNT = "exam_token";
inline constexpr std::string_view HMAC_ACCOUNT = "exam_hmac_key";

class TokenStore {
 public:
  explicit TokenStore(platform::CredentialStore& backend);
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  // Replace the memory copy, then write the store; the copy stays replaced
  // when the write fails.
  Result<void> store(std::string token);
  Result<void> store_hmac_key(std::string key);
  // The memory copy, else the store's value (which then fills the copy);
  // with neither: "No matching entry found in secure storage".
  Result<std::string> load();
  Result<std::string> load_hmac_key();
  // Empties both copies and deletes both entries; never fails.
  void clear();

 private:
  struct Slot {
    std::string_view account;
    Mutex<std::optional<std::string>> memory;
  };
  Result<void> put(Slot& slot, std::string value);
  Result<std::string> get(Slot& slot);
  // Deletes the slot's store entry; a failure is dropped.
  void forget(Slot& slot);

  platform::CredentialStore& backend_;
  Slot token_{TOKEN_ACCOUNT, {}};
  Slot hmac_{HMAC_ACCOUNT, {}};
};

// The process-wide store (never destroyed) on the system credential store.
TokenStore& tokens();

}  // namespace pm::token
