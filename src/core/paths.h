#pragma once

#include <filesystem>

#include "core/error.h"

namespace pm {

inline constexpr const char* APP_IDENTIFIER = "com.pellomarin.secureclient";

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Not created.
Result<std::filesystem::path> app_data_dir();

}  // namespace pm
