#include "heartbeat/payload.h"

#include <gtest/gtest.h>

#include "heartbeat/events.h"
#include "support/reference_hmac.h"

namespace pm {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

constexpr const char* KEY_HEX = "00112233445566778899aabbccddeeff";

heartbeat::HeartbeatConfig config(std::string key = KEY_HEX) {
  heartbeat::HeartbeatConfig c;
  c.session_id = "s-1";
  c.hmac_key = std::move(key);
  return c;
}

integrity::IntegritySnapshot snapshot(std::vector<std::string> procs = {}) {
  integrity::IntegritySnapshot s;
  s.has_focus = true;
  s.fullscreen = true;
  s.display_count = 1;
  s.blacklisted = std::move(procs);
  return s;
}

const system_clock::time_point AT{milliseconds(1700000000000)};

TEST(HeartbeatPayload, SignsTheCanonicalTextOfItsSevenValues) {
  auto p = heartbeat::build_payload(config(), snapshot(), AT);
  ASSERT_TRUE(p) << p.error().chain();
  EXPECT_EQ(p->ts, 1700000000000u);
  EXPECT_TRUE(p->procs.empty());
  const std::string text =
      R"({"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"s-1","ts":1700000000000})";
  EXPECT_EQ(p->sig, testing::reference_hmac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                                               0xbb, 0xcc, 0xdd, 0xee, 0xff},
                                              text));

  const json wire = heartbeat::to_json(*p);
  EXPECT_EQ(wire.dump(),
            R"({"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"s-1","sig":")" +
                p->sig + R"(","ts":1700000000000})");
}

TEST(HeartbeatPayload, EverySignedValueChangesTheSignature) {
  const auto base = heartbeat::build_payload(config(), snapshot(), AT);
  ASSERT_TRUE(base);
  EXPECT_EQ(heartbeat::build_payload(config(), snapshot(), AT)->sig, base->sig);
  std::vector<std::string> sigs;
  auto s = snapshot();
  s.has_focus = false;
  sigs.push_back(heartbeat::build_payload(config(), s, AT)->sig);
  s = snapshot();
  s.fullscreen = false;
  sigs.push_back(heartbeat::build_payload(config(), s, AT)->sig);
  s = snapshot();
  s.display_count = 2;
  sigs.push_back(heartbeat::build_payload(config(), s, AT)->sig);
  sigs.push_back(heartbeat::build_payload(config(), snapshot({"Discord"}), AT)->sig);
  sigs.push_back(heartbeat::build_payload(config(), snapshot(), AT + milliseconds(1))->sig);
  auto other = config();
  other.session_id = "s-2";
  sigs.push_back(heartbeat::build_payload(other, snapshot(), AT)->sig);
  for (const auto& sig : sigs) EXPECT_NE(sig, base->sig);
}

TEST(HeartbeatPayload, FailsOnABadKeyOrAClockBefore1970) {
  // The tick fails with the key decoder's own text.
  const std::pair<const char*, const char*> keys[] = {
      {"zz", "Invalid character 'z' at position 0"},
      {"0g", "Invalid character 'g' at position 1"},
      {"abc", "Odd number of digits"},
  };
  for (const auto& [key, text] : keys) {
    auto bad_key = heartbeat::build_payload(config(key), snapshot(), AT);
    ASSERT_FALSE(bad_key) << key;
    EXPECT_EQ(bad_key.error().display(), text);
    EXPECT_EQ(bad_key.error().chain(), text);
  }
  auto early = heartbeat::build_payload(config(), snapshot(), system_clock::time_point(milliseconds(-5)));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().display(), "system clock is before the Unix epoch");
}

TEST(HeartbeatEvents, ReadsTerminationNotices) {
  struct Case {
    const char* what;
    net::socketio::EventData data;
    std::string reason;
    std::optional<std::string> detail;
  } cases[] = {
      {"reason and session", {{json{{"reason", "proctor_ended"}, {"secureSessionId", "s-1"}}}}, "proctor_ended",
       "session=s-1"},
      {"no argument", {}, "terminated", std::nullopt},
      {"binary", {{json{{"reason", "x"}}}, true}, "terminated", std::nullopt},
      {"plain string", {{json("bye")}}, "terminated", std::nullopt},
      {"reason not a string", {{json{{"reason", 5}}}}, "terminated", std::nullopt},
      {"empty reason kept", {{json{{"reason", ""}}}}, "", std::nullopt},
      {"session not a string", {{json{{"secureSessionId", 7}}}}, "terminated", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto t = heartbeat::parse_terminated(c.data);
    EXPECT_EQ(t.reason, c.reason) << c.what;
    EXPECT_EQ(t.detail, c.detail) << c.what;
  }
}

TEST(HeartbeatEvents, ConnectErrorsBecomeOneText) {
  EXPECT_EQ(heartbeat::connect_error_text({{json{{"message", "session already ended"}}}}),
            R"({"message":"session already ended"})");
  EXPECT_EQ(heartbeat::connect_error_text({{json("a"), json(1)}}), R"("a" 1)");
  EXPECT_EQ(heartbeat::connect_error_text({{}, true}), "binary connect_error");
}

TEST(HeartbeatEvents, PageEventsCarryTheirPayloads) {
  std::vector<std::pair<std::string, json>> sent;
  heartbeat::EmitFn emit = [&](std::string e, json p) { sent.emplace_back(std::move(e), std::move(p)); };
  heartbeat::emit_termination(emit, {"terminated_by_proctor", std::nullopt});
  heartbeat::emit_termination(emit, {"r", "session=s-1"});
  heartbeat::emit_warn(emit, "Connection error: x");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, "secure-exam://terminated");
  EXPECT_EQ(sent[0].second.dump(), R"({"detail":null,"reason":"terminated_by_proctor"})");
  EXPECT_EQ(sent[1].second.dump(), R"({"detail":"session=s-1","reason":"r"})");
  EXPECT_EQ(sent[2].first, "secure-exam://warn");
  EXPECT_EQ(sent[2].second.dump(), R"({"message":"Connection error: x"})");
}

}  // namespace
}  // namespace pm
