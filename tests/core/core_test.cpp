#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/channel.h"
#include "core/debug_quote.h"
#include "core/error.h"
#include "core/mutex.h"
#include "core/panic.h"
#include "core/thread.h"
#include "core/time.h"

namespace pm {
namespace {

TEST(ErrorChain, ContextWrapsOutermostFirst) {
  Result<int> r = fail("connection refused");
  auto wrapped = with_context(with_context(std::move(r), "graphql request"), "issuing ticket");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().display(), "issuing ticket");
  EXPECT_EQ(wrapped.error().chain(), "issuing ticket: graphql request: connection refused");
}

TEST(DebugQuote, EscapesLikeTheDebugForm) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"/tmp/a b", "\"/tmp/a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak\ttab", "\"line\\nbreak\\ttab\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

TEST(UnixMillis, TruncatesAndClampsBeforeEpoch) {
  using namespace std::chrono;
  const auto t = system_clock::time_point(seconds(1700000000) + nanoseconds(123'999'999));
  EXPECT_EQ(unix_millis_of(t), 1700000000123u);
  EXPECT_EQ(unix_millis_of(system_clock::time_point(-seconds(5))), 0u);
}

TEST(Channel, ClosedTextsOnBothEnds) {
  {
    auto [tx, rx] = channel<int>();
    ASSERT_TRUE(tx.send(1));
    { auto drop = std::move(tx); }
    EXPECT_EQ(*rx.recv(), 1);  // what was sent is still delivered
    auto r = rx.recv();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "receiving on a closed channel");
  }
  {
    auto [tx, rx] = channel<int>();
    { auto drop = std::move(rx); }
    auto s = tx.send(2);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "sending on a closed channel");
  }
}

TEST(Channel, BoundedBlocksUntilRoomAndTimeoutsReportNothing) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.try_send(2));
  std::thread producer([tx = tx]() mutable { (void)tx.send(3); });
  EXPECT_EQ(*rx.recv(), 1);
  EXPECT_EQ(*rx.recv(), 3);
  producer.join();
  auto none = rx.recv_timeout(std::chrono::milliseconds(10));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(Mutex, PoisonedWhenAPanicUnwindsThroughTheGuard) {
  Mutex<int> m(1);
  auto handle = spawn("poisoner", [&] {
    auto g = m.lock();
    *g = 2;
    PM_PANIC("boom {}", 7);
  });
  ASSERT_TRUE(handle);
  auto joined = handle->join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().display(), "boom 7");
  EXPECT_TRUE(m.is_poisoned());
  auto g = m.lock();
  EXPECT_TRUE(g.poisoned());
  EXPECT_EQ(*g, 2);
}

TEST(Mutex, TryLockNeverWaits) {
  Mutex<int> m;
  auto held = m.lock();
  std::atomic<bool> got{true};
  std::thread other([&] { got = m.try_lock().has_value(); });
  other.join();
  EXPECT_FALSE(got);
}

TEST(Spawn, NamesThreadAndTreatsEscapingExceptionsAsPanics) {
  std::vector<PanicInfo> seen;
  std::mutex seen_mutex;
  auto previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& i) {
    std::lock_guard l(seen_mutex);
    seen.push_back(i);
  });
  std::string name;
  auto named = spawn("screen-snapshot", [&] { name = current_thread_name(); });
  ASSERT_TRUE(named && named->join());
  EXPECT_EQ(name, "screen-snapshot");

  auto throws = spawn("thrower", [] { throw std::runtime_error("escaped"); });
  auto joined = throws->join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().display(), "escaped");

  auto odd = spawn("odd", [] { throw 42; });
  EXPECT_EQ(odd->join().error().display(), "panic");
  set_panic_hook(previous);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].thread_name, "thrower");
  EXPECT_EQ(seen[1].message, "panic");
}

// A thread that ends by the deadline is joined, with its panic if it had
// one; one still running then is left running, detached, and ends later.
TEST(Spawn, JoinUntilJoinsByTheDeadlineOrLeavesTheThreadRunning) {
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(30); };
  auto quick = spawn("quick", [] {});
  ASSERT_TRUE(quick);
  EXPECT_TRUE(quick->join_until(soon()));
  EXPECT_FALSE(quick->joinable());

  auto previous = take_panic_hook();
  set_panic_hook([](const PanicInfo&) {});
  auto thrower = spawn("thrower", [] { throw std::runtime_error("escaped"); });
  ASSERT_TRUE(thrower);
  const auto thrown = thrower->join_until(soon());
  set_panic_hook(previous);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().display(), "escaped");

  std::atomic<bool> release{false};
  auto stuck = spawn("stuck", [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(stuck);
  const auto left = stuck->join_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().display(), "thread 'stuck' did not end in time and was left running");
  EXPECT_FALSE(stuck->joinable());
  EXPECT_FALSE(stuck->finished());
  release = true;
  while (!stuck->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Spawn, StackSizeIsHonoured) {
  auto big = spawn(
      "deep",
      [] {
        volatile char buffer[6 * 1024 * 1024];
        buffer[0] = 1;
        buffer[sizeof buffer - 1] = 1;
      },
      SpawnOptions{8 * 1024 * 1024});
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->join());
}

TEST(PanicHook, ReceivesLocationAndBacktrace) {
  PanicInfo captured;
  auto previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& i) { captured = i; });
  try {
    PM_PANIC("state {}", "poisoned");
  } catch (const Panic& p) {
    EXPECT_EQ(p.info().message, "state poisoned");
  }
  set_panic_hook(previous);
  EXPECT_EQ(captured.message, "state poisoned");
  EXPECT_TRUE(captured.file.ends_with("core_test.cpp"));
  EXPECT_GT(captured.line, 0u);
  EXPECT_EQ(captured.location(),
            captured.file + ":" + std::to_string(captured.line) + ":" + std::to_string(captured.column));
  EXPECT_FALSE(captured.backtrace.empty());
}

}  // namespace
}  // namespace pm
