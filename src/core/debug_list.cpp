#include "core/debug_list.h"

#include "core/debug_quote.h"

namespace pm {

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_quote(items[i]);
  }
  return out + "]";
}

}  // namespace pm
