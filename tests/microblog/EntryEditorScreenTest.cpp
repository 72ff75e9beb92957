// The entry editor on a 320 x 568 window against the demo server: the
// picture strip filled from the photo folder through the source sheet, the
// badges and the viewer, the position found and named, the dictation panel,
// an edit's pictures from their ids, leaving, and the close after a save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/PicturesViewController.h"
#include "core/ServerCall.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/device/Location.h"
#include "platform/device/PhotoPicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "server/DemoMicroBlogEntries.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/NoCameraAlert.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::EntryKind;
using microblog::NewBlogViewController;
using microblog::PositionState;
using microblog::Status;
using platform::Rect;
using platform::Value;

// Counts the editor's calls to entrySaved, so a test can tell whether its opener was told of a
// save, at what moment, and that it was told just once.
class RecordingOpener : public microblog::EntryEditorHost {
 public:
  void entrySaved() override { ++saved; }
  int saved = 0;
};

// Screen tests that drive the editor by direct calls and taps on a clock they move themselves. A
// test calls open() before anything else that touches `editor`, since the helpers use it
// unchecked.
class EntryEditorScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Set before an editor is made, because these tests go through no login that would bring the
    // id.
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    const std::string photos = platform::fs::join(sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    const platform::Color colours[] = {platform::Color::rgb255(40, 120, 200), platform::Color::rgb255(220, 120, 40),
                                       platform::Color::rgb255(60, 170, 90)};
    // Three 200 x 150 pictures that differ in colour and in the height of their white bar (y 60,
    // 70, 80), so they can be told apart in a rendered screen. Their names sort as photo0, photo1,
    // photo2, which is what the indexes given to pickFromLibrary count on.
    for (int i = 0; i < 3; ++i) {
      auto c = platform::Context::bitmap({200, 150}, 1.0, true);
      c->setFillColor(colours[i]);
      c->fillRect(Rect(0, 0, 200, 150));
      c->setFillColor(platform::Color::white());
      c->fillRect(Rect(0, 60 + 10 * i, 200, 12));
      ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "photo" + std::to_string(i) + ".png"),
                                                c->makeImage()->pngData()));
    }
    // The library folder belongs to the class, not to one picker, so it is set here before any
    // picker opens and holds for those a test opens later.
    platform::ImagePickerController::setLibraryFolder(photos);
    // A bare controller under the editor gives it something to be popped to. The tests see that
    // the editor has left by the top controller no longer being the editor.
    auto root = std::make_shared<platform::ViewController>();
    navigation = platform::NavigationController::withRoot(root);
    window->setRootViewController(navigation);
  }
  void TearDown() override {
    // The simulated position is shared by the whole process. Cleared here, it can't reach a later
    // test, and one of them needs a computer with no position.
    platform::LocationSimulator::setPosition(std::nullopt);
    // The test's own hold on the editor goes first, then the navigation stack that may still
    // contain it, both before the base fixture takes its part down.
    editor.reset();
    navigation.reset();
    ScreenFixture::TearDown();
  }

  // Opens the editor through the same entry function an opener uses, with `opener` as the host to
  // be told. The half second lets the opening finish, and the layout pass makes frames readable
  // straight after. A failed ASSERT here leaves only this helper, not the calling test.
  void open(EntryKind kind, Status status = {}) {
    editor = std::dynamic_pointer_cast<NewBlogViewController>(
        microblog::openEntryEditor(navigation, kind, status, opener));
    ASSERT_TRUE(editor);
    advance(0.5);
    window->layoutIfNeeded();
  }
  // Drains the loop on both sides of the step: work already queued runs before the clock moves,
  // and work that falls due through the move runs before the test looks at the result.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }
  // "Select from Album" of the source sheet (opened by the plus button when
  // none is up), then the library's photos `indexes` and Done.
  void pickFromLibrary(const std::vector<size_t>& indexes, size_t allowed = 0) {
    // A sheet that is already up is used as it is, so a test can open it by another road, such as
    // the album button, and still pick through this helper.
    auto sheet = platform::ActionSheet::visibleSheet();
    if (!sheet) {
      editor->plusClick();
      sheet = platform::ActionSheet::visibleSheet();
    }
    // An ASSERT in a helper returns from the helper alone, which is why callers follow with
    // ASSERT_FALSE(HasFatalFailure()) before they read the strip.
    ASSERT_TRUE(sheet) << "no source sheet";
    sheet->pressButton(0);
    advance(0.5);
    auto picker = std::dynamic_pointer_cast<platform::PhotoPickerController>(editor->presentedViewController());
    ASSERT_TRUE(picker) << "no picker";
    // Zero means the caller makes no claim about the limit. Otherwise the picker must offer
    // exactly the places left, for example 6 when 3 of 9 are taken.
    if (allowed) { EXPECT_EQ(picker->maximumNumberOfSelection(), allowed); }
    // Thumbnails are tapped in the order given, so {2, 0, 1} picks the third photo first. The
    // indexes count the files in the folder at that moment, including any a test has added.
    for (size_t index : indexes) driver.tap(picker->thumbnails().at(index));
    driver.tap(picker->doneButton());
    advance(0.5);
    // Done has to take the picker away as well as hand over the pictures. Later steps act on the
    // editor beneath it.
    EXPECT_FALSE(editor->presentedViewController());
  }
  // The text HUDs over the editor now.
  std::vector<std::string> huds() const {
    // Looks only at direct subviews of the editor's view and skips HUDs that are no longer
    // showing. Comparing the whole list therefore also proves that no second message is up.
    std::vector<std::string> out;
    for (const auto& v : editor->view()->subviews())
      if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(v); hud && hud->isShowing())
        out.push_back(hud->labelText);
    return out;
  }
  void look(const std::string& name) {
    // Writes to NIMBRA_RENDER_DIR when it is set, for a person to look at, else to the test's
    // sandbox. The check is only that rendering worked; the picture is compared with nothing.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }

  platform::NavigationController::Ptr navigation;
  std::shared_ptr<NewBlogViewController> editor;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(EntryEditorScreenTest, RegisteredByClassNameAsANewEntryWithAPositionButton) {
  // Creation by name passes no kind and no entry, so the draft has to start as a new entry by
  // itself.
  auto made = platform::ClassRegistry::shared().create<platform::ViewController>(NewBlogViewController::kClassName);
  auto screen = std::dynamic_pointer_cast<NewBlogViewController>(made);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->draft().kind(), EntryKind::New);
  open(EntryKind::MissedDay, Status());
  EXPECT_FALSE(editor->positionButton()) << "a missed day has no position";
}

TEST_F(EntryEditorScreenTest, AlbumOnAnEmptyStripOpensTheSheetAndSixPicturesFillTwoRows) {
  open(EntryKind::New);
  editor->functionClick(NewBlogViewController::kAlbumTag);
  advance(0.5);
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet) << "album on an empty strip opens the source sheet";
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), platform::localizedString("Select from Album"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), platform::localizedString("Photo"));
  look("editor-source-sheet");
  // The sheet opened by the album button is still up, so the helper presses that one. With an
  // empty strip the picker must allow all 9.
  pickFromLibrary({2, 0, 1}, 9);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(editor->tiles().size(), 3u);
  EXPECT_EQ(editor->tiles()[0]->image()->size(), editor->draft().pictures()[0].image->size());
  // Three places are taken, so 9 - 3 = 6 remain. The same photos picked again count as new
  // pictures.
  pickFromLibrary({0, 1, 2}, 6);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(editor->tiles().size(), 6u);
  // Tiles are 64 wide and the window 320, so five fill a row: the fifth starts at 4 x 64 = 256,
  // and the sixth wraps to x 0, y 64.
  EXPECT_EQ(editor->tiles()[4]->frame(), Rect(256, 0, 64, 64));
  EXPECT_EQ(editor->tiles()[5]->frame(), Rect(0, 64, 64, 64)) << "the sixth starts the second row";
  // The plus button sits in the next free cell, inset by 10. After six tiles that is the second
  // cell of the second row: 64 + 10 = 74 both across and down.
  EXPECT_EQ(editor->plusButton()->frame(), Rect(74, 74, 44, 44));

  // The position, found and named.
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{39.9841, 116.3075});
  editor->positionClick();
  EXPECT_EQ(editor->draft().positionState(), PositionState::Positioning);
  // The wait moves the clock by a tenth of a second at each turn, because the tests' clock has to
  // be moved by hand for timed work to go on.
  ASSERT_TRUE(waitFor([&] {
    advance(0.1);
    return editor->draft().positionState() == PositionState::Found;
  }));
  EXPECT_EQ(editor->positionButton()->tag(), 3);
  EXPECT_NE(editor->draft().locationText(), "");
  // The button must end at or above the top of the function bar, with two rows of pictures on
  // screen too.
  EXPECT_LE(editor->positionButton()->frame().maxY(), editor->funcView()->frame().y());
  look("editor-six-pictures-address");
  for (const auto& fault : layoutFaults(*window)) ADD_FAILURE() << fault;

  // Badges on a long press; a tap hides them, the next opens the viewer.
  editor->tileLongPressed();
  for (const auto& tile : editor->tiles()) EXPECT_FALSE(tile->viewWithTag(NewBlogViewController::kBadgeTag)->isHidden());
  // With the badges up, a tap on a tile only puts them away. The same tile has to be tapped again
  // before the viewer opens, so the two calls are not a repetition.
  editor->tileTapped(2);
  for (const auto& tile : editor->tiles()) EXPECT_TRUE(tile->viewWithTag(NewBlogViewController::kBadgeTag)->isHidden());
  editor->tileTapped(2);
  advance(0.5);
  auto viewer = std::dynamic_pointer_cast<PicturesViewController>(navigation->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->isFormWeiBoView());
  // Popped without animation to bring the editor back to the top before its strip is changed.
  navigation->popViewController(false);
  advance(0.5);

  // Deleting lays the rest again from the first place.
  editor->deleteTile(0);
  ASSERT_EQ(editor->tiles().size(), 5u);
  EXPECT_EQ(editor->tiles()[4]->frame(), Rect(256, 0, 64, 64));
  // Five tiles fill the first row exactly, so the plus button moves to the first cell of the
  // second: x 0 + 10, y 64 + 10.
  EXPECT_EQ(editor->plusButton()->frame(), Rect(10, 74, 44, 44));
}

TEST_F(EntryEditorScreenTest, APickThatDidNotDecodeSaysWhyAndNinePicturesAreTheLimit) {
  open(EntryKind::New);
  // A file of the folder that is no picture ("broken.png" comes first).
  ASSERT_TRUE(platform::fs::writeFileAtomic(
      platform::fs::join(platform::ImagePickerController::libraryFolder(), "broken.png"), "not a picture"));
  // Index 0 is the broken file and 1 is photo0. One bad file in a pick must not cost the good one
  // its tile.
  pickFromLibrary({0, 1});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(editor->tiles().size(), 1u) << "the picture that decoded takes its tile";
  EXPECT_EQ(huds(), std::vector<std::string>{platform::localizedString("The picture could not be read")});
  // Lets the message about the unread picture close, so that the later huds() comparison finds the
  // limit message alone.
  advance(3);
  // Added to the draft directly, without the picker: 1 + 7 = 8 pictures, one short of the limit.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(editor->draft().addPicture(platform::Image::withColor(platform::Color::red(), {8, 8})));
  // Two photos are tapped where one is allowed. The second must not be taken, which leaves 8 + 1 =
  // 9.
  pickFromLibrary({1, 2}, 1);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(editor->draft().count(), 9u) << "the library allowed one more";
  editor->plusClick();
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  // At nine pictures the plus button still opens the sheet, and the limit is told once a button of
  // it has been pressed.
  sheet->pressButton(sheet->cancelButtonIndex());
  advance(0.2);
  EXPECT_EQ(huds(), std::vector<std::string>{platform::localizedString("Only") + "9" +
                                             platform::localizedString("is permitted")})
      << "even Cancel shows the limit";
  EXPECT_FALSE(editor->presentedViewController());
}

TEST_F(EntryEditorScreenTest, WhereTheComputerHasAFileChooserAlbumAsksItAloneOnceATap) {
  // The desktop's file dialog, standing in: it keeps each request to answer.
  std::vector<platform::ImageFileChooser::Done> asked;
  platform::ImageFileChooser::install([&](platform::ImageFileChooser::Done done) { asked.push_back(std::move(done)); });
  // Declared after `asked`, so it is destroyed first: the installed chooser, which refers to that
  // vector, is gone before the vector is. This also holds when an ASSERT leaves the test early.
  struct Uninstall {
    ~Uninstall() { platform::ImageFileChooser::install(nullptr); }
  } uninstall;
  const std::string photo =
      platform::fs::join(platform::ImagePickerController::libraryFolder(), "photo1.png");

  open(EntryKind::New);
  // `tiles` is the whole strip after the answer, not the number added: 1 after the first picture,
  // still 1 after a cancel, 2 after the second.
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    size_t tiles;
  };
  const std::vector<Case> cases = {{"a picture chosen", photo, 1}, {"cancelled", std::nullopt, 1},
                                   {"a second picture", photo, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each round, so a size of 1 below means one request for this tap and asked[0] is
    // the request to answer.
    asked.clear();
    // Album on the empty strip, then the strip's plus button.
    if (&c == &cases[0]) editor->functionClick(NewBlogViewController::kAlbumTag);
    else editor->plusClick();
    advance(0.2);
    auto sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    sheet->pressButton(0);
    advance(0.5);
    EXPECT_FALSE(editor->presentedViewController()) << "no library grid beside the computer's chooser";
    ASSERT_EQ(asked.size(), 1u) << "the chooser is asked once";
    // An empty optional stands for a cancelled dialog. It must add no tile and show no message.
    asked[0](c.answer);
    advance(0.2);
    EXPECT_EQ(editor->tiles().size(), c.tiles);
    EXPECT_TRUE(huds().empty());
  }
  EXPECT_EQ(editor->tiles()[1]->image()->size(), platform::Size(200, 150));

  // An answer after the editor went lands nowhere.
  editor->plusClick();
  ASSERT_TRUE(platform::ActionSheet::visibleSheet());
  asked.clear();
  platform::ActionSheet::visibleSheet()->pressButton(0);
  advance(0.2);
  ASSERT_EQ(asked.size(), 1u);
  // The pop and the reset give up the navigation's hold and the test's. The request kept in
  // `asked` is then answered with a real photo, and the test passes if that late answer does no
  // harm.
  navigation->popViewController(false);
  editor.reset();
  advance(0.5);
  asked[0](photo);
  advance(0.2);
}

TEST_F(EntryEditorScreenTest, TheDictationPanelAppendsItsWordsAndClosesUnderThePositionButton) {
  open(EntryKind::New);
  editor->functionClick(NewBlogViewController::kVoiceTag);
  advance(0.2);
  ASSERT_TRUE(editor->voiceView());
  EXPECT_FALSE(editor->voiceView()->isHidden());
  EXPECT_FALSE(editor->draft().stripShown());
  // The position button keeps a gap of 10 above whatever lies below it: the dictation panel while
  // that is open, the function bar again once it closes.
  EXPECT_EQ(editor->positionButton()->frame().maxY(), editor->voiceView()->frame().y() - 10);
  editor->showText("第一句");
  editor->showText("第二句");
  EXPECT_EQ(editor->textView()->text(), "第一句第二句");
  look("editor-dictation");
  editor->closeVoice();
  EXPECT_TRUE(editor->voiceView()->isHidden());
  EXPECT_EQ(editor->positionButton()->frame().maxY(), editor->funcView()->frame().y() - 10);
}

TEST_F(EntryEditorScreenTest, AnEditShowsItsPicturesFromTheirIdsAndTheyFillAsTheyCome) {
  Status entry;
  entry.Id = "55";
  entry.workdate = "2026-12-10";
  // The ids come as one comma-separated string; the three here must give three tiles before any
  // picture has arrived.
  entry.contents = Value{{"textstr", "编辑前的日志"}, {"imageids", "2001,2002,2003"}};
  open(EntryKind::Edit, entry);
  ASSERT_EQ(editor->tiles().size(), 3u) << "a tile for every id at once";
  EXPECT_TRUE(editor->draft().stripShown());
  EXPECT_EQ(editor->textView()->text(), "编辑前的日志");
  EXPECT_EQ(huds(), std::vector<std::string>{platform::localizedString("Note: editing Weibo will lost text format")});
  for (const auto& fault : layoutFaults(*window)) ADD_FAILURE() << fault << " (the notice is read whole)";
  // A tile has no image until its picture has come, so the wait ends only when none is still
  // empty.
  ASSERT_TRUE(waitFor([&] {
    advance(0.1);
    for (const auto& tile : editor->tiles())
      if (!tile->image()) return false;
    return true;
  })) << "the pictures never came";
  // Gives the notice about the lost text format time to go, so the rendered screen shows the
  // filled strip.
  advance(3);
  look("editor-edit");
}

TEST_F(EntryEditorScreenTest, AComputerWithoutAPositionIsSaidAtOnceAndTheEntryGoesWithoutOne) {
  // No position configured: no fix would ever come.
  open(EntryKind::New);
  editor->positionClick();
  // Read straight after the tap without moving the clock, which is what proves that the editor
  // doesn't wait for a fix first.
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert) << "the tap waited for a fix instead of saying why none comes";
  EXPECT_EQ(alert->message, platform::localizedString("No position on this computer"));
  EXPECT_EQ(editor->draft().positionState(), PositionState::Idle) << "nothing is being located";
  look("editor-no-position");
  alert->pressButton(0);
  advance(0.5);
  editor->positionClick();
  ASSERT_TRUE(platform::AlertView::topAlert()) << "a second tap is told the same";
  platform::AlertView::topAlert()->pressButton(0);
  advance(0.5);
  EXPECT_EQ(editor->draft().positionState(), PositionState::Idle);

  editor->textView()->setText("没有位置的日志");
  editor->barClick(MyNavBar::kRightTag);
  // Only drains the loop and leaves the simulated clock alone, so nothing timed to follow the save
  // has fallen due when the wait ends.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return !editor->draft().isSaving();
  }));
  const auto saves = server::microBlogSaves(server.demo());
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(platform::stringOf(saves[0], "location"), "") << "no position is sent";
}

// Photo on a computer without a camera: the user reads that there is none
// and how to give one (the same words as every other camera road), not a
// self-closing "no camera" gone before it is read; nothing opens and the
// strip stays as it was, at every tap.
TEST_F(EntryEditorScreenTest, WithoutACameraPhotoSaysHowToGiveOneAndTheStripStaysEmpty) {
  // Set before the editor opens and in force for both taps. The second tap checks that the
  // explanation isn't given just once.
  platform::ImagePickerController::setCameraAvailable(false);
  open(EntryKind::New);
  for (int tap = 1; tap <= 2; ++tap) {
    SCOPED_TRACE(tap);
    editor->plusClick();
    auto sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet) << "no source sheet";
    sheet->pressButton(1);  // Photo
    advance(0.5);
    EXPECT_FALSE(editor->presentedViewController()) << "nothing opens";
    // Rendered before the next line, which closes the alert.
    if (tap == 1) look("editor-no-camera");
    EXPECT_TRUE(closedNoCameraAlert());
    advance(0.5);
    EXPECT_FALSE(platform::AlertView::topAlert());
  }
  EXPECT_EQ(editor->draft().count(), 0u);
}

TEST_F(EntryEditorScreenTest, LeavingWithTextAsksAndWithoutLeavesAtOnce) {
  open(EntryKind::New);
  editor->textView()->setText("未保存");
  editor->barClick(MyNavBar::kLeftTag);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, platform::localizedString("Give up the editor content?"));
  alert->pressButton(0);  // Cancel
  advance(0.5);
  EXPECT_EQ(navigation->topViewController(), editor);
  editor->barClick(MyNavBar::kLeftTag);
  // Button 1 is the one that gives the text up; button 0 above kept the editor open. Leaving this
  // way must neither tell the opener nor reach the server.
  platform::AlertView::topAlert()->pressButton(1);
  advance(0.5);
  EXPECT_NE(navigation->topViewController(), editor);
  EXPECT_EQ(opener->saved, 0);
  EXPECT_TRUE(server::microBlogSaves(server.demo()).empty());
}

TEST_F(EntryEditorScreenTest, ConfirmIsOffWhileSavingAndTheOpenerHearsASecondAfterSaveSuccess) {
  open(EntryKind::New);
  editor->textView()->setText("今天完成了编辑器");
  editor->barClick(MyNavBar::kRightTag);
  // Checked before the loop is drained, while the save is still under way.
  EXPECT_FALSE(editor->confirmButton()->isEnabled()) << "a second tap saves nothing";
  EXPECT_TRUE(editor->HUD() && editor->HUD()->isShowing());
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return !editor->draft().isSaving();
  }));
  EXPECT_EQ(huds(), std::vector<std::string>{platform::localizedString("Save success")});
  EXPECT_EQ(server::microBlogSaves(server.demo()).size(), 1u);
  // The opener is told one second after the success message. At 0.9 s nothing may have happened
  // yet; the further 0.2 s makes 1.1 s and passes the mark.
  advance(0.9);
  EXPECT_EQ(opener->saved, 0);
  EXPECT_EQ(navigation->topViewController(), editor);
  advance(0.2);
  EXPECT_EQ(opener->saved, 1);
  advance(0.5);
  EXPECT_NE(navigation->topViewController(), editor);
}

TEST_F(EntryEditorScreenTest, AFailedSaveSaysWhyHidesTheHUDAndKeepsTheText) {
  // Only the save is refused. Other operations on the same address go to the demo server, so the
  // editor works as usual up to that point.
  server.on("BlogOperation.jsp", [this](const server::Request& r) {
    if (r.paramOr("operation") == "saveBlog") return server::Reply::error("数据库忙", "1");
    return server.demo().handle(r);
  });
  open(EntryKind::New);
  editor->textView()->setText("保存不了");
  editor->barClick(MyNavBar::kRightTag);
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return !editor->draft().isSaving();
  }));
  advance(0.5);
  EXPECT_FALSE(editor->HUD()->isShowing());
  EXPECT_EQ(huds(), std::vector<std::string>{platform::localizedString("Save failure") + ": 数据库忙"});
  EXPECT_EQ(editor->textView()->text(), "保存不了");
  EXPECT_TRUE(editor->confirmButton()->isEnabled());
  // Well past the one second after which a successful save closes the editor, so a close wrongly
  // started by a failure would show here.
  advance(2);
  EXPECT_EQ(navigation->topViewController(), editor);
  EXPECT_EQ(opener->saved, 0);
}

// The micro-blog entry's row of the architecture's table of places and
// failures: a save the server refuses ("status" other than "1"), answers
// with an error status, whose reply is cut, that gets no answer in the
// settings' time or that no network reaches, kept nothing: it is told as a
// failure (with the server's words when it sent any, else why), not "Save
// success"; the editor stays with the text, the pictures, the mood and the
// position, and its opener hears of no save; confirming again sends it
// once. New entries and edits alike.
TEST_F(EntryEditorScreenTest, ASaveTheServerRefusesKeepsTheEditorWithEverythingInIt) {
  // One way for a save to fail, and the exact words the user must be given. `told` is a HUD's
  // text, or an alert's message when answerLost is set.
  struct Case {
    const char* what;
    EntryKind kind;
    server::Reply reply;
    std::string told;
    bool noNetwork = false;
    // No answer that says whether the server kept it: an alert says it
    // may have (its title "Not confirmed", `told` its message).
    bool answerLost = false;
  };
  const std::string mayHaveKept = " " + platform::localizedString("MayHaveKept");
  const std::string failed = platform::localizedString("Save failure");
  // The reply would say success, but the connection closes on it. The editor can't know the
  // outcome, so the expected words say the server may have kept the entry.
  server::Reply cut = server::Reply::json(Value{{"status", "1"}});
  cut.failure = server::Reply::Failure::CloseConnection;
  // With the settings' time-out at one second: long after it.
  server::Reply late = server::Reply::json(Value{{"status", "1"}});
  // Five seconds against the one-second time-out set just before the save, so the editor gives up
  // before this success arrives.
  late.delay = 5;
  const Case cases[] = {
      {"a new entry, status 0", EntryKind::New, server::Reply::json(Value{{"status", "0"}}), failed},
      {"a new entry, status 0 with the server's words", EntryKind::New,
       server::Reply::json(Value{{"status", "0"}, {"msg", "日志已锁定"}}), failed + ": 日志已锁定"},
      {"an edit, status 0", EntryKind::Edit, server::Reply::json(Value{{"status", "0"}}), failed},
      {"an edit, status 0 as a number with the server's words", EntryKind::Edit,
       server::Reply::json(Value{{"status", 0}, {"msg", "日志已锁定"}}), failed + ": 日志已锁定"},
      {"a new entry, an HTTP error", EntryKind::New,
       server::Reply::text("<html>Internal error</html>", "text/html", 500),
       failed + ": " + platform::localizedString("FailureServerStatus")},
      {"an edit, an HTTP error", EntryKind::Edit, server::Reply::text("<html>Bad gateway</html>", "text/html", 502),
       failed + ": " + platform::localizedString("FailureServerStatus")},
      {"a new entry, the reply cut", EntryKind::New, cut, platform::localizedString("FailureBadReply") + mayHaveKept,
       false, true},
      {"an edit, the reply cut", EntryKind::Edit, cut, platform::localizedString("FailureBadReply") + mayHaveKept,
       false, true},
      {"a new entry, no answer in the settings' time", EntryKind::New, late,
       platform::localizedString("FailureTimedOut") + mayHaveKept, false, true},
      // With new pictures: their uploads are the first to find no network.
      {"an edit, no network", EntryKind::Edit, server::Reply::json(Value{{"status", "1"}}),
       platform::localizedString("Failed to upload pictures") + ": " + platform::localizedString("CheckConnection"),
       true},
  };
  // Kept so the port can be put back after the case that points the settings at a closed one.
  const std::string port = data().settings().serverPort();
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{39.9841, 116.3075});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the accepting script the previous case ended with, before this case's failing one is
    // put in.
    server.clearScripts();
    const server::Reply reply = c.reply;
    // Answers both new entries and edits with the case's reply. Anything else on this address
    // still reaches the demo server.
    server.on("BlogOperation.jsp", [this, reply](const server::Request& r) {
      const std::string operation = r.paramOr("operation");
      if (operation == "saveBlog" || operation == "updateBlog") return reply;
      return server.demo().handle(r);
    });
    // Each case starts from the bare root with a fresh editor, also when the one before it stopped
    // half way in a non-fatal check.
    navigation->popToRootViewController(false);
    advance(0.5);
    opener->saved = 0;
    Status entry;
    if (c.kind == EntryKind::Edit) {
      entry.Id = "55";
      entry.workdate = "2026-12-10";
      entry.contents = Value{{"textstr", "编辑前的日志"}, {"imageids", "2001"}};
    }
    open(c.kind, entry);
    ASSERT_FALSE(HasFatalFailure());
    // 0 for a new entry and 1 for the edit, whose entry names one id. With the two picked below,
    // the strip must hold 2 or 3 after the failure.
    const size_t picturesBefore = editor->draft().pictures().size();
    pickFromLibrary({0, 2});
    ASSERT_FALSE(HasFatalFailure());
    if (c.kind == EntryKind::New) {
      editor->positionClick();
      ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        return editor->draft().positionState() == PositionState::Found;
      }));
    }
    // State, mood and place are noted just before the save and compared after it. An edit isn't
    // positioned here, so for it the check is that the state it opened with stays.
    const PositionState position = editor->draft().positionState();
    editor->draft().toggleMood();
    const std::string mood = editor->draft().moodid();
    const std::string place = editor->draft().locationText();
    editor->textView()->setText("服务器不收的日志");
    const size_t savesBefore = server::microBlogSaves(server.demo()).size();
    // The short time-out and the closed port are set only now, after the editor has opened and the
    // photos are picked, so that they strike the save and not the preparation.
    if (c.reply.delay > 0) data().settings().setServerTimeOut("1");
    if (c.noNetwork) data().settings().setServerPort(std::to_string(nettest::closedPort()));
    editor->barClick(MyNavBar::kRightTag);
    ASSERT_TRUE(waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return !editor->draft().isSaving();
    }));
    advance(0.5);
    // The script answered in place of the demo server, so the demo's own list of saves must not
    // have grown.
    EXPECT_TRUE(server::microBlogSaves(server.demo()).size() == savesBefore) << "the demo's own save was not asked";
    if (c.answerLost) {
      // When the outcome is unknown the user gets an alert to dismiss, not a HUD that closes by
      // itself. Exactly one of the two may be up.
      EXPECT_TRUE(huds().empty());
      const auto alerts = platform::AlertView::visibleAlerts();
      ASSERT_EQ(alerts.size(), 1u) << "the lost answer is told";
      EXPECT_EQ(alerts[0]->title, platform::localizedString("AnswerLost"));
      EXPECT_EQ(alerts[0]->message, c.told);
      // Closed without animation so that it doesn't lie over the editor for the second confirm.
      alerts[0]->dismissWithClickedButtonIndex(0, false);
    } else {
      EXPECT_EQ(huds(), std::vector<std::string>{c.told});
    }
    if (&c == &cases[1]) look("editor-save-refused");
    EXPECT_FALSE(editor->HUD()->isShowing());
    EXPECT_TRUE(editor->confirmButton()->isEnabled()) << "the user may confirm again";
    advance(2);
    EXPECT_EQ(navigation->topViewController(), editor) << "the editor stays open";
    EXPECT_EQ(opener->saved, 0) << "the opener hears of no save";
    EXPECT_EQ(editor->textView()->text(), "服务器不收的日志");
    EXPECT_EQ(editor->draft().pictures().size(), picturesBefore + 2);
    EXPECT_EQ(editor->tiles().size(), picturesBefore + 2);
    EXPECT_EQ(editor->draft().moodid(), mood);
    EXPECT_EQ(editor->draft().positionState(), position);
    EXPECT_EQ(editor->draft().locationText(), place);

    // Confirmed again, the server taking it: one save, and the opener hears.
    data().settings().setServerTimeOut("60");
    data().settings().setServerPort(port);
    settle();
    server.clearScripts();
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      const std::string operation = r.paramOr("operation");
      if (operation == "saveBlog" || operation == "updateBlog") return server::Reply::json(Value{{"status", "1"}});
      return server.demo().handle(r);
    });
    // Forgets the first attempt's requests, so the count below covers the second confirm alone.
    server.clearLog();
    editor->barClick(MyNavBar::kRightTag);
    ASSERT_TRUE(waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return !editor->draft().isSaving();
    }));
    // Two seconds cover the one-second wait before the opener is told.
    advance(2);
    // Counted from the request log, because the script above answers the save itself and the demo
    // server's list would not show it.
    size_t saves = 0;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "saveBlog" || r.paramOr("operation") == "updateBlog") ++saves;
    EXPECT_EQ(saves, 1u) << "sent once";
    EXPECT_EQ(opener->saved, 1) << "the opener hears of the save";
  }
}

}  // namespace
}  // namespace nimbra::test
