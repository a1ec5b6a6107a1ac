#!/usr/bin/python3
"""Another application that holds the whole keyboard through a window of its
own off the screen, as a program that reads every key does. It prints "held"
once the grab is taken (or "refused" and the status) and keeps it until it
is killed."""
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

window = Gtk.Window(type=Gtk.WindowType.POPUP)
window.move(-10, -10)
window.set_default_size(1, 1)


def grab(widget, _event):
    seat = Gdk.Display.get_default().get_default_seat()
    status = seat.grab(widget.get_window(), Gdk.SeatCapabilities.KEYBOARD, False, None, None, None, None)
    print("held" if status == Gdk.GrabStatus.SUCCESS else f"refused {status.value_nick}", flush=True)
    return False


window.connect("map-event", grab)
window.show()
Gtk.main()
