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

#include "core/MobileData.h"
#include "home/RightViewController.h"
#include "microblog/NewBlogViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/ActionSheet.h"
#include "server/DemoMicroBlogEntries.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/TestServer.h"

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

class EntryEditorOnDesktop : public ClientOnDesktop {
 protected:
  void SetUp() override {
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    MicroBlogStandIn::registerAs();
  }
  void beforeClientStarts() override {
    auto& settings = MobileData::sharedInstance().settings();
    settings.setServerName("micro-blog test");
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(server.port()));
    settings.setServerContext("");
    ASSERT_TRUE(MobileData::sharedInstance().saveClientData());
  }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    ClientOnDesktop::TearDown();
    auto& data = MobileData::sharedInstance();
    data.settings().setServerIP("");
    (void)data.saveClientData();
  }
  std::shared_ptr<RightViewController> panel() {
    auto drawer = top<SliderViewController>();
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  std::vector<RecordedRequest> blog(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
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

  TestServer server;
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
  logInByMouse();
  if (HasFatalFailure()) return;
  const platform::Value modules = MobileData::sharedInstance().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "工作微博") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  pump(0.5);
  clickMenuEntry(entry, "the micro-blog entry");
  if (HasFatalFailure()) return;
  auto blogScreen = MicroBlogStandIn::last.lock();
  ASSERT_TRUE(waitUntil([&] { return blogScreen && blogScreen->bar && blogScreen->view()->rootView() == delegate->window(); }));
  pump(0.5);
  clickWhenReachable(blogScreen->bar->rightControl, "the personal centre's button");
  if (HasFatalFailure()) return;
  platform::View::Ptr write;
  ASSERT_TRUE(waitUntil([&] {
    auto right = panel();
    auto area = right ? right->functionView() : nullptr;
    write = area ? area->viewWithTag(RightViewController::kWriteBlogTag) : nullptr;
    return write != nullptr;
  })) << "no write button";
  pump(0.5);
  clickWhenReachable(write, "the write button");
  if (HasFatalFailure()) return;
  std::shared_ptr<NewBlogViewController> editor;
  ASSERT_TRUE(waitUntil([&] { return (editor = top<NewBlogViewController>()) != nullptr; })) << "no editor";
  waitForStillScreen("the push of the editor");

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
  ASSERT_TRUE(waitUntil([&] { return blog("saveBlog").size() == 1; })) << "nothing was saved";
  EXPECT_EQ(server.requestsTo("client.do", "upload").size(), 2u);
  EXPECT_EQ(blog("uploadFile").size(), 2u);
  EXPECT_EQ(blog("saveBlog")[0].paramOr("content"), "weekly report\n</br>");
  ASSERT_TRUE(waitUntil([&] { return top<NewBlogViewController>() == nullptr; })) << "the editor stayed open";
}

}  // namespace
}  // namespace nimbra::test
