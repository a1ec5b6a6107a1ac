#include "crash/store.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/core.h>

#include "core/debug_quote.h"

namespace pm::crash {
namespace {

// An id that cannot leave the crash directory or cut the name short.
bool is_plain_file_name(std::string_view id) {
  return !id.empty() && id.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::filesystem::path report_path(const std::filesystem::path& dir, std::string_view id) {
  return dir / fmt::format("{}.json", id);
}

Result<void> write_report_text(const std::filesystem::path& dir, std::string_view id,
                               std::string_view text) {
  if (!is_plain_file_name(id)) {
    return failf("report id {} is not a plain file name", debug_quote(id));
  }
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
