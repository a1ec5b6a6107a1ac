#!/usr/bin/python3
"""The floor of the typing benchmark: a bare WebKitGTK window over the whole
screen with one editable area and nothing else, drawn the way the client draws
(compositing off). It prints "ready" once the area has the keyboard focus, and
on standard input's end prints the key-to-paint times it measured as one JSON
list, then quits."""
import json
import sys
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

PAGE = """<!doctype html><html><body style="margin:0;font:16px sans-serif">
<div id="area" contenteditable="true" style="width:100vw;height:100vh;padding:16px;box-sizing:border-box;outline:none"></div>
<script>%s</script></body></html>"""


def main():
    probe = open(sys.argv[1], encoding="utf-8").read()
    settings = WebKit2.Settings()
    settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    view = WebKit2.WebView.new_with_settings(settings)
    window = Gtk.Window()
    window.set_default_size(1920, 1080)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)

    def loaded(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            view.grab_focus()
            view.run_javascript("document.getElementById('area').focus()", None, None, None)
            print("ready", flush=True)

    view.connect("load-changed", loaded)
    view.load_html(PAGE % probe, "https://bench.invalid/")
    window.fullscreen()
    window.show_all()

    def report(_source, result, _data):
        value = view.run_javascript_finish(result).get_js_value()
        print(value.to_string(), flush=True)
        Gtk.main_quit()

    def on_eof():
        view.run_javascript("JSON.stringify(window.__keyTimes.splice(0))", None, report, None)
        return False

    def wait_for_eof():
        sys.stdin.read()
        GLib.idle_add(on_eof)

    threading.Thread(target=wait_for_eof, name="stdin-watch", daemon=True).start()
    Gtk.main()


if __name__ == "__main__":
    main()
