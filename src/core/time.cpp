#include "core/time.h"

namespace pm {

std::uint64_t unix_millis_of(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  const auto secs = duration_cast<seconds>(since);
  const auto nanos = duration_cast<nanoseconds>(since - secs);
  return static_cast<std::uint64_t>(secs.count()) * 1000u +
         static_cast<std::uint64_t>(nanos.count()) / 1'000'000u;
}

}  // namespace pm
