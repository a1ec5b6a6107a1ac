#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/log.h"
#include "core/log_targets.h"
#include "shell/asset_scheme.h"
#include "shell/main_loop.h"
#include "shell/render_policy.h"
#include "shell/shell_commands.h"
#include "shell/web_process_watch.h"

namespace pm::shell {
namespace {

bool is_app_uri(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(std::string(APP_ORIGIN) + "/");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  gboolean handled = FALSE;
  run_guarded([&] {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      PM_WARN(targets::SHELL, "shell: refused to open a new window");
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
      return;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      // Judged before the request leaves: a refused navigation sends nothing
      // (no query, no form body) anywhere.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (static_cast<MainWindow*>(data)->navigation().allows(uri != nullptr ? uri : "")) return;
      PM_WARN(targets::SHELL, "shell: refused to navigate the exam window away from the app");
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
      return;
    }
    // Frames (video embeds) may load other origins under the content security
    // policy; only the main frame's document must stay the app's own.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
    if (is_app_uri(webkit_uri_request_get_uri(request))) return;
    PM_WARN(targets::SHELL, "shell: refused to navigate the exam window away from the app");
    webkit_policy_decision_ignore(decision);
    handled = TRUE;
  });
  return handled;
}

// Main thread only, as every window operation.
std::map<std::string, MainWindow*>& windows_by_label() {
  static auto* windows = new std::map<std::string, MainWindow*>();
  return *windows;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  run_guarded([&] { static_cast<MainWindow*>(data)->dispatch_event(WindowEvent::FocusGained); });
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  run_guarded([&] { static_cast<MainWindow*>(data)->dispatch_event(WindowEvent::FocusLost); });
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  bool prevent = false;
  run_guarded(
      [&] { prevent = static_cast<MainWindow*>(data)->dispatch_event(WindowEvent::CloseRequested); });
  return prevent ? TRUE : FALSE;
}

// A failed main-frame load away from the app would replace the exam page with
// an error page; keeping the current page is what the student needs.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
  if (is_app_uri(uri)) return FALSE;
  PM_WARN(targets::SHELL, "shell: kept the exam page after a failed load away from the app");
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  run_guarded([&] { static_cast<MainWindow*>(data)->bridge().reset_listeners(); });
}

// A dead page hears nothing: what is sent to it until the next page listens
// must not count as heard.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  run_guarded([&] { static_cast<MainWindow*>(data)->bridge().reset_listeners(); });
}

// No menu of WebKit's own in any frame of the exam window (the page can
// only stop it in its own document).
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Nothing enters the exam window by drag and drop: the drag's data is never
// asked for, so WebKit neither inserts dragged text (where paste is blocked)
// nor loads a dropped link. The drop is accepted only to be refused, and it
// reaches the page as the paste it amounts to, which the page reports where
// the clipboard is blocked.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gtk_drag_finish(context, FALSE, FALSE, time);
  PM_WARN(targets::SHELL, "shell: refused a drop onto the exam window");
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view),
                                      "window.dispatchEvent(new ClipboardEvent('paste', {cancelable: true}))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
  g_signal_stop_emission_by_name(view, "drag-leave");
}

void refuse_drops_and_menus(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
}

void set_icon(GtkWidget* window, const std::string& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

#ifdef PM_ENABLE_AUTOMATION
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<MainWindow*>(data)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* window = static_cast<MainWindow*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "pellomarin-secure-client");
  webkit_application_info_set_version(info, 0, 1, 20);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), window);
}
#endif

}  // namespace

bool automation_supported() {
#ifdef PM_ENABLE_AUTOMATION
  return true;
#else
  return false;
#endif
}

MainWindow::MainWindow(const config::AppConfig& config, const config::WindowConfig& window,
                       const ShellOptions& options)
    : label_(window.label), navigation_(config.content_security_policy) {
  std::map<std::string, Grant> grants;
  for (const auto& [cmd, g] : config.grants) grants[cmd] = Grant{g.windows, g.local};
  bridge_ = std::make_unique<Bridge>(label_, std::move(grants));

  const bool automation = options.automation && automation_supported();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (options.data_dir + "/webview").c_str(), "base-cache-directory",
      (options.data_dir + "/webview-cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_app_scheme(context_, *config.assets, config.content_security_policy);
#ifdef PM_ENABLE_AUTOMATION
  if (automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automation ? TRUE : FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation ? TRUE : FALSE);
  apply_render_policy(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(settings);
  bridge_->attach(view_, content);
  g_object_unref(content);
  register_shell_commands(*bridge_, *this, config);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), window.width, window.height);
  if (window.min_width || window.min_height) {
    GdkGeometry hints{};
    hints.min_width = window.min_width.value_or(0);
    hints.min_height = window.min_height.value_or(0);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  set_icon(window_, config.window_icon_png);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  refuse_drops_and_menus(view_);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  watch_web_process(GTK_WINDOW(window_), view_);

  start_uri_ = std::string(APP_ORIGIN) + "/" + window.url;
  windows_by_label()[label_] = this;
}

MainWindow::~MainWindow() {
  auto it = windows_by_label().find(label_);
  if (it != windows_by_label().end() && it->second == this) windows_by_label().erase(it);
}

MainWindow* MainWindow::find(const std::string& label) {
  auto it = windows_by_label().find(label);
  return it != windows_by_label().end() ? it->second : nullptr;
}

void MainWindow::show_and_load() {
  gtk_widget_show_all(window_);
  webkit_web_view_load_uri(view_, start_uri_.c_str());
}

}  // namespace pm::shell
