#include "platform/fake/credential_store.h"

namespace pm::platform::fake {
namespace {

class FakeEntry : public CredentialEntry {
 public:
  FakeEntry(Mutex<FakeCredentialStore::State>& state, std::pair<std::string, std::string> address)
      : state_(state), address_(std::move(address)) {}

  Result<void> set_password(std::string_view value) override {
    auto s = state_.lock();
    if (s->set_error) return fail(*s->set_error);
    s->values[address_] = std::string(value);
    return {};
  }
  Result<std::string> get_password() override {
    auto s = state_.lock();
    ++s->gets;
    auto it = s->values.find(address_);
    if (it == s->values.end()) return fail(std::string(NO_CREDENTIAL_ENTRY));
    return it->second;
  }
  Result<void> delete_entry() override {
    auto s = state_.lock();
    if (s->values.erase(address_) == 0) return fail(std::string(NO_CREDENTIAL_ENTRY));
    return {};
  }

 private:
  Mutex<FakeCredentialStore::State>& state_;
  std::pair<std::string, std::string> address_;
};

}  // namespace

Result<std::unique_ptr<CredentialEntry>> FakeCredentialStore::entry(std::string_view service,
                                                                    std::string_view account) {
  {
    auto s = state_.lock();
    if (s->entry_error) return fail(*s->entry_error);
  }
  return std::make_unique<FakeEntry>(state_,
                                     std::make_pair(std::string(service), std::string(account)));
}

}  // namespace pm::platform::fake
