// The canonical text of a JSON value, the one form that is signed: object
// keys in ascending byte order, no whitespace, strings escaping only the
// quotation mark, the backslash and U+0000..U+001F, integers in plain
// decimal, floats in float_text's form ("1.0", "12.5", "1e+16", "1.5e-7").
//
//   canonical_json({"b": 1, "a": [true, null, "x"], "B": 2.50})
//     == R"({"B":2.5,"a":[true,null,"x"],"b":1})"
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace pm {

// Cannot fail. Not-a-number and infinities, which parsed JSON never holds,
// are written as null.
std::string canonical_json(const nlohmann::ordered_json& value);
std::string canonical_json(const nlohmann::json& value);

}  // namespace pm
