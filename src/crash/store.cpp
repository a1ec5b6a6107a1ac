#include "crash/store.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/core.h>

namespace pm::crash {

std::filesystem::path report_path(const std::filesystem::path& dir, std::string_view id) {
  return dir / fmt::format("{}.json", id);
}

Result<void> write_report_text(const std::filesystem::path& dir, std::string_view id,
                               std::string_view text) {
  const auto final_path = report_path(dir, id);
  auto partial = final_path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return failf("cannot create {}: {}", partial.string(), std::strerror(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return failf("cannot write {}: {}", partial.string(), std::strerror(errno));
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, final_path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return failf("cannot rename {} to {}: {}", partial.string(), final_path.string(), ec.message());
  }
  return {};
}

bool is_report_file(const std::filesystem::path& name) {
  return name.has_extension() && name.extension() == ".json";
}

}  // namespace pm::crash
