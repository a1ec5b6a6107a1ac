#pragma once

#include <string>
#include <vector>

namespace pm {

// A list of texts in debug form: ["a", "b \"c\""].
std::string debug_list(const std::vector<std::string>& items);

}  // namespace pm
