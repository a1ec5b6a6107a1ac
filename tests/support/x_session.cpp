#include "support/x_session.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace pm::testing {
namespace {

// Open descriptors without close-on-exec (the X server's -displayfd) are inherited.
int spawn_process(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra_env) {
      if (entry.substr(0, entry.find('=')) == x.substr(0, x.find('='))) replaced = true;
    }
    if (!replaced) env_store.push_back(entry);
  }
  for (const auto& x : extra_env) env_store.push_back(x);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void end_process(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

bool window_manager_ready(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  bool ready = false;
  if (check != None) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      ready = items == 1;
      XFree(data);
    }
  }
  XCloseDisplay(dpy);
  return ready;
}

}  // namespace

XSession* XSession::shared(std::string& why) {
  static std::string failure;
  static XSession* session = [] {
    std::unique_ptr<XSession> s = start(failure);
    if (!s) return static_cast<XSession*>(nullptr);
    s->end_after_exit();
    std::atexit([] { session->end(); });
    return s.release();
  }();
  why = failure;
  return session;
}

std::unique_ptr<XSession> XSession::start(std::string& why) {
  std::unique_ptr<XSession> s(new XSession());
  int fds[2];
  if (::pipe(fds) != 0) {
    why = "pipe failed";
    return nullptr;
  }
  // The tests' one way to start an X server: it writes the display number
  // it took to the given descriptor when ready, and ends the server on SIGTERM.
  s->xvfb_pid_ = spawn_process({PM_SOURCE_DIR "/tests/e2e/lib/xvfb", "serve", "-s", "-screen 0 1920x1080x24 -noreset",
                                "-displayfd", std::to_string(fds[1])},
                               {});
  ::close(fds[1]);
  if (s->xvfb_pid_ < 0) {
    ::close(fds[0]);
    why = "Xvfb did not start";
    return nullptr;
  }
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    why = "Xvfb reported no display";
    return nullptr;
  }
  s->display_ = ":" + number;
  {
    char dir_template[] = "/tmp/pm-openbox-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) {
      why = "mkdtemp failed";
      return nullptr;
    }
    s->config_dir_ = dir_template;
    const std::string rc = s->config_dir_ + "/rc.xml";
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<focus><focusNew>yes</focusNew></focus><keyboard/><mouse/>"
                         "</openbox_config>\n";
    s->wm_pid_ = spawn_process({"openbox", "--sm-disable", "--config-file", rc},
                               {"DISPLAY=" + s->display_, "HOME=" + s->config_dir_,
                                "XDG_CONFIG_HOME=" + s->config_dir_});
    if (s->wm_pid_ < 0) {
      why = "openbox did not start";
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!window_manager_ready(s->display_)) {
      if (std::chrono::steady_clock::now() > deadline) {
        why = "openbox did not manage the screen";
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return s;
}

// Stopping the server while this process still runs (at exit, with other
// threads and the toolkit's connection alive) could make the toolkit end the
// process with status 1 after every test had passed. A watcher process stops
// the server and the window manager once this process has gone: it waits for
// the end of a pipe that only this process holds open.
void XSession::end_after_exit() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (watcher == 0) {
    // Only async-signal-safe calls here: the parent may have other threads.
    for (int fd = 0; fd < 1024; ++fd) {
      if (fd != fds[0]) ::close(fd);
    }
    char byte = 0;
    for (;;) {
      const ssize_t n = ::read(fds[0], &byte, 1);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    if (wm_pid_ > 0) ::kill(wm_pid_, SIGTERM);
    if (xvfb_pid_ > 0) ::kill(xvfb_pid_, SIGTERM);
    ::_exit(0);
  }
  ::close(fds[0]);
  // fds[1] stays open, and closed on exec, until this process ends.
  ended_by_watcher_ = true;
}

void XSession::end() {
  if (!ended_by_watcher_) {
    end_process(wm_pid_);
    end_process(xvfb_pid_);
  }
  if (!config_dir_.empty()) std::filesystem::remove_all(config_dir_);
}

GdkDisplay* XSession::gdk_display() {
  if (gdk_ != nullptr) return gdk_;
  // GTK not started yet: this server becomes the default display.
  if (gdk_display_get_default() == nullptr) {
    setenv("DISPLAY", display_.c_str(), 1);
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  }
  GdkDisplay* current = gdk_display_get_default();
  gdk_ = display_ == gdk_display_get_name(current) ? current : gdk_display_open(display_.c_str());
  return gdk_;
}

void XSession::close_windows() {
  while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back()));
  pump();
}

GtkWindow* XSession::new_window(int width, int height) {
  GdkDisplay* display = gdk_display();
  if (display == nullptr) return nullptr;
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_screen(window, gdk_display_get_default_screen(display));
  gtk_window_set_title(window, "kiosk test window");
  gtk_window_set_default_size(window, width, height);
  gtk_widget_show_all(GTK_WIDGET(window));
  windows_.push_back(window);
  // A window a test closed itself is no longer ours to destroy.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto& list = static_cast<XSession*>(self)->windows_;
                     std::erase(list, GTK_WINDOW(w));
                   }),
                   this);
  return window;
}

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> wm_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  std::vector<std::string> names;
  if (gdk == nullptr) return names;
  Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, GDK_WINDOW_XID(gdk), XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      char* name = XGetAtomName(dpy, atoms[i]);
      names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

std::optional<unsigned long> cardinal_property(GtkWindow* window, const std::string& name) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return std::nullopt;
  Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(dpy, GDK_WINDOW_XID(gdk), XInternAtom(dpy, name.c_str(), False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs, sign-extended.
    if (items == 1) value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    XFree(data);
  }
  return value;
}

bool has_wm_state(GtkWindow* window, const std::string& state) {
  for (const auto& name : wm_state(window)) {
    if (name == state) return true;
  }
  return false;
}

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace pm::testing
