#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kiosk/kiosk.h"
#include "support/x_session.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pm {
namespace {

using testing::pump_until;

// What another client got when it asked for PRIMARY.
struct Answer {
  bool answered = false;            // a SelectionNotify came
  std::optional<std::string> text;  // the selection's text, if it was served
};

// The exam window, whose process takes PRIMARY as the web view does on a
// selection, and another client on the same server that reads PRIMARY.
class PrimarySelectionTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  Display* other = nullptr;
  Window requestor = 0;

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    window = session->new_window(800, 600);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    other = XOpenDisplay(session->display_name().c_str());
    ASSERT_NE(other, nullptr);
    requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSync(other, False);
  }

  void TearDown() override {
    if (window != nullptr) (void)kiosk::leave(window);
    if (other != nullptr) XCloseDisplay(other);
    if (session != nullptr) session->close_windows();
  }

  // A selection in the window: its process claims PRIMARY with the text.
  void select(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get_for_display(session->gdk_display(), GDK_SELECTION_PRIMARY),
                           text.c_str(), -1);
    gdk_display_flush(session->gdk_display());
  }

  bool owned_by_anyone() {
    const Window owner = XGetSelectionOwner(other, XA_PRIMARY);
    return owner != None;
  }

  // Asks for PRIMARY as text, serving the window's main loop meanwhile.
  Answer read_primary() {
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    const Atom into = XInternAtom(other, "PM_TEST_PRIMARY", False);
    XConvertSelection(other, XA_PRIMARY, utf8, into, requestor, CurrentTime);
    XFlush(other);
    Answer answer;
    pump_until([&] {
      while (XPending(other) > 0) {
        XEvent event;
        XNextEvent(other, &event);
        if (event.type != SelectionNotify) continue;
        answer.answered = true;
        if (event.xselection.property == None) return true;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(other, requestor, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr) {
          answer.text = std::string(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) XFree(data);
        return true;
      }
      return false;
    }, std::chrono::seconds(3));
    return answer;
  }
};

TEST_F(PrimarySelectionTest, TheExamNeitherKeepsNorServesPrimary) {
  select("before the exam");
  ASSERT_EQ(read_primary().text, "before the exam") << "another client reads PRIMARY outside the exam";

  ASSERT_TRUE(kiosk::enter(window));
  EXPECT_TRUE(pump_until([&] { return !owned_by_anyone(); })) << "dropped at kiosk entry";
  EXPECT_EQ(read_primary().text, std::nullopt);

  // A selection in the page during the exam: given up again, and a request
  // that comes before that is answered with nothing.
  select("the student's answer");
  const Answer asked_at_once = read_primary();
  EXPECT_EQ(asked_at_once.text, std::nullopt);
  EXPECT_TRUE(asked_at_once.answered) << "refused, not left waiting";
  EXPECT_TRUE(pump_until([&] { return !owned_by_anyone(); }));
  EXPECT_EQ(read_primary().text, std::nullopt);

  ASSERT_TRUE(kiosk::leave(window));
  select("after the exam");
  EXPECT_EQ(read_primary().text, "after the exam") << "PRIMARY is the process's own again";
}

}  // namespace
}  // namespace pm
