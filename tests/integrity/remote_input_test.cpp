#include "integrity/remote_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "integrity/snapshot.h"
#include "platform/fake/processes.h"
#include "platform/input_sources.h"
#include "support/x_session.h"

namespace pm {
namespace {

using testing::pump_until;

// The watch on a real X server, with xdotool sending keys and clicks through
// XTEST into a window with a text field.
class RemoteInputTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  GtkWidget* entry = nullptr;
  platform::fake::FakeProcesses table;
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }, integrity::remote_input::take_seen};

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    window = session->new_window(640, 400);
    entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show(entry);
    gtk_window_present(window);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(entry) && gtk_window_is_active(window); }));
    gtk_widget_grab_focus(entry);
  }

  void TearDown() override {
    integrity::remote_input::stop();
    if (session != nullptr) session->close_windows();
  }

  void xdotool(const std::string& args) {
    const std::string command = "DISPLAY=" + session->display_name() + " xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  bool snapshot_recording() { return integrity::collect_snapshot({}, machine).screen_recording; }
};

TEST_F(RemoteInputTest, OnlyTheServersXtestDevicesCountAsInjecting) {
  auto watch = platform::InputSourceWatch::open(session->display_name());
  ASSERT_TRUE(watch) << watch.error().chain();
  std::vector<std::string> names = (*watch)->injecting_devices();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Virtual core XTEST keyboard", "Virtual core XTEST pointer"}));
}

TEST_F(RemoteInputTest, InjectedKeysAndClicksAreRemoteControlForOneSnapshotAndStillArrive) {
  integrity::remote_input::start(session->display_name());
  ASSERT_TRUE(pump_until([] { return integrity::remote_input::watching(); }));
  EXPECT_FALSE(snapshot_recording()) << "nothing injected yet";

  xdotool("type --delay 20 answer");
  ASSERT_TRUE(pump_until([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "answer"; }))
      << "the keys are not blocked; the field holds: " << gtk_entry_get_text(GTK_ENTRY(entry));
  ASSERT_TRUE(pump_until([] { return integrity::remote_input::SEEN.load(); }));
  EXPECT_TRUE(snapshot_recording());
  EXPECT_FALSE(snapshot_recording()) << "counted for the snapshot that took it only";

  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(entry), &x, &y);
  xdotool("mousemove " + std::to_string(x + 10) + " " + std::to_string(y + 5) + " click 1");
  ASSERT_TRUE(pump_until([] { return integrity::remote_input::SEEN.load(); })) << "a click counts too";
  EXPECT_TRUE(snapshot_recording());

  integrity::remote_input::stop();
  EXPECT_FALSE(integrity::remote_input::watching());
  xdotool("type x");
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(snapshot_recording()) << "no watch after the exam";
}

}  // namespace
}  // namespace pm
