#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "crash/logger.h"
#include "shell/bridge.h"

namespace pm {
namespace {

using ojson = nlohmann::ordered_json;

struct RecordingReply : shell::Reply {
  std::optional<ojson> value;
  std::optional<std::string> error;
  void resolve(ojson v) override { value = std::move(v); }
  void reject(std::string t) override { error = std::move(t); }
};

void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The refusal lines of the log ring, oldest first.
std::vector<std::string> refusal_lines() {
  std::vector<std::string> out;
  for (const auto& line : crash::recent_logs()) {
    if (line.find("bridge: refused") != std::string::npos) out.push_back(line);
  }
  return out;
}

class BridgeTest : public ::testing::Test {
 protected:
  shell::Bridge bridge{"main",
                       {{"plugin:event|listen", {{"main"}, true}},
                        {"plugin:event|unlisten", {{"main"}, true}},
                        {"plugin:event|emit", {{"main"}, true}},
                        {"plugin:app|version", {{"other"}, true}}}};
  std::vector<std::string> scripts;

  void SetUp() override {
    bridge.set_script_runner([this](std::string s) { scripts.push_back(std::move(s)); });
    bridge.add_shell_command("plugin:app|version",
                             [](const shell::Invocation&, shell::ReplyPtr r) { r->resolve("0.1.20"); });
  }

  // A message as the bootstrap sends it: the secret, then the JSON body.
  std::shared_ptr<RecordingReply> call(const ojson& body, bool origin_ok = true) {
    auto reply = std::make_shared<RecordingReply>();
    bridge.handle(bridge.secret() + body.dump(), origin_ok, reply);
    return reply;
  }
  ojson msg(const std::string& cmd, ojson args = ojson::object()) {
    return ojson{{"cmd", cmd}, {"args", std::move(args)}};
  }
};

TEST_F(BridgeTest, RefusalsComeBeforeAnythingRuns) {
  bool ran = false;
  bridge.set_command_handler([&](shell::Invocation, shell::ReplyPtr r) {
    ran = true;
    r->resolve(nullptr);
  });
  struct Case {
    std::string text;
    bool origin_ok;
    std::string error;
  };
  const std::string secret = bridge.secret();
  std::string deep = secret + R"({"cmd":"x","args":)";
  for (int i = 0; i < 130; ++i) deep += R"({"a":)";
  deep += "1";
  for (int i = 0; i < 130; ++i) deep += "}";
  deep += "}";
  const std::vector<Case> cases = {
      {secret + "not json", true, "malformed bridge message"},
      {secret + "[1,2]", true, "malformed bridge message: not an object"},
      {secret + R"({"args":{}})", true, "malformed bridge message: no command name"},
      {secret + "{\"cmd\":\"x\",\"pad\":\"" + std::string(shell::MAX_MESSAGE_BYTES, 'x') + "\"}", true,
       "malformed bridge message: larger than 4194304 bytes"},
      {deep, true, "malformed bridge message: nested deeper than 128 levels"},
      // Without the secret nothing is read: not even a body that would not parse.
      {R"({"cmd":"x"})", true, "access denied"},
      {"not json", true, "access denied"},
      {std::string(secret.size(), '0') + msg("x").dump(), true, "access denied"},
      {secret.substr(0, 10), true, "access denied"},
      {secret + msg("x").dump(), false, "access denied"},
      {secret + "not json", false, "access denied"},
  };
  for (const auto& c : cases) {
    auto reply = std::make_shared<RecordingReply>();
    bridge.handle(c.text, c.origin_ok, reply);
    ASSERT_TRUE(reply->error) << c.text.substr(0, 60);
    EXPECT_TRUE(reply->error->starts_with(c.error)) << *reply->error;
  }
  EXPECT_FALSE(ran);
}

TEST_F(BridgeTest, RoutesProgramAndShellCommandsWithGrants) {
  auto unknown = call(msg("start_recording"));
  EXPECT_EQ(unknown->error, "Command start_recording not found");

  std::optional<shell::Invocation> seen;
  bridge.set_command_handler([&](shell::Invocation inv, shell::ReplyPtr r) {
    seen = inv;
    r->resolve(ojson{{"b", 1}, {"a", 2}});
  });
  auto ok = call(msg("sign_payload", {{"req", {{"payload", 1}}}}));
  ASSERT_TRUE(ok->value);
  EXPECT_EQ(ok->value->dump(), R"({"b":1,"a":2})");
  EXPECT_EQ(seen->command, "sign_payload");
  EXPECT_EQ(seen->window_label, "main");
  EXPECT_EQ(seen->args.dump(), R"({"req":{"payload":1}})");

  auto missing_args = call(ojson{{"cmd", "kiosk_painted"}});
  EXPECT_EQ(seen->args, ojson::object());
  EXPECT_TRUE(missing_args->value);

  // An argument body that is not an object reaches the command as it is.
  for (const ojson& body : {ojson::array({1}), ojson(5), ojson("text"), ojson(nullptr)}) {
    EXPECT_TRUE(call(msg("sign_payload", body))->value) << body.dump();
    EXPECT_EQ(seen->args, body);
  }

  EXPECT_EQ(call(msg("plugin:window|set_size"))->error, "Command plugin:window|set_size not found");
  EXPECT_TRUE(call(msg("plugin:app|version"))->error->find("not allowed") != std::string::npos)
      << "granted to another window only";
}

TEST_F(BridgeTest, EventsReachListenersUntilUnlistened) {
  auto first = call(msg("plugin:event|listen", {{"event", "secure-exam://focus"}, {"target", "any"}, {"handler", 7}}));
  auto second = call(msg("plugin:event|listen", {{"event", "secure-exam://focus"}, {"target", "any"}, {"handler", 9}}));
  ASSERT_TRUE(first->value && second->value);
  EXPECT_NE(*first->value, *second->value);

  bridge.emit("secure-exam://focus", {{"focus", false}});
  bridge.emit("secure-exam://other", {{"x", 1}});
  drain_main_loop();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("__dispatch(7,"), std::string::npos);
  EXPECT_NE(scripts[0].find(R"("payload":{"focus":false})"), std::string::npos);
  EXPECT_NE(scripts[1].find("__dispatch(9,"), std::string::npos);

  auto un = call(msg("plugin:event|unlisten", {{"event", "secure-exam://focus"}, {"eventId", *first->value}}));
  EXPECT_TRUE(un->value);
  scripts.clear();
  bridge.emit("secure-exam://focus", {{"focus", true}});
  drain_main_loop();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("__dispatch(9,"), std::string::npos);

  bridge.reset_listeners();
  scripts.clear();
  bridge.emit("secure-exam://focus", {{"focus", true}});
  drain_main_loop();
  EXPECT_TRUE(scripts.empty());

  for (const ojson& bad : {ojson{{"event", ""}, {"handler", 1}}, ojson{{"event", "a b"}, {"handler", 1}},
                           ojson{{"event", "ok"}, {"handler", -1}}, ojson{{"event", "ok"}}}) {
    EXPECT_TRUE(call(msg("plugin:event|listen", bad))->error) << bad.dump();
  }
}

TEST_F(BridgeTest, AKeptEventSentWhileNobodyListensIsHandedToTheNextListenerOnce) {
  const std::string kept = "secure-exam://terminated";
  std::vector<ojson> unheard;
  bridge.keep_for_next_listener(kept, [&](const nlohmann::json& p) { unheard.push_back(ojson::parse(p.dump())); });
  const auto listen = [&](int handler) {
    auto reply = call(msg("plugin:event|listen", {{"event", kept}, {"target", "any"}, {"handler", handler}}));
    EXPECT_TRUE(reply->value);
    return reply->value.value_or(ojson());
  };

  // Heard by a page: nothing is kept for a later one.
  const auto first = listen(3);
  bridge.emit(kept, {{"reason", "first"}});
  drain_main_loop();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(call(msg("plugin:event|unlisten", {{"event", kept}, {"eventId", first}}))->value);
  listen(4);
  drain_main_loop();
  EXPECT_EQ(scripts.size(), 1u);

  // The page died (its listeners went with it): the last one sent meanwhile
  // goes to the first listener of the next page, and to it alone.
  bridge.reset_listeners();
  scripts.clear();
  bridge.emit(kept, {{"reason", "older"}});
  bridge.emit(kept, {{"reason", "proctor"}});
  bridge.emit("secure-exam://focus", {{"focus", false}});
  drain_main_loop();
  EXPECT_TRUE(scripts.empty());
  ASSERT_EQ(unheard.size(), 2u);
  EXPECT_EQ(unheard[1], (ojson{{"reason", "proctor"}}));
  listen(5);
  listen(6);
  drain_main_loop();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("__dispatch(5,"), std::string::npos);
  EXPECT_NE(scripts[0].find(R"("payload":{"reason":"proctor"})"), std::string::npos);

  EXPECT_FALSE(bridge.take_kept(kept)) << "handed over once";

  // A page that asks takes it instead, and then no listener gets it.
  bridge.reset_listeners();
  scripts.clear();
  bridge.emit(kept, {{"reason", "asked"}});
  drain_main_loop();
  auto taken = bridge.take_kept(kept);
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["reason"], "asked");
  listen(7);
  drain_main_loop();
  EXPECT_TRUE(scripts.empty());

  // An event not marked to be kept is lost with no listener, as before.
  scripts.clear();
  auto focus = call(msg("plugin:event|listen", {{"event", "secure-exam://focus"}, {"target", "any"}, {"handler", 8}}));
  drain_main_loop();
  EXPECT_TRUE(scripts.empty());
}

TEST_F(BridgeTest, BootstrapHoldsTheSecretAndDefinesTheGlobal) {
  const auto script = bridge.bootstrap_script();
  EXPECT_NE(script.find("\"" + bridge.secret() + "\""), std::string::npos);
  EXPECT_EQ(script.find("__SECRET__"), std::string::npos);
  EXPECT_NE(script.find("'__PM_IPC__'"), std::string::npos);
  EXPECT_EQ(script.find("__MAX_CHARS__"), std::string::npos);
  shell::Bridge other("main", {});
  EXPECT_NE(other.secret(), bridge.secret());
  EXPECT_EQ(bridge.secret().size(), 64u);
}

// A flood of refused messages leaves a few counted lines in the log ring, not
// one line per message.
TEST(BridgeRefusals, AreLoggedOncePerWindowWithACount) {
  crash::init_logging();
  shell::Bridge bridge{"main", {}, {shell::MAX_MESSAGE_BYTES, std::chrono::milliseconds(50)}};
  const auto before = refusal_lines().size();
  constexpr int FLOOD = 300;
  for (int i = 0; i < FLOOD; ++i) {
    auto reply = std::make_shared<RecordingReply>();
    if (i % 2 == 0) {
      bridge.refuse(reply);
    } else {
      bridge.handle(R"({"secret":"guess","cmd":"system_info"})", true, reply);
    }
    ASSERT_EQ(reply->error, shell::ACCESS_DENIED);
  }
  // Wait for the window's line with the count (a bound against hanging).
  auto counted = [&] {
    std::uint64_t total = 0;
    const auto lines = refusal_lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      const auto more = lines[i].find("refused ");
      const auto n = std::strtoull(lines[i].c_str() + more + 8, nullptr, 10);
      total += n == 0 ? 1 : n;
    }
    return total;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (counted() < FLOOD && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(counted(), static_cast<std::uint64_t>(FLOOD));
  const auto lines = refusal_lines();
  ASSERT_GE(lines.size(), before + 2);
  EXPECT_LT(lines.size() - before, 10u);
  EXPECT_NE(lines[before].find("bridge: refused a message from outside the app's top frame"), std::string::npos);
  EXPECT_NE(lines[before + 1].find(" more messages from outside the app's top frame in the last 50 ms"), std::string::npos)
      << lines[before + 1];
}

}  // namespace
}  // namespace pm
