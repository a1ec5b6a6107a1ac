#include "token/store.h"

namespace pm::token {

TokenStore::TokenStore(platform::CredentialStore& backend) : backend_(backend) {}

Result<void> TokenStore::store(std::string token) { return put(token_, std::move(token)); }

Result<void> TokenStore::store_hmac_key(std::string key) { return put(hmac_, std::move(key)); }

Result<std::string> TokenStore::load() { return get(token_); }

Result<std::string> TokenStore::load_hmac_key() { return get(hmac_); }

void TokenStore::clear() {
  token_.memory.lock()->reset();
  hmac_.memory.lock()->reset();
  forget(token_);
  forget(hmac_);
}

Result<void> TokenStore::put(Slot& slot, std::string value) {
  std::string copy = value;
  {
    auto memory = slot.memory.lock();
    *memory = std::move(value);
  }
  auto entry = backend_.entry(SERVICE, slot.account);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return (*entry)->set_password(copy);
}

Result<std::string> TokenStore::get(Slot& slot) {
  {
    auto memory = slot.memory.lock();
    if (memory->has_value()) return **memory;
  }
  auto entry = backend_.entry(SERVICE, slot.account);
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto value = (*entry)->get_password();
  if (!value) return std::unexpected(std::move(value.error()));
  *slot.memory.lock() = *value;
  return value;
}

void TokenStore::forget(Slot& slot) {
  if (auto entry = backend_.entry(SERVICE, slot.account)) (void)(*entry)->delete_entry();
}

TokenStore& tokens() {
  static auto* store = new TokenStore(platform::system_credential_store());
  return *store;
}

}  // namespace pm::token
