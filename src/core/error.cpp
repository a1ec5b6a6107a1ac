#include "core/error.h"

namespace pm {

std::string Error::chain() const {
  std::string out;
  for (const auto& m : messages_) {
    if (!out.empty()) out += ": ";
    out += m;
  }
  return out;
}

}  // namespace pm
