#include <gtest/gtest.h>
#include <glib.h>

#include <optional>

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

  std::shared_ptr<RecordingReply> call(const ojson& message, bool origin_ok = true) {
    auto reply = std::make_shared<RecordingReply>();
    bridge.handle(message.dump(), origin_ok, reply);
    return reply;
  }
  ojson msg(const std::string& cmd, ojson args = ojson::object()) {
    return ojson{{"secret", bridge.secret()}, {"cmd", cmd}, {"args", std::move(args)}};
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
  std::string deep = R"({"secret":")" + bridge.secret() + R"(","cmd":"x","args":)";
  for (int i = 0; i < 130; ++i) deep += R"({"a":)";
  deep += "1";
  for (int i = 0; i < 130; ++i) deep += "}";
  deep += "}";
  const std::vector<Case> cases = {
      {"not json", true, "malformed bridge message"},
      {"[1,2]", true, "malformed bridge message: not an object"},
      {R"({"cmd":"x"})", true, "access denied"},
      {R"({"secret":"nope","cmd":"x","args":{}})", true, "access denied"},
      {msg("x").dump(), false, "access denied"},
      {R"({"secret":")" + bridge.secret() + R"(","args":{}})", true, "malformed bridge message: no command name"},
      {R"({"secret":")" + bridge.secret() + R"(","cmd":"x","args":[1]})", true,
       "malformed bridge message: the arguments are not an object"},
      {deep, true, "malformed bridge message: nested deeper than 128 levels"},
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

  auto missing_args = call(ojson{{"secret", bridge.secret()}, {"cmd", "kiosk_painted"}});
  EXPECT_EQ(seen->args, ojson::object());
  EXPECT_TRUE(missing_args->value);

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

TEST_F(BridgeTest, BootstrapHoldsTheSecretAndDefinesTheGlobal) {
  const auto script = bridge.bootstrap_script();
  EXPECT_NE(script.find("\"" + bridge.secret() + "\""), std::string::npos);
  EXPECT_EQ(script.find("__SECRET__"), std::string::npos);
  EXPECT_NE(script.find("'__PM_IPC__'"), std::string::npos);
  shell::Bridge other("main", {});
  EXPECT_NE(other.secret(), bridge.secret());
  EXPECT_EQ(bridge.secret().size(), 64u);
}

}  // namespace
}  // namespace pm
