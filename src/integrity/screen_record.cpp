#include "integrity/screen_record.h"

#include <algorithm>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/unicode.h"

namespace pm::integrity::screen_record {

bool names_capture_app(std::string_view lowered_name) {
  return std::any_of(CAPTURE_APPS.begin(), CAPTURE_APPS.end(), [&](std::string_view app) {
    return lowered_name.starts_with(app) && !unicode::word_char_at(lowered_name, app.size());
  });
}

bool is_screen_recording(platform::ProcessTable& table) {
  for (const auto& p : table.list()) {
    const std::string name = unicode::valid_utf8(p.name);
    if (names_capture_app(unicode::lower(name))) {
      PM_DEBUG(targets::SCREEN_RECORD, "screen_record: detected capture process: {}", name);
      return true;
    }
  }
  return false;
}

}  // namespace pm::integrity::screen_record
