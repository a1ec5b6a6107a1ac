#include "platform/credential_store.h"

namespace pm::platform {
namespace {

// An entry that forgets what it is given: the host's memory copies are the
// only holders of the exam credentials.
class ForgettingEntry : public CredentialEntry {
 public:
  Result<void> set_password(std::string_view) override { return {}; }
  Result<std::string> get_password() override { return fail(std::string(NO_CREDENTIAL_ENTRY)); }
  Result<void> delete_entry() override { return fail(std::string(NO_CREDENTIAL_ENTRY)); }
};

class ForgettingStore : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> entry(std::string_view, std::string_view) override {
    return std::make_unique<ForgettingEntry>();
  }
};

}  // namespace

CredentialStore& system_credential_store() {
  static auto* store = new ForgettingStore();
  return *store;
}

}  // namespace pm::platform
