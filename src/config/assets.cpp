#include "config/assets.h"

#include <brotli/decode.h>

namespace pm::config {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  size_t avail_in = stream.size();
  const uint8_t* next_in = stream.data();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t avail_out = 0;
    r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, nullptr, nullptr);
    size_t size = 0;
    const uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
    while (BrotliDecoderHasMoreOutput(state)) {
      chunk = BrotliDecoderTakeOutput(state, &size);
      out.append(reinterpret_cast<const char*>(chunk), size);
    }
  }
  const bool ok = r == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  return out;
}

AssetProvider::AssetProvider(std::span<const AssetEntry> entries, const unsigned char* blob,
                             std::vector<std::string> global_hashes,
                             std::map<std::string, std::vector<std::string>> page_hashes)
    : blob_(blob), global_hashes_(std::move(global_hashes)) {
  for (const auto& e : entries) entries_.emplace(std::string(e.path), e);
  for (auto& [k, v] : page_hashes) page_hashes_.emplace(k, std::move(v));
}

std::optional<std::string> AssetProvider::get(std::string_view path) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return brotli_decompress({blob_ + it->second.offset, it->second.size});
}

std::vector<std::string_view> AssetProvider::paths() const {
  std::vector<std::string_view> out;
  for (const auto& [k, _] : entries_) out.push_back(k);
  return out;
}

std::vector<std::string> AssetProvider::script_hashes(std::string_view page) const {
  auto out = global_hashes_;
  if (auto it = page_hashes_.find(page); it != page_hashes_.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

}  // namespace pm::config
