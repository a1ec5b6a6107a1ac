// Report identifiers: "{lower-case kind}-{unix millis}-{16 hex digits}". The
// digits only keep two reports of one kind in one millisecond apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pm::crash {

// Always a plain file name, whatever the kind holds (see report_id.cpp).
std::string report_id(std::string_view kind);

// SipHash with c compression and d finalisation rounds (1-3 for identifiers).
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t size, int c_rounds, int d_rounds);

// The allocation-free form for the crash path: writes the identifier of an
// already lower-case kind and a terminating NUL into out. Returns the length
// written, or 0 when out is too small.
std::size_t write_report_id(std::string_view lower_kind, char* out, std::size_t capacity) noexcept;

}  // namespace pm::crash
