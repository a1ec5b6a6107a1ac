#include "core/paths.h"

#include <cstdlib>

namespace pm {

Result<std::filesystem::path> app_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / APP_IDENTIFIER;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / APP_IDENTIFIER;
  }
  return fail("no per-application data directory: neither XDG_DATA_HOME nor HOME is set");
}

}  // namespace pm
