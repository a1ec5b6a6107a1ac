#include <gtest/gtest.h>

#include "core/panic.h"
#include "core/thread.h"
#include "crash/logger.h"

namespace pm {
namespace {

struct CountingLogger : log::Logger {
  crash::LogFilter filter = crash::LogFilter::parse("info");
  int forwarded = 0;
  std::vector<std::string> ring_sizes_at_forward;
  crash::LogRing* ring = nullptr;
  bool enabled(log::Level l, std::string_view t) const override { return filter.enabled(l, t); }
  void log(const log::Record& r) override {
    if (!enabled(r.level, r.target)) return;
    ++forwarded;
    if (ring != nullptr) ring_sizes_at_forward.push_back(std::to_string(ring->lock()->size()));
  }
  void flush() override {}
};

std::vector<std::string> lines_of(crash::LogRing& ring) {
  auto g = ring.lock();
  return {g->begin(), g->end()};
}

TEST(LogRing, KeepsTheNewest400InOrder) {
  crash::LogRing ring;
  for (int i = 1; i <= 401; ++i) crash::store_ring_line(ring, std::to_string(i));
  auto lines = lines_of(ring);
  ASSERT_EQ(lines.size(), 400u);
  EXPECT_EQ(lines.front(), "2");
  EXPECT_EQ(lines.back(), "401");
  for (int i = 402; i <= 1000; ++i) crash::store_ring_line(ring, std::to_string(i));
  lines = lines_of(ring);
  ASSERT_EQ(lines.size(), 400u);
  EXPECT_EQ(lines.front(), "601");
  EXPECT_EQ(lines.back(), "1000");
}

TEST(LogRing, LineForm) {
  EXPECT_EQ(crash::ring_line(1700000000123, log::Level::Warn, "pellomarin_secure_client_lib::crash", "x\ny"),
            "1700000000123 [WARN] pellomarin_secure_client_lib::crash: x\ny");
  EXPECT_EQ(crash::ring_line(0, log::Level::Error, "t", "m"), "0 [ERROR] t: m");
}

TEST(TeeLogger, StoresWhatPassesTheFilterBeforeForwarding) {
  crash::LogRing ring;
  auto inner = std::make_unique<CountingLogger>();
  auto* counting = inner.get();
  counting->ring = &ring;
  crash::TeeLogger tee(std::move(inner), ring);
  tee.log({log::Level::Info, "pellomarin_secure_client_lib::heartbeat", "heartbeat: connected"});
  tee.log({log::Level::Debug, "pellomarin_secure_client_lib::heartbeat", "tick"});
  auto lines = lines_of(ring);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" [INFO] pellomarin_secure_client_lib::heartbeat: heartbeat: connected"));
  EXPECT_EQ(counting->forwarded, 1);
  EXPECT_EQ(counting->ring_sizes_at_forward, std::vector<std::string>{"1"});
  EXPECT_FALSE(tee.enabled(log::Level::Debug, "x"));
}

TEST(TeeLogger, PoisonedRingDropsLinesButStillForwards) {
  crash::LogRing ring;
  crash::store_ring_line(ring, "before");
  auto previous = take_panic_hook();
  set_panic_hook([](const PanicInfo&) {});
  auto t = spawn("poison", [&] {
    auto g = ring.lock();
    PM_PANIC("while holding the ring");
  });
  (void)t->join();
  set_panic_hook(previous);
  ASSERT_TRUE(ring.is_poisoned());

  auto inner = std::make_unique<CountingLogger>();
  auto* counting = inner.get();
  crash::TeeLogger tee(std::move(inner), ring);
  tee.log({log::Level::Error, "t", "after"});
  EXPECT_EQ(counting->forwarded, 1);
  EXPECT_EQ(lines_of(ring), std::vector<std::string>{"before"});
}

TEST(LogFilter, Directives) {
  struct Case {
    const char* spec;
    log::Level level;
    const char* target;
    bool enabled;
  };
  const char* hb = "pellomarin_secure_client_lib::heartbeat";
  const Case cases[] = {
      {"info", log::Level::Info, hb, true},
      {"info", log::Level::Debug, hb, false},
      {"debug", log::Level::Debug, hb, true},
      {"debug", log::Level::Trace, hb, false},
      {"warn,pellomarin_secure_client_lib::heartbeat=debug", log::Level::Debug, hb, true},
      {"warn,pellomarin_secure_client_lib::heartbeat=debug", log::Level::Info,
       "pellomarin_secure_client_lib::crash", false},
      {"off", log::Level::Error, hb, false},
      {"", log::Level::Error, hb, true},
      {"", log::Level::Warn, hb, false},
      {"nonsense=loud,info", log::Level::Info, hb, true},
      {"INFO", log::Level::Info, hb, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash::LogFilter::parse(c.spec).enabled(c.level, c.target), c.enabled)
        << "'" << c.spec << "' " << log::level_name(c.level) << " " << c.target;
  }
  EXPECT_EQ(crash::LogFilter::parse("info").max_level(), static_cast<int>(log::Level::Info));
  EXPECT_EQ(crash::LogFilter::parse("warn,x=trace").max_level(), static_cast<int>(log::Level::Trace));
}

TEST(RecentLogs, CopyLeavesTheRingAsItWas) {
  crash::init_logging();
  PM_INFO("pellomarin_secure_client_lib::crash", "crash: marker {}", 42);
  auto first = crash::recent_logs();
  auto second = crash::recent_logs();
  EXPECT_EQ(first, second);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first.back().ends_with("[INFO] pellomarin_secure_client_lib::crash: crash: marker 42"));
  auto non_waiting = crash::try_recent_logs();
  ASSERT_TRUE(non_waiting);
  EXPECT_EQ(*non_waiting, first);
  auto held = crash::log_ring().lock();
  std::optional<std::vector<std::string>> while_held;
  auto t = spawn("reader", [&] { while_held = crash::try_recent_logs(); });
  ASSERT_TRUE(t->join());
  EXPECT_FALSE(while_held) << "the native-crash path never waits for the ring";
}

}  // namespace
}  // namespace pm
