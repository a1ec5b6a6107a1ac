#!/usr/bin/python3
"""Another application on the desktop and the PRIMARY selection.

"read": asks for PRIMARY as text and prints it as JSON (null when there is
none or the owner refused). "own TEXT": takes PRIMARY with TEXT, prints
"ready" and serves it until killed."""
import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

primary = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY)
if sys.argv[1] == "read":
    print(json.dumps(primary.wait_for_text()), flush=True)
else:
    primary.set_text(sys.argv[2], -1)
    print("ready", flush=True)
    Gtk.main()
