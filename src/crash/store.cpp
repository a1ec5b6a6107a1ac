#include "crash/store.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>
#include <tuple>
#include <vector>

#include <fmt/core.h>

#include "core/debug_quote.h"
#include "core/files.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "crash/filing.h"
#include "crash/native_marker.h"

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
  auto written = write_file_replacing(final_path, text, FileFlush::Later);
  if (!written) return std::unexpected(std::move(written.error()).context(fmt::format("cannot write {}", final_path.string())));
  return {};
}

bool is_report_file(const std::filesystem::path& name) {
  return name.has_extension() && name.extension() == ".json";
}

namespace {

// Removal order: diagnostics before other reports; kept ones never.
enum class Rank { Diagnostic, Other, Kept };

struct Stored {
  std::filesystem::path path;
  std::string id;
  std::uintmax_t bytes = 0;
  Rank rank = Rank::Other;
  std::uint64_t millis = 0;  // from the id; 0 for a name that is not an id
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An id reads "{lower-case kind}-{unix millis}-{16 hex digits}".
void classify(Stored& s) {
  const std::string_view id = s.id;
  const auto last = id.rfind('-');
  if (last == std::string_view::npos || last == 0) return;
  const auto before = id.rfind('-', last - 1);
  if (before == std::string_view::npos) return;
  const std::string_view digits = id.substr(before + 1, last - before - 1);
  std::uint64_t millis = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), millis);
  if (ec != std::errc() || end != digits.data() + digits.size()) return;
  const std::string_view kind = id.substr(0, before);
  s.millis = millis;
  if (kind == lower(NATIVE_KIND) || kind == lower(PANIC_KIND)) {
    s.rank = Rank::Kept;
  } else if (kind.ends_with("_diag")) {
    s.rank = Rank::Diagnostic;
  }
}

}  // namespace

void enforce_store_limits(const std::filesystem::path& dir, const StoreLimits& limits) {
  std::vector<Stored> stored;
  std::uintmax_t total = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    std::error_code entry_ec;
    if (!is_report_file(entry.path().filename()) || !entry.is_regular_file(entry_ec)) continue;
    const auto bytes = entry.file_size(entry_ec);
    if (entry_ec) continue;
    Stored s{entry.path(), entry.path().stem().string(), bytes};
    classify(s);
    total += bytes;
    stored.push_back(std::move(s));
  }
  std::ranges::sort(stored, [](const Stored& a, const Stored& b) {
    return std::tie(a.rank, a.millis, a.id) < std::tie(b.rank, b.millis, b.id);
  });
  std::size_t count = stored.size();
  for (const auto& s : stored) {
    if (count <= limits.max_reports && total <= limits.max_bytes) break;
    if (s.rank == Rank::Kept) break;
    std::error_code removed;
    if (!std::filesystem::remove(s.path, removed) || removed) continue;
    --count;
    total -= s.bytes;
    PM_WARN(targets::CRASH, "crash: dropped report {} to keep the store within {} reports and {} bytes", s.id,
            limits.max_reports, limits.max_bytes);
  }
}

}  // namespace pm::crash
