#include "crash/uploader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <glib.h>

#include "core/debug_quote.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/mutex.h"
#include "core/panic.h"
#include "core/thread.h"
#include "crash/readers.h"
#include "crash/state.h"
#include "crash/store.h"
#include "net/http_client.h"

namespace pm::crash {
namespace {

// Set once at start-up; never freed, since detached passes read it.
std::atomic<const std::string*> g_default_origin{nullptr};

// Reports the server refused for good in this run; never freed, since
// detached passes read it.
struct Refused {
  std::mutex mutex;
  std::set<std::string> ids;
};
Refused& refused() {
  static auto* r = new Refused();
  return *r;
}
bool refused_before(const std::string& id) {
  std::lock_guard l(refused().mutex);
  return refused().ids.contains(id);
}
void remember_refused(const std::string& id) {
  std::lock_guard l(refused().mutex);
  refused().ids.insert(id);
}

// A stored report's text; a name that is not a regular file (a folder, a
// pipe that would block the pass) or a file larger than the store may hold
// is no report.
std::optional<std::string> read_report_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > StoreLimits{}.max_bytes) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

nlohmann::json exam_member(const CrashReport& r, const std::optional<std::string> ExamContext::*m) {
  if (!r.context.exam || !((*r.context.exam).*m)) return nullptr;
  return *((*r.context.exam).*m);
}

}  // namespace

std::string report_api_origin(const CrashReport& report, std::string_view default_origin) {
  if (report.context.exam && report.context.exam->api_origin) return *report.context.exam->api_origin;
  if (const char* env = std::getenv(API_ORIGIN_ENV);
      env != nullptr && g_utf8_validate(env, -1, nullptr)) {
    return env;
  }
  return std::string(default_origin);
}

std::string graphql_url(std::string_view origin) {
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + GRAPHQL_PATH;
}

nlohmann::json upload_body(const CrashReport& r) {
  nlohmann::json input = nlohmann::json::object();
  input["clientId"] = r.id;
  input["kind"] = r.kind;
  input["severity"] = r.severity;
  input["message"] = r.message;
  input["stack"] = r.stack ? nlohmann::json(*r.stack) : nlohmann::json(nullptr);
  input["occurredAtMs"] = r.occurred_at_ms;
  input["platform"] = r.context.os;
  input["clientVersion"] = r.context.client_version;
  input["deviceFingerprint"] = exam_member(r, &ExamContext::device_fingerprint);
  input["examId"] = exam_member(r, &ExamContext::exam_id);
  input["secureSessionId"] = exam_member(r, &ExamContext::secure_session_id);
  input["spaceId"] = exam_member(r, &ExamContext::space_id);
  input["context"] = context_value(r.context);
  nlohmann::json body = nlohmann::json::object();
  body["query"] = REPORT_MUTATION;
  body["variables"] = {{"input", std::move(input)}};
  return body;
}

std::expected<void, UploadFailure> upload_report(const CrashReport& report, const UploadSettings& settings) {
  const auto url = graphql_url(report_api_origin(report, settings.default_origin));
  const net::HttpClient client(settings.timeout);
  auto response = client.post_json(
      url, upload_body(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!response) return std::unexpected(UploadFailure{response.error().display(), true});
  if (!response->success()) {
    const bool ends_pass = response->status >= 500 || response->status == 429;
    return std::unexpected(UploadFailure{fmt::format("http {}", net::status_text(response->status)), ends_pass});
  }
  nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
  if (answer.is_discarded()) {
    return std::unexpected(UploadFailure{fmt::format("error decoding response body from {}: not valid JSON", url)});
  }
  if (answer.is_object()) {
    const auto errors = answer.find("errors");
    if (errors != answer.end() && !errors->is_null()) {
      return std::unexpected(UploadFailure{fmt::format(
          "graphql errors: {}", errors->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))});
    }
  }
  return {};
}

void flush_dir(const std::filesystem::path& dir, const UploadSettings& settings) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto path = it->path();
    if (!is_report_file(path.filename())) continue;
    auto text = read_report_file(path);
    if (!text) continue;
    auto report = read_report_text(*text);
    if (!report) {
      PM_WARN(targets::CRASH, "crash: dropping unparseable report {}: {}",
              debug_quote(path.string()), report.error().display());
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      continue;
    }
    if (refused_before(report->id)) continue;
    auto sent = upload_report(*report, settings);
    if (!sent && sent.error().ends_pass) {
      PM_WARN(targets::CRASH, "crash: upload failed for {} ({}); will retry", report->id, sent.error().text);
      return;
    }
    if (!sent) {
      remember_refused(report->id);
      PM_WARN(targets::CRASH, "crash: upload refused for {} ({}); kept, not sent again until the next start",
              report->id, sent.error().text);
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    PM_INFO(targets::CRASH, "crash: uploaded + cleared {}", report->id);
  }
}

void set_default_api_origin(std::string origin) {
  const std::string* none = nullptr;
  auto* value = new std::string(std::move(origin));
  if (!g_default_origin.compare_exchange_strong(none, value)) delete value;
}

void PassGate::run(const std::function<void()>& pass) {
  requested_.store(true);
  for (;;) {
    if (running_.exchange(true)) return;  // the running pass will look again
    {
      // Reset even when a pass throws, or no later pass would ever run.
      struct Release {
        std::atomic<bool>& running;
        ~Release() { running.store(false); }
      } release{running_};
      while (requested_.exchange(false)) pass();
    }
    // A request that came after the last look and before the reset.
    if (!requested_.load()) return;
  }
}

void flush_pending() {
  const auto* dir = CRASH_DIR.get();
  if (dir == nullptr) return;
  static auto* gate = new PassGate();
  gate->run([dir] {
    UploadSettings settings;
    if (const auto* origin = g_default_origin.load()) settings.default_origin = *origin;
    flush_dir(dir->path, settings);
  });
}

namespace {

// The passes still running; each is joined at the process's end.
Mutex<std::vector<JoinHandle>>& upload_passes() {
  static auto* passes = new Mutex<std::vector<JoinHandle>>();
  return *passes;
}

}  // namespace

void start_upload_pass() {
  auto thread = spawn("crash-upload", [] { flush_pending(); });
  if (!thread) PM_PANIC("failed to spawn thread: {}", thread.error().display());
  auto passes = upload_passes().lock();
  std::erase_if(*passes, [](JoinHandle& t) {
    if (!t.finished()) return false;
    (void)t.join();
    return true;
  });
  passes->push_back(std::move(*thread));
}

bool join_upload_passes(std::chrono::steady_clock::time_point deadline) {
  std::vector<JoinHandle> running;
  {
    auto passes = upload_passes().lock();
    running.swap(*passes);
  }
  bool all = true;
  for (auto& t : running) all = t.join_until(deadline).has_value() && all;
  return all;
}

}  // namespace pm::crash
