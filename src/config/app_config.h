// The application configuration the shell is built with, materialised once
// at start-up from the generated source and immutable afterwards.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/assets.h"
#include "config/generated_source.h"
#include "core/error.h"

namespace pm::config {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
};

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string text;
};

struct Grant {
  std::vector<std::string> windows;
  bool local = true;
};

struct AppConfig {
  std::string product_name;
  Version version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string dev_url;
  std::string api_origin;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::vector<std::string> updater_endpoints;
  std::string updater_pubkey;
  std::map<std::string, Grant> grants;       // shell command -> grant
  std::set<std::string> known_shell_commands;
  std::shared_ptr<const AssetProvider> assets;
  std::string window_icon_png;
};

// Parses and checks every fixed text of the source. A failure here is a
// programming error of the build; the start-up treats it as fatal.
Result<AppConfig> materialise(const GeneratedSource& source);

Result<Version> parse_version(std::string_view text);

}  // namespace pm::config
