// A scriptable in-process credential store for tests: keeps values per
// (service, account) and fails the operations it is told to.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/mutex.h"
#include "platform/credential_store.h"

namespace pm::platform::fake {

class FakeCredentialStore : public CredentialStore {
 public:
  struct State {
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::optional<std::string> entry_error;  // every entry() fails with it
    std::optional<std::string> set_error;    // every set_password fails with it
    int gets = 0;                            // get_password calls
  };

  Result<std::unique_ptr<CredentialEntry>> entry(std::string_view service,
                                                 std::string_view account) override;

  // Runs f on the state under its lock.
  template <class F>
  auto with_state(F f) {
    auto guard = state_.lock();
    return f(*guard);
  }

 private:
  Mutex<State> state_;
};

}  // namespace pm::platform::fake
