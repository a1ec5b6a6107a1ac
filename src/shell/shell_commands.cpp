#include "shell/shell_commands.h"

#include <gtk/gtk.h>

#include "shell/window.h"

namespace pm::shell {
namespace {

using ojson = nlohmann::ordered_json;

GtkWindow* gtk_window_of(MainWindow& w) { return GTK_WINDOW(w.widget()); }

// A command that takes one boolean argument `value`.
ShellCommand bool_setter(MainWindow& window, void (*apply)(GtkWindow*, bool)) {
  return [&window, apply](const Invocation& inv, ReplyPtr reply) {
    auto v = inv.args.find("value");
    if (v == inv.args.end() || !v->is_boolean()) {
      reply->reject("invalid args `value`: expected a boolean");
      return;
    }
    apply(gtk_window_of(window), v->get<bool>());
    reply->resolve(nullptr);
  };
}

ShellCommand action(MainWindow& window, void (*apply)(GtkWindow*)) {
  return [&window, apply](const Invocation&, ReplyPtr reply) {
    apply(gtk_window_of(window));
    reply->resolve(nullptr);
  };
}

ShellCommand query(MainWindow& window, ojson (*read)(GtkWindow*)) {
  return [&window, read](const Invocation&, ReplyPtr reply) { reply->resolve(read(gtk_window_of(window))); };
}

ojson size_of(int w, int h) { return ojson{{"width", w}, {"height", h}}; }

bool has_state(GtkWindow* w, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk != nullptr && (gdk_window_get_state(gdk) & state) != 0;
}

}  // namespace

void register_shell_commands(Bridge& bridge, MainWindow& window, const config::AppConfig& config) {
  const ojson name = config.product_name;
  const ojson version = config.version.text;
  const ojson identifier = config.identifier;
  bridge.add_shell_command("plugin:app|name", [name](const Invocation&, ReplyPtr r) { r->resolve(name); });
  bridge.add_shell_command("plugin:app|version",
                           [version](const Invocation&, ReplyPtr r) { r->resolve(version); });
  bridge.add_shell_command("plugin:app|identifier",
                           [identifier](const Invocation&, ReplyPtr r) { r->resolve(identifier); });

  bridge.add_shell_command("plugin:window|title", query(window, [](GtkWindow* w) -> ojson {
    const char* t = gtk_window_get_title(w);
    return t != nullptr ? t : "";
  }));
  bridge.add_shell_command("plugin:window|inner_size", query(window, [](GtkWindow* w) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return size_of(gtk_widget_get_allocated_width(child), gtk_widget_get_allocated_height(child));
  }));
  bridge.add_shell_command("plugin:window|outer_size", query(window, [](GtkWindow* w) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return size_of(width, height);
  }));
  bridge.add_shell_command("plugin:window|is_fullscreen", query(window, [](GtkWindow* w) -> ojson {
    return has_state(w, GDK_WINDOW_STATE_FULLSCREEN);
  }));
  bridge.add_shell_command("plugin:window|is_focused", query(window, [](GtkWindow* w) -> ojson {
    return gtk_window_has_toplevel_focus(w) != FALSE;
  }));
  bridge.add_shell_command("plugin:window|is_visible", query(window, [](GtkWindow* w) -> ojson {
    return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE;
  }));
  bridge.add_shell_command("plugin:window|is_resizable", query(window, [](GtkWindow* w) -> ojson {
    return gtk_window_get_resizable(w) != FALSE;
  }));
  bridge.add_shell_command("plugin:window|is_decorated", query(window, [](GtkWindow* w) -> ojson {
    return gtk_window_get_decorated(w) != FALSE;
  }));
  bridge.add_shell_command("plugin:window|scale_factor", query(window, [](GtkWindow* w) -> ojson {
    return gtk_widget_get_scale_factor(GTK_WIDGET(w));
  }));

  bridge.add_shell_command("plugin:window|close", action(window, [](GtkWindow* w) { gtk_window_close(w); }));
  bridge.add_shell_command("plugin:window|hide", action(window, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); }));
  bridge.add_shell_command("plugin:window|show", action(window, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }));
  bridge.add_shell_command("plugin:window|set_focus", action(window, [](GtkWindow* w) { gtk_window_present(w); }));
  bridge.add_shell_command("plugin:window|minimize", action(window, [](GtkWindow* w) { gtk_window_iconify(w); }));
  bridge.add_shell_command("plugin:window|maximize", action(window, [](GtkWindow* w) { gtk_window_maximize(w); }));
  bridge.add_shell_command("plugin:window|set_always_on_top", bool_setter(window, [](GtkWindow* w, bool v) {
    gtk_window_set_keep_above(w, v);
  }));
  bridge.add_shell_command("plugin:window|set_decorations", bool_setter(window, [](GtkWindow* w, bool v) {
    gtk_window_set_decorated(w, v);
  }));
  bridge.add_shell_command("plugin:window|set_fullscreen", bool_setter(window, [](GtkWindow* w, bool v) {
    if (v) gtk_window_fullscreen(w); else gtk_window_unfullscreen(w);
  }));
  bridge.add_shell_command("plugin:window|set_resizable", bool_setter(window, [](GtkWindow* w, bool v) {
    gtk_window_set_resizable(w, v);
  }));
  bridge.add_shell_command("plugin:window|set_skip_taskbar", bool_setter(window, [](GtkWindow* w, bool v) {
    gtk_window_set_skip_taskbar_hint(w, v);
    gtk_window_set_skip_pager_hint(w, v);
  }));
  bridge.add_shell_command("plugin:window|set_title", [&window](const Invocation& inv, ReplyPtr reply) {
    auto v = inv.args.find("value");
    if (v == inv.args.end() || !v->is_string()) {
      reply->reject("invalid args `value`: expected a string");
      return;
    }
    gtk_window_set_title(gtk_window_of(window), v->get<std::string>().c_str());
    reply->resolve(nullptr);
  });
  bridge.add_shell_command("plugin:window|set_size", [&window](const Invocation& inv, ReplyPtr reply) {
    auto w = inv.args.find("width");
    auto h = inv.args.find("height");
    if (w == inv.args.end() || h == inv.args.end() || !w->is_number_integer() || !h->is_number_integer()) {
      reply->reject("invalid args: expected integer width and height");
      return;
    }
    gtk_window_resize(gtk_window_of(window), w->get<int>(), h->get<int>());
    reply->resolve(nullptr);
  });
  bridge.add_shell_command("plugin:window|set_position", [&window](const Invocation& inv, ReplyPtr reply) {
    auto x = inv.args.find("x");
    auto y = inv.args.find("y");
    if (x == inv.args.end() || y == inv.args.end() || !x->is_number_integer() || !y->is_number_integer()) {
      reply->reject("invalid args: expected integer x and y");
      return;
    }
    gtk_window_move(gtk_window_of(window), x->get<int>(), y->get<int>());
    reply->resolve(nullptr);
  });
}

}  // namespace pm::shell
