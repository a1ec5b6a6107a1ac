// Unicode text helpers for names that come from outside (process names).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pm::unicode {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);
// The full Unicode lower-case mapping of a valid UTF-8 text.
std::string lower(std::string_view text);
// Whether the character starting at byte `at` of a valid UTF-8 text is a
// word character: a Unicode letter or digit, "-" or "_".
bool word_char_at(std::string_view text, std::size_t at);

}  // namespace pm::unicode
