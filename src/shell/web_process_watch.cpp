#include "shell/web_process_watch.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/log.h"
#include "core/log_targets.h"
#include "crash/filing.h"
#include "shell/main_loop.h"

namespace pm::shell {

bool ReloadBudget::take(Clock::time_point now) {
  while (!deaths_.empty() && now - deaths_.front() >= settings_.window) deaths_.pop_front();
  deaths_.push_back(now);
  return deaths_.size() <= settings_.max_reloads;
}

std::string termination_reason_text(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated";
    default:
      return "unknown reason";
  }
}

namespace {

struct Watch {
  GtkWindow* window;
  WebKitWebView* view;
  ReloadBudget budget;
  GtkWidget* message = nullptr;  // in the window in place of the view while shown
  GtkWidget* heading = nullptr;  // of the message while shown
  GtkWidget* text = nullptr;
};

constexpr const char* WATCH_KEY = "pm-web-process-watch";

void set_heading(GtkWidget* label, const char* heading) {
  gchar* markup = g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>", heading);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
}

// The page address without query or fragment: what the report needs to say
// where the student was.
std::string page_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string page = uri != nullptr ? uri : "";
  if (auto cut = page.find_first_of("?#"); cut != std::string::npos) page.resize(cut);
  return page;
}

void on_try_again(GtkButton*, gpointer data);

GtkWidget* build_message(Watch& watch) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_name(box, "pm-page-stopped");
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(box, 480, -1);

  GtkWidget* heading = gtk_label_new(nullptr);
  set_heading(heading, PAGE_STOPPED_HEADING);

  GtkWidget* text = gtk_label_new(PAGE_STOPPED_TEXT);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);

  GtkWidget* button = gtk_button_new_with_label(TRY_AGAIN_LABEL);
  gtk_widget_set_name(button, "pm-try-again");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_try_again), &watch);

  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  watch.heading = heading;
  watch.text = text;
  return box;
}

// The view leaves the window but is kept, so that trying again can put it
// back with its session, its bridge and its automation intact.
void show_message(Watch& watch) {
  if (watch.message != nullptr) return;
  g_object_ref(watch.view);
  gtk_container_remove(GTK_CONTAINER(watch.window), GTK_WIDGET(watch.view));
  watch.message = build_message(watch);
  gtk_container_add(GTK_CONTAINER(watch.window), watch.message);
  gtk_widget_show_all(watch.message);
}

void on_try_again(GtkButton*, gpointer data) {
  run_guarded([&] {
    auto& watch = *static_cast<Watch*>(data);
    if (watch.message == nullptr) return;
    gtk_container_remove(GTK_CONTAINER(watch.window), watch.message);
    watch.message = nullptr;
    watch.heading = nullptr;
    watch.text = nullptr;
    gtk_container_add(GTK_CONTAINER(watch.window), GTK_WIDGET(watch.view));
    g_object_unref(watch.view);
    gtk_widget_show(GTK_WIDGET(watch.view));
    watch.budget.reset();
    PM_INFO(targets::SHELL, "shell: the student asked to load the exam page again");
    webkit_web_view_reload(watch.view);
  });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  run_guarded([&] {
    auto& watch = *static_cast<Watch*>(data);
    const bool reload = watch.budget.take(ReloadBudget::Clock::now());
    const std::string why = termination_reason_text(reason);
    if (reload) {
      PM_WARN(targets::SHELL, "shell: the page's web process ended ({}); reloading the page", why);
    } else {
      PM_WARN(targets::SHELL,
              "shell: the page's web process ended ({}) {} times in a row; showing the window's "
              "own message",
              why, watch.budget.deaths());
    }
    crash::report_web_process_terminated(why, page_of(view), watch.budget.deaths(), reload);
    if (reload) {
      webkit_web_view_reload(view);
    } else {
      show_message(watch);
    }
  });
}

}  // namespace

void watch_web_process(GtkWindow* window, WebKitWebView* view, WebProcessWatchSettings settings) {
  auto* watch = new Watch{window, view, ReloadBudget(settings)};
  g_object_set_data_full(G_OBJECT(view), WATCH_KEY, watch,
                         [](gpointer p) { delete static_cast<Watch*>(p); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), watch);
}

bool say_page_terminated(WebKitWebView* view) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), WATCH_KEY));
  if (watch == nullptr || watch->message == nullptr) return false;
  set_heading(watch->heading, PAGE_TERMINATED_HEADING);
  gtk_label_set_text(GTK_LABEL(watch->text), PAGE_TERMINATED_TEXT);
  PM_INFO(targets::SHELL, "shell: the exam was ended while the window showed its own message; it says so now");
  return true;
}

}  // namespace pm::shell
