#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crash/state.h"
#include "shell/web_process_watch.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using Clock = shell::ReloadBudget::Clock;

TEST(ReloadBudget, ReloadsUntilTheLimitWithinTheWindowThenStops) {
  shell::ReloadBudget budget({.max_reloads = 3, .window = 60s});
  const auto t0 = Clock::time_point{} + 1000s;
  struct Step {
    std::chrono::seconds at;
    bool reload;
    std::uint32_t deaths;
  };
  const std::vector<Step> steps = {
      {0s, true, 1}, {5s, true, 2}, {10s, true, 3},
      {15s, false, 4},  // a fourth death within the minute: no endless reloads
      {20s, false, 5},
      // Deaths leave the count once a minute old: at 65 s those at 0 s and 5 s
      // have gone, so four stand; at 130 s only the new one does.
      {65s, false, 4}, {130s, true, 1},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(budget.take(t0 + s.at), s.reload) << s.at.count();
    EXPECT_EQ(budget.deaths(), s.deaths) << s.at.count();
  }
  budget.reset();
  EXPECT_TRUE(budget.take(t0 + 131s));
  EXPECT_EQ(budget.deaths(), 1U);
}

TEST(ReloadBudget, DeathsFarApartAreAlwaysReloaded) {
  shell::ReloadBudget budget({.max_reloads = 1, .window = 10s});
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(budget.take(Clock::time_point{} + i * 11s)) << i;
}

TEST(ReloadBudget, ReasonsHaveTheirWords) {
  EXPECT_EQ(shell::termination_reason_text(WEBKIT_WEB_PROCESS_CRASHED), "crashed");
  EXPECT_EQ(shell::termination_reason_text(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT),
            "exceeded memory limit");
  EXPECT_EQ(shell::termination_reason_text(WEBKIT_WEB_PROCESS_TERMINATED_BY_API), "terminated");
}

// The web processes this test process started (WebKit's children).
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == getpid() && comm.starts_with("WebKitWebProces")) found.push_back(std::stoi(name));
  }
  return found;
}

std::vector<nlohmann::json> reports_in(const std::filesystem::path& dir) {
  std::vector<nlohmann::json> reports;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    auto report = nlohmann::json::parse(testing::read_text(entry.path()));
    if (report["kind"] == "WEB_PROCESS_TERMINATED") reports.push_back(std::move(report));
  }
  std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
    return a["context"]["extra"]["deaths"] < b["context"]["extra"]["deaths"];
  });
  return reports;
}

class WebProcessWatchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    // Upload passes started by each report must fail at once and keep the files.
    setenv("PM_API_ORIGIN", "http://127.0.0.1:9", 1);
    // Set once per process: the tests of one run share the folder.
    static auto* crashes = new testing::TempDir();
    if (crash::CRASH_DIR.get() == nullptr) {
      ASSERT_TRUE(crash::CRASH_DIR.set(crashes->path()));
    }
    page = pages.path() / "exam.html";
    std::ofstream(page) << "<!doctype html><title>exam</title><p>the exam</p>";
    window = session->new_window(800, 600);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                       if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(d);
                     }),
                     &loads);
    shell::watch_web_process(window, view, {.max_reloads = 2, .window = 60s});
    webkit_web_view_load_uri(view, ("file://" + page.string()).c_str());
    ASSERT_TRUE(testing::pump_until([&] { return loads == 1 && !web_processes().empty(); }, 30s));
  }

  GtkWidget* child() const { return gtk_bin_get_child(GTK_BIN(window)); }

  static std::vector<GtkWidget*> children_of(GtkWidget* message) {
    std::vector<GtkWidget*> found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(message));
    for (GList* c = children; c != nullptr; c = c->next) found.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
  }
  static GtkWidget* button_of(GtkWidget* message) {
    for (GtkWidget* w : children_of(message)) {
      if (GTK_IS_BUTTON(w)) return w;
    }
    return nullptr;
  }
  // The texts of the message's labels, in their order.
  static std::vector<std::string> texts_of(GtkWidget* message) {
    std::vector<std::string> texts;
    for (GtkWidget* w : children_of(message)) {
      if (GTK_IS_LABEL(w)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    }
    return texts;
  }

  // Kills the page until the window shows its own message; gives the message.
  GtkWidget* page_stopped() {
    for (int death = 0; death < 3; ++death) webkit_web_view_terminate_web_process(view);
    EXPECT_TRUE(testing::pump_until([&] { return child() != GTK_WIDGET(view); }, 30s));
    return child();
  }

  // Waits for the page to be loaded again after a death.
  void expect_reloaded(int expected_loads) {
    EXPECT_TRUE(testing::pump_until([&] { return loads == expected_loads; }, 30s))
        << "loads: " << loads;
    EXPECT_EQ(child(), GTK_WIDGET(view));
  }

  // Clicks the widget through the X server, as a mouse would.
  void click(GtkWidget* widget) {
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, GTK_WIDGET(window),
                                                 gtk_widget_get_allocated_width(widget) / 2,
                                                 gtk_widget_get_allocated_height(widget) / 2, &x,
                                                 &y));
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
    const std::string command = "DISPLAY=" + session->display_name() +
                                " xdotool mousemove --sync " + std::to_string(ox + x) + " " +
                                std::to_string(oy + y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  testing::XSession* session = nullptr;
  testing::TempDir pages;
  std::filesystem::path page;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  int loads = 0;
};

TEST_F(WebProcessWatchWindow, DeadPageIsReportedAndReloadedUntilTheLimitThenTheWindowSaysSo) {
  // A crash: the web process is killed.
  for (pid_t pid : web_processes()) ::kill(pid, SIGKILL);
  expect_reloaded(2);
  // Another end of the same kind within the minute is reloaded too.
  webkit_web_view_terminate_web_process(view);
  expect_reloaded(3);

  // The third within the minute is one too many: the window shows its own
  // message in place of the page and keeps it.
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(testing::pump_until([&] { return child() != GTK_WIDGET(view); }, 30s));
  GtkWidget* message = child();
  EXPECT_STREQ(gtk_widget_get_name(message), "pm-page-stopped");
  testing::pump_until([] { return false; }, 1s);
  EXPECT_EQ(loads, 3) << "no reload after the limit";
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));

  auto reports = reports_in(crash::CRASH_DIR.get()->path);
  ASSERT_EQ(reports.size(), 3U);
  EXPECT_EQ(reports[0]["severity"], "critical");
  EXPECT_EQ(reports[0]["context"]["extra"]["reason"], "crashed");
  EXPECT_EQ(reports[0]["context"]["extra"]["reloaded"], true);
  EXPECT_EQ(reports[0]["context"]["extra"]["page"], "file://" + page.string());
  EXPECT_EQ(reports[1]["context"]["extra"]["reason"], "terminated");
  EXPECT_EQ(reports[2]["context"]["extra"]["reloaded"], false);
  EXPECT_EQ(reports[2]["context"]["extra"]["deaths"], 3);
  EXPECT_NE(reports[2]["message"].get<std::string>().find("not reloaded"), std::string::npos);

  // The student tries again: the page is back and the count starts afresh.
  GtkWidget* button = button_of(message);
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), shell::TRY_AGAIN_LABEL);
  click(button);
  expect_reloaded(4);
  webkit_web_view_terminate_web_process(view);
  expect_reloaded(5);
}

TEST_F(WebProcessWatchWindow, ATerminationWhileTheMessageShowsReplacesItsWordsAndTryingAgainOpensThePage) {
  // While the page shows, the page itself hears of a termination.
  EXPECT_FALSE(shell::say_page_terminated(view));
  EXPECT_EQ(child(), GTK_WIDGET(view));

  GtkWidget* message = page_stopped();
  ASSERT_NE(message, GTK_WIDGET(view));
  EXPECT_EQ(texts_of(message), (std::vector<std::string>{shell::PAGE_STOPPED_HEADING, shell::PAGE_STOPPED_TEXT}));
  EXPECT_TRUE(shell::say_page_terminated(view));
  EXPECT_EQ(texts_of(message),
            (std::vector<std::string>{shell::PAGE_TERMINATED_HEADING, shell::PAGE_TERMINATED_TEXT}));

  const int before = loads;
  // The longer words lay the message out anew before the button is where it shows.
  testing::pump_until([] { return false; }, 500ms);
  click(button_of(message));
  expect_reloaded(before + 1);
  EXPECT_FALSE(shell::say_page_terminated(view));
}

}  // namespace
}  // namespace pm
