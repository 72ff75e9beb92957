// Writing a micro-blog entry in the desktop window, as a person with a
// mouse, keys and the file chooser does it: the micro-blog's personal
// centre offers the write button, the editor takes typed text and two
// pictures chosen from the computer's files, and confirm saves it on the
// test's demo server, whose log shows the uploads, the registrations and
// the save; the editor closes.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "home/RightViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/ActionSheet.h"
#include "server/DemoMicroBlogEntries.h"
#include "tests/host/MicroBlogWindowFixture.h"

// Last: X's headers define words (None, Status) the client's headers use.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace nimbra::test {
namespace {

using microblog::NewBlogViewController;

// The file chooser dialog GTK opened for the native chooser.
GtkFileChooser* shownChooser() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_object_unref(w);
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w)) return GTK_FILE_CHOOSER(w);
  }
  return nullptr;
}

class EntryEditorOnDesktop : public MicroBlogWindowFixture {
 protected:
  // The personal centre's write button clicked: `editor` is the editor
  // once its push came to rest.
  void openEditor(std::shared_ptr<NewBlogViewController>& editor) {
    platform::View::Ptr write;
    openCentreArea(RightViewController::kWriteBlogTag, write);
    if (HasFatalFailure()) return;
    clickWhenReachable(write, "the write button");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return (editor = top<NewBlogViewController>()) != nullptr; })) << "no editor";
    waitForStillScreen("the push of the editor");
  }
  // "Select from Album" of the open source sheet, then `file` in the
  // computer's file chooser.
  void chooseFile(const std::string& file) {
    std::shared_ptr<platform::ActionSheet> sheet;
    ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }))
        << "no source sheet";
    sheet->pressButton(0);
    ASSERT_TRUE(waitUntil([&] { return shownChooser() != nullptr; })) << "no file chooser";
    GtkFileChooser* dialog = shownChooser();
    GFile* chosen = g_file_new_for_path(file.c_str());
    ASSERT_TRUE(gtk_file_chooser_set_file(dialog, chosen, nullptr));
    g_object_unref(chosen);
    ASSERT_TRUE(waitUntil(
        [&] {
          GFile* f = gtk_file_chooser_get_file(dialog);
          const bool ready = f != nullptr;
          if (f) g_object_unref(f);
          return ready;
        }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
};

TEST_F(EntryEditorOnDesktop, TheWriteButtonsEditorSavesTypedTextAndTwoChosenPictures) {
  std::vector<std::string> files;
  for (int i = 0; i < 2; ++i) {
    files.push_back(platform::fs::join(sandboxRoot(), "Pictures/photo" + std::to_string(i) + ".png"));
    ASSERT_TRUE(platform::fs::makeDir(platform::fs::parentDir(files.back())));
    ASSERT_TRUE(platform::Image::withColor(i ? platform::Color::rgb255(220, 120, 40) : platform::Color::rgb255(40, 120, 200),
                                           platform::Size(60, 40))
                    ->writePng(files.back()));
  }
  std::shared_ptr<NewBlogViewController> editor;
  openEditor(editor);
  if (HasFatalFailure()) return;

  clickWhenReachable(editor->textView(), "the text");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return editor->textView()->isFirstResponder(); }));
  typeText("weekly report");
  ASSERT_TRUE(waitUntil([&] { return editor->textView()->text() == "weekly report"; }));
  clickWhenReachable(editor->funcView()->viewWithTag(NewBlogViewController::kAlbumTag), "the album button");
  if (HasFatalFailure()) return;
  chooseFile(files[0]);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return editor->tiles().size() == 1 && !editor->presentedViewController(); }));
  waitForStillScreen("the picker going");
  clickWhenReachable(editor->plusButton(), "the plus button");
  if (HasFatalFailure()) return;
  chooseFile(files[1]);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return editor->tiles().size() == 2 && !editor->presentedViewController(); }));
  waitForStillScreen("the picker going");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
    screenshot()->writePng(platform::fs::join(dir, "desktop_entry_editor.png"));

  clickWhenReachable(editor->confirmButton(), "the confirm button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return asked("saveBlog").size() == 1; })) << "nothing was saved";
  EXPECT_EQ(server.requestsTo("client.do", "upload").size(), 2u);
  EXPECT_EQ(asked("uploadFile").size(), 2u);
  EXPECT_EQ(asked("saveBlog")[0].paramOr("content"), "weekly report\n</br>");
  ASSERT_TRUE(waitUntil([&] { return top<NewBlogViewController>() == nullptr; })) << "the editor stayed open";
}

// Keys as the X server delivers them to the window that has the focus (the
// file dialog, a window of its own): `text` of plain ASCII, then Return.
void typeIntoFocusedWindow(GtkWidget* window, const std::string& text) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
  XSetInputFocus(d, xid, RevertToParent, CurrentTime);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  auto key = [&](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    ASSERT_NE(code, 0) << "no key for " << sym;
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
  };
  for (unsigned char c : text) key(static_cast<KeySym>(c));
  key(XK_Return);
}

TEST_F(EntryEditorOnDesktop, AlbumShowsTheComputersChooserAloneWhereATypedPathAndReturnChoose) {
  const std::string file = platform::fs::join(sandboxRoot(), "Pictures/typed.png");
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::parentDir(file)));
  ASSERT_TRUE(platform::Image::withColor(platform::Color::rgb255(60, 170, 90), platform::Size(60, 40))->writePng(file));
  std::shared_ptr<NewBlogViewController> editor;
  openEditor(editor);
  if (HasFatalFailure()) return;
  clickWhenReachable(editor->funcView()->viewWithTag(NewBlogViewController::kAlbumTag), "the album button");
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::ActionSheet> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  sheet->pressButton(0);
  ASSERT_TRUE(waitUntil([&] { return shownChooser() != nullptr; })) << "no file chooser";
  // (A picker of the client's own would be presented before the chooser.)
  EXPECT_FALSE(editor->presentedViewController()) << "an in-app picker beside the computer's chooser";
  typeIntoFocusedWindow(GTK_WIDGET(shownChooser()), file);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return editor->tiles().size() == 1; }, 30)) << "the typed path and Return chose nothing";
  EXPECT_FALSE(shownChooser()) << "the chooser closed";
}

}  // namespace
}  // namespace nimbra::test
