#include "crash/native_marker.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "crash/device_context.h"
#include "crash/logger.h"
#include "crash/report_id.h"
#include "crash/state.h"
#include "lib/flags.h"
#include "platform/os.h"

namespace pm::crash {
namespace {

constexpr int MAX_FRAMES = 64;

// The main executable's address range and load bias, so frames inside it
// can be given as offsets into the file (what a symboliser needs).
std::uintptr_t g_exe_low = 0;
std::uintptr_t g_exe_high = 0;
std::uintptr_t g_exe_bias = 0;

int find_executable(dl_phdr_info* info, size_t, void*) {
  // The first entry is the main program.
  g_exe_bias = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    const std::uintptr_t hi = lo + ph.p_memsz;
    if (g_exe_high == 0 || lo < g_exe_low) g_exe_low = lo;
    if (hi > g_exe_high) g_exe_high = hi;
  }
  return 1;
}

// Streams JSON into a file through a fixed buffer.
class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  ~FdWriter() { flush(); }

  void raw(std::string_view s) {
    for (char c : s) byte(c);
  }
  void byte(char c) {
    if (used_ == buf_.size()) flush();
    buf_[used_++] = c;
  }
  void number(std::uint64_t v) {
    char tmp[20];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) byte(tmp[--n]);
  }
  void hex(std::uintptr_t v) {
    static constexpr char HEX[] = "0123456789abcdef";
    raw("0x");
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      const int d = static_cast<int>((v >> shift) & 0xf);
      if (d != 0 || started || shift == 0) {
        byte(HEX[d]);
        started = true;
      }
    }
  }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void key(std::string_view k, bool first = false) {
    if (!first) byte(',');
    string(k);
    byte(':');
  }
  // A JSON string; invalid UTF-8 becomes U+FFFD, as in the file form.
  void string(std::string_view s) {
    byte('"');
    string_body(s);
    byte('"');
  }
  void string_body(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        escape_ascii(static_cast<char>(c));
        ++i;
        continue;
      }
      const std::size_t len = utf8_length(s, i);
      if (len == 0) {
        raw("\xEF\xBF\xBD");
        ++i;
      } else {
        raw(s.substr(i, len));
        i += len;
      }
    }
  }
  void optional_text(const std::optional<std::string>& v) {
    if (v) string(*v); else raw("null");
  }

 private:
  void flush() {
    std::size_t off = 0;
    while (off < used_) {
      const ssize_t n = ::write(fd_, buf_.data() + off, used_ - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }
  void escape_ascii(char c) {
    switch (c) {
      case '"': raw("\\\""); return;
      case '\\': raw("\\\\"); return;
      case '\b': raw("\\b"); return;
      case '\f': raw("\\f"); return;
      case '\n': raw("\\n"); return;
      case '\r': raw("\\r"); return;
      case '\t': raw("\\t"); return;
      default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char HEX[] = "0123456789abcdef";
      raw("\\u00");
      byte(HEX[(c >> 4) & 0xf]);
      byte(HEX[c & 0xf]);
      return;
    }
    byte(c);
  }
  // Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
  static std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1f; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0f; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return 0;
    }
    return len;
  }

  int fd_;
  std::array<char, 8192> buf_{};
  std::size_t used_ = 0;
};

void write_stack(FdWriter& w, void* const* frames, int count) {
  w.byte('"');
  for (int i = 0; i < count; ++i) {
    const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
    w.number(static_cast<std::uint64_t>(i));
    w.raw(": ");
    w.hex(addr);
    if (addr >= g_exe_low && addr < g_exe_high) {
      w.raw(" (");
      w.string_body(program_invocation_short_name);
      w.raw("+");
      w.hex(addr - g_exe_bias);
      w.raw(")");
    }
    w.raw("\\n");
  }
  w.byte('"');
}

void write_exam(FdWriter& w) {
  // try_lock never waits: a held slot skips the identity instead of deadlocking.
  auto guard = exam_context_slot().try_lock();
  if (!guard || guard->poisoned() || !**guard) {
    w.raw("null");
    return;
  }
  const ExamContext& e = ***guard;
  w.byte('{');
  w.key("exam_id", true);
  w.optional_text(e.exam_id);
  w.key("secure_session_id");
  w.optional_text(e.secure_session_id);
  w.key("space_id");
  w.optional_text(e.space_id);
  w.key("api_origin");
  w.optional_text(e.api_origin);
  w.key("device_fingerprint");
  w.optional_text(e.device_fingerprint);
  w.byte('}');
}

void write_logs(FdWriter& w) {
  w.byte('[');
  auto guard = log_ring().try_lock();
  if (guard && !guard->poisoned()) {
    bool first = true;
    for (const auto& line : **guard) {
      if (!first) w.byte(',');
      first = false;
      w.string(line);
    }
  }
  w.byte(']');
}

}  // namespace

void prepare_native_marker() {
  ::dl_iterate_phdr(&find_executable, nullptr);
}

void write_native_marker() noexcept {
  const CrashDir::Value* dir = CRASH_DIR.get();
  if (dir == nullptr) return;

  void* frames[MAX_FRAMES];
  const int frame_count = ::backtrace(frames, MAX_FRAMES);

  static char id[128];
  if (write_report_id("native", id, sizeof id) == 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::uint64_t occurred =
      now.tv_sec < 0 ? 0
                     : static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
  const bool kiosk = KIOSK_ACTIVE.load();
  const bool exam = EXAM_IN_PROGRESS.load();

  // Written as "{id}.json.partial" and renamed when complete, so an upload
  // pass never reads (and drops as unparseable) a half-written marker.
  static constexpr char FINAL_EXT[] = ".json";
  static constexpr char PARTIAL_EXT[] = ".json.partial";
  static char path[4096 + sizeof PARTIAL_EXT];
  static char partial[sizeof path];
  const std::size_t dir_len = dir->text.size();
  const std::size_t id_len = std::strlen(id);
  const std::size_t stem_len = dir_len + 1 + id_len;
  if (stem_len + sizeof PARTIAL_EXT > sizeof path) return;
  std::memcpy(path, dir->text.data(), dir_len);
  path[dir_len] = '/';
  std::memcpy(path + dir_len + 1, id, id_len);
  std::memcpy(partial, path, stem_len);
  std::memcpy(path + stem_len, FINAL_EXT, sizeof FINAL_EXT);
  std::memcpy(partial + stem_len, PARTIAL_EXT, sizeof PARTIAL_EXT);

  const int fd = ::open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)::fchmod(fd, 0600);  // a partial left by an earlier crash keeps its mode
  {
    FdWriter w(fd);
    w.byte('{');
    w.key("schema", true);
    w.number(REPORT_SCHEMA);
    w.key("id");
    w.string(id);
    w.key("kind");
    w.string(NATIVE_KIND);
    w.key("severity");
    w.string("critical");
    w.key("message");
    w.string(NATIVE_MESSAGE);
    w.key("stack");
    write_stack(w, frames, frame_count);
    w.key("occurred_at_ms");
    w.number(occurred);
    w.key("context");
    w.byte('{');
    w.key("client_version", true);
    w.string(CLIENT_VERSION);
    w.key("os");
    w.string(platform::OS_NAME);
    w.key("os_version");
    w.string("unknown");
    w.key("arch");
    w.string(platform::ARCH_NAME);
    w.key("hostname");
    w.string("");
    for (const char* zero : {"cpu_count", "total_mem_mb", "avail_mem_mb", "display_count", "uptime_s"}) {
      w.key(zero);
      w.number(0);
    }
    w.key("kiosk_active");
    w.boolean(kiosk);
    w.key("exam_in_progress");
    w.boolean(exam);
    w.key("shell_lockdown_active");
    w.boolean(false);
    w.key("exam");
    write_exam(w);
    w.key("recent_logs");
    write_logs(w);
    w.byte('}');
    w.byte('}');
  }
  ::close(fd);
  ::rename(partial, path);
}

}  // namespace pm::crash
