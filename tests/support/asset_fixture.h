// Builds an asset table in memory, the way the build's generator does: each
// file a raw brotli stream in one blob.
#pragma once

#include <brotli/encode.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/assets.h"

namespace pm::testing {

class AssetFixture {
 public:
  explicit AssetFixture(const std::map<std::string, std::string>& files,
                        std::vector<std::string> global_hashes = {},
                        std::map<std::string, std::vector<std::string>> page_hashes = {},
                        const std::set<std::string>& stored_raw = {}) {
    paths_.reserve(files.size());
    for (const auto& [path, body] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
      size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const uint8_t*>(body.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      // A file listed in stored_raw keeps its plain bytes: a corrupt stream.
      if (stored_raw.contains(path)) out = body;
      paths_.push_back(path);
      entries_.push_back({paths_.back(), static_cast<uint32_t>(blob_.size()), static_cast<uint32_t>(size)});
      blob_ += out;
    }
    provider_.emplace(entries_, reinterpret_cast<const unsigned char*>(blob_.data()),
                      std::move(global_hashes), std::move(page_hashes));
  }

  const config::AssetProvider& provider() const { return *provider_; }

 private:
  std::vector<std::string> paths_;
  std::vector<config::AssetEntry> entries_;
  std::string blob_;
  std::optional<config::AssetProvider> provider_;
};

}  // namespace pm::testing
