#pragma once

#include <string>
#include <string_view>

namespace pm {

// Writes a text or path in double quotes with escapes, the debug form used in
// log lines and error contexts ("creating queue dir at \"/x\"").
std::string debug_quote(std::string_view text);

}  // namespace pm
