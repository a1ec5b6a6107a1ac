// The PRIMARY selection: on X11, selecting text makes the window its owner,
// and every other client may read it. While refused, this process gives up
// PRIMARY whenever one of its windows (the web view on a selection) takes
// it, and answers every other client's request for it with nothing, also in
// the moment before it has given it up. Main thread only.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace pm::platform {

// Drops PRIMARY now and keeps it dropped on the window's display; nothing
// when refused already or off X11.
void refuse_primary_selection(GtkWindow* window);
// Lets the process own and serve PRIMARY again.
void allow_primary_selection(GtkWindow* window);

}  // namespace pm::platform
