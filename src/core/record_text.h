// Parsing of JSON text that a record is then read from (report files,
// sidecars). Unlike an ordinary parse, an object that names a key twice keeps
// both members in the order they stand, so that the record reader, walking in
// MemberOrder::Text, answers "duplicate field `k`" at the second one:
//
//   auto value = pm::record::parse_text(file_text);
//   if (!value) return ...;  // the JSON reader's syntax message
//   auto report = CRASH_REPORT.read(*value, pm::record::MemberOrder::Text);
//
// Feed such a value only to the record reader.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/record_reader.h"

namespace pm::record {

inline constexpr int MAX_TEXT_DEPTH = 128;

// Fails with the parser's syntax message, or when arrays and objects nest
// deeper than MAX_TEXT_DEPTH.
Result<Json> parse_text(std::string_view text);

}  // namespace pm::record
