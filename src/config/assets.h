// The embedded asset table: files of the web interface as raw brotli
// streams, decompressed afresh on every lookup.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/generated_source.h"

namespace pm::config {

class AssetProvider {
 public:
  AssetProvider(std::span<const AssetEntry> entries, const unsigned char* blob,
                std::vector<std::string> global_hashes,
                std::map<std::string, std::vector<std::string>> page_hashes);

  // The decompressed bytes of the file at an exact path ("/index.html"); nothing
  // when it is missing or its stream does not decompress.
  [[nodiscard]] std::optional<std::string> get(std::string_view path) const;
  [[nodiscard]] std::vector<std::string_view> paths() const;
  // The global hashes followed by those listed for the page.
  [[nodiscard]] std::vector<std::string> script_hashes(std::string_view page) const;

 private:
  std::map<std::string, AssetEntry, std::less<>> entries_;
  const unsigned char* blob_;
  std::vector<std::string> global_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// Decompresses one raw brotli stream; nothing when it is corrupt.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace pm::config
