#include "evidence/config.h"

#include "core/debug_quote.h"

namespace pm::evidence {

Result<std::filesystem::path> queue_dir_for(const std::filesystem::path& data_dir,
                                            std::string_view folder, std::string_view session_id) {
  const bool plain = !session_id.empty() && session_id != "." && session_id != ".." &&
                     session_id.find('/') == std::string_view::npos &&
                     session_id.find('\0') == std::string_view::npos;
  if (!plain) return failf("invalid secure session id {}", debug_quote(session_id));
  return data_dir / folder / session_id;
}

}  // namespace pm::evidence
