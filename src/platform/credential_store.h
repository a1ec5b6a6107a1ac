// A credential store keyed by service and account. Every operation makes a
// fresh entry handle for its (service, account) pair and drops it when done.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm::platform {

// What get_password fails with when nothing is stored under the address.
inline constexpr std::string_view NO_CREDENTIAL_ENTRY = "No matching entry found in secure storage";

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  virtual Result<void> set_password(std::string_view value) = 0;
  virtual Result<std::string> get_password() = 0;
  virtual Result<void> delete_entry() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual Result<std::unique_ptr<CredentialEntry>> entry(std::string_view service,
                                                         std::string_view account) = 0;
};

// The store this build uses. It keeps nothing from one entry handle to the
// next: no secret outlives the process or touches the disk.
CredentialStore& system_credential_store();

}  // namespace pm::platform
