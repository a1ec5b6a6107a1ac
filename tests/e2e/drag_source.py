#!/usr/bin/python3
"""Another application's window that offers something to drag: a text or a
link, given on the command line. It prints "ready" once shown and, when a
drag ends, "dropped" or "refused" as the target answered."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

kind, value, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

window = Gtk.Window(title="drag-source")
window.move(x, y)
window.set_default_size(200, 120)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)

targets = Gtk.TargetList.new([])
if kind == "uri":
    targets.add_uri_targets(0)
else:
    targets.add_text_targets(0)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_set_target_list(targets)


def on_get(_widget, _context, data, _info, _time):
    if kind == "uri":
        data.set_uris([value])
    else:
        data.set_text(value, -1)


def on_end(_widget, context):
    print("dropped" if Gdk.drag_drop_succeeded(context) else "refused", flush=True)


def on_failed(_widget, _context, _result):
    return False


box.connect("drag-data-get", on_get)
box.connect("drag-end", on_end)
box.connect("drag-failed", on_failed)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
