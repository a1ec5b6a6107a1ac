// What the build generates from config/ and ui/dist: texts and the asset
// table, read once at start-up by materialise().
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pm::config {

struct AssetEntry {
  std::string_view path;  // begins with "/"
  std::uint32_t offset;   // into the blob
  std::uint32_t size;     // of the raw brotli stream
};

struct GeneratedSource {
  std::string_view app_json;
  std::string_view content_security_policy;
  std::string_view grants_json;
  std::string_view known_shell_commands_json;
  std::string_view global_script_hashes_json;
  std::string_view page_script_hashes_json;
  std::span<const AssetEntry> assets;
  const unsigned char* blob;
  std::uint32_t window_icon_offset;
  std::uint32_t window_icon_size;
};

// Defined by the generated source that the executable links.
const GeneratedSource& generated_source();

}  // namespace pm::config
