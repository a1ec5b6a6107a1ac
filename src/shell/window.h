// The main window: a GTK window holding the webview that shows the page from
// the app scheme, with the bridge attached and navigation locked to the app.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "shell/bridge.h"
#include "shell/navigation_policy.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace pm::shell {

enum class WindowEvent { FocusGained, FocusLost, CloseRequested };

struct ShellOptions {
  bool automation = false;  // honoured only in builds with automation enabled
  std::string data_dir;     // website data (local storage) lives here
};

class MainWindow {
 public:
  // Returns true from the handler to prevent a requested close.
  using EventHandler = std::function<bool(WindowEvent)>;

  MainWindow(const config::AppConfig& config, const config::WindowConfig& window,
             const ShellOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // The window with that label while it exists (commands name their calling
  // window by label); main thread only.
  static MainWindow* find(const std::string& label);

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] GtkWidget* widget() const { return window_; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] Bridge& bridge() { return *bridge_; }
  [[nodiscard]] const NavigationPolicy& navigation() const { return navigation_; }
  void set_event_handler(EventHandler handler) { on_event_ = std::move(handler); }
  bool dispatch_event(WindowEvent e) { return on_event_ ? on_event_(e) : false; }

  void show_and_load();

 private:
  std::string label_;
  NavigationPolicy navigation_;
  std::string start_uri_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  EventHandler on_event_;
};

// Whether this build allows automation at all.
bool automation_supported();

}  // namespace pm::shell
