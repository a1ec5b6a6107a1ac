#include "crash/report_id.h"

#include <glib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace pm::crash {
namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

void put_le(unsigned char* out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::size_t write_decimal(std::uint64_t v, char* out) {
  char tmp[20];
  std::size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

}  // namespace

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t size, int c_rounds, int d_rounds) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = size - size % 8;
  auto compress = [&](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < c_rounds; ++i) s.round();
    s.v0 ^= m;
  };
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(data[i + b]) << (8 * b);
    compress(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t b = 0; b < size % 8; ++b) last |= static_cast<std::uint64_t>(data[whole + b]) << (8 * b);
  compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::size_t write_report_id(std::string_view lower_kind, char* out, std::size_t capacity) noexcept {
  // kind, '-', up to 20 digits, '-', 16 hex digits, NUL
  if (capacity < lower_kind.size() + 39) return 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const bool before_epoch = now.tv_sec < 0;
  const std::uint64_t millis =
      before_epoch ? 0
                   : static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                         static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;

  unsigned char seed_bytes[28];
  put_le(seed_bytes, static_cast<std::uint64_t>(static_cast<std::int64_t>(now.tv_sec)), 8);
  put_le(seed_bytes + 8, static_cast<std::uint32_t>(now.tv_nsec), 4);
  put_le(seed_bytes + 12, static_cast<std::uint64_t>(::syscall(SYS_gettid)), 8);
  put_le(seed_bytes + 20, reinterpret_cast<std::uintptr_t>(out), 8);
  std::uint64_t x = siphash(0, 0, seed_bytes, sizeof seed_bytes, 1, 3);

  std::size_t n = 0;
  std::memcpy(out, lower_kind.data(), lower_kind.size());
  n += lower_kind.size();
  out[n++] = '-';
  n += write_decimal(millis, out + n);
  out[n++] = '-';
  static constexpr char HEX[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const auto byte = static_cast<unsigned char>(x & 0xff);
    out[n++] = HEX[byte >> 4];
    out[n++] = HEX[byte & 0xf];
  }
  out[n] = '\0';
  return n;
}

std::string report_id(std::string_view kind) {
  std::unique_ptr<gchar, decltype(&g_free)> lower(
      g_utf8_strdown(kind.data(), static_cast<gssize>(kind.size())), &g_free);
  std::string lowered(lower ? std::string_view(lower.get()) : kind);
  // The identifier names the report's file and the kind may come from the
  // page: ASCII outside [a-z0-9_-] (separators, dots, controls) becomes '_'.
  // Bytes of multi-byte UTF-8 sequences are never ASCII, so letters such as
  // 'ä' stay.
  for (char& c : lowered) {
    const auto b = static_cast<unsigned char>(c);
    const bool keep = b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '_' || b == '-';
    if (!keep) c = '_';
  }
  std::string id(lowered.size() + 39, '\0');
  id.resize(write_report_id(lowered, id.data(), id.size()));
  return id;
}

}  // namespace pm::crash
