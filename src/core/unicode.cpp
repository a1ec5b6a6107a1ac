#include "core/unicode.h"

#include <glib.h>

namespace pm::unicode {

std::string valid_utf8(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string lower(std::string_view text) {
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

bool word_char_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == '-' || c == '_') return true;
  const gunichar u = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
  if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) return false;
  return g_unichar_isalnum(u) != 0;
}

}  // namespace pm::unicode
