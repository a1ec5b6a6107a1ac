#include "ipc/probe_commands.h"

#include <gtest/gtest.h>

#include "ipc/heartbeat_commands.h"
#include "platform/fake/processes.h"

namespace pm {
namespace {

using ipc::Json;

TEST(ProbeCommands, SnapshotReplyKeepsItsKeyOrder) {
  platform::fake::FakeProcesses table;
  table.add("Discord");
  integrity::Machine machine{&table, [] { return 1u; }, [] { return true; }};
  const auto out = ipc::snapshot_integrity({"discord"}, machine);
  EXPECT_EQ(ipc::to_json(out).dump(),
            R"({"focus":true,"fullscreen":false,"screen_count":1,"devtools":false,"vm_detected":true,)"
            R"("blacklisted_procs":["Discord"],"screen_recording":false})");
}

TEST(ProbeCommands, ClosingAnswersWhatIsStillRunning) {
  platform::fake::FakeProcesses table;
  table.add("chat");
  table.make_unkillable(table.add("chatd"));
  EXPECT_EQ(ipc::close_blocked_processes({"chat"}, table, {std::chrono::milliseconds(0)}),
            std::vector<std::string>{"chatd"});
  EXPECT_TRUE(ipc::close_blocked_processes({}, table).empty());
}

TEST(ProbeCommands, RowsReadTheirBlacklist) {
  ipc::CommandTable table;
  ipc::register_probe_commands(table);
  ipc::register_heartbeat_commands(table, [](std::string, nlohmann::json) {});
  ipc::AppState state;
  struct Case {
    const char* command;
    Json args;
    bool ok;
    std::string text;  // the rejection, or the reply's JSON
  } cases[] = {
      {"scan_processes", Json::object(), false, "invalid args `blacklist` for command `scan_processes`: command scan_processes missing required key blacklist"},
      {"scan_processes", Json{{"blacklist", nullptr}}, false,
       "invalid args `blacklist` for command `scan_processes`: invalid type: null, expected a sequence"},
      {"scan_processes", Json{{"blacklist", Json::array()}}, true, "[]"},
      {"close_blocked_processes", Json{{"blacklist", Json::array({""})}}, true, "[]"},
      {"stop_heartbeat", Json::object(), true, "null"},
      {"start_heartbeat", Json{{"req", 5}}, false,
       "invalid args `req` for command `start_heartbeat`: invalid type: integer `5`, expected struct "
       "StartHeartbeatRequest"},
  };
  for (const auto& c : cases) {
    const ipc::Command* command = table.find(c.command);
    ASSERT_NE(command, nullptr) << c.command;
    ipc::Call call{c.command, ipc::Call::Body::Object, c.args, "main"};
    ipc::Args args(call, state);
    auto r = command->handler(args);
    ASSERT_EQ(r.has_value(), c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(r ? r->dump() : r.error().display(), c.text) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(table.find("snapshot_integrity")->runs, ipc::Runs::Main);
  EXPECT_EQ(table.find("close_blocked_processes")->runs, ipc::Runs::Task);
  EXPECT_EQ(table.find("start_heartbeat")->runs, ipc::Runs::Task);
  EXPECT_EQ(table.find("stop_heartbeat")->runs, ipc::Runs::Main);
}

}  // namespace
}  // namespace pm
