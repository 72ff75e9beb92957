// What a row shows (avatar by picture, path or module, badge, text
// columns), the error HUD, and the list drawn to pixels as a person would
// see it. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebView.h"
#include "tests/content_list/ListFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/ServerImage.h"

namespace listtest {
namespace {

using platform::Image;
using platform::IndexPath;
using platform::Rect;
using platform::RGBA8;

// Reaches into a shown list by row and view tag, and draws the fixture's window to compare its
// pixels. Positions in the tests are window points, while the drawn image has two pixels to a
// point; at() converts between them, so a test that read the image directly would look in the
// wrong place.
class ListLooksTest : public ListFixture {
 protected:
  static platform::TableViewCell::Ptr cellAt(const std::shared_ptr<ListView>& list, int row) {
    return list->theTable()->cellForRow(IndexPath(row, 0));
  }
  static std::shared_ptr<platform::ImageView> avatarAt(const std::shared_ptr<ListView>& list, int row) {
    // The row may have no cell, and the view under the tag may be no image view; both come back as
    // null, so a caller asserts the result before reading the picture.
    auto cell = cellAt(list, row);
    return cell ? std::dynamic_pointer_cast<platform::ImageView>(cell->viewWithTag(ListView::kAvatarTag)) : nullptr;
  }
  // Pictures asked for have arrived (or failed).
  static bool picturesLoaded() {
    // A count of zero also holds before a picture has been asked for, so this belongs after the
    // list is shown.
    return nimbra::test::waitFor([] { return nimbra::ServerImageManager::shared().loadingCount() == 0; });
  }
  // Writes the window as a PNG (kept when NIMBRA_RENDER_DIR is set) and
  // answers its pixels at scale 2.
  Image::Ptr keep(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
    // The window is drawn twice: once into the file, once into the image handed back. The file is
    // checked only for having been written, and the tests judge the second drawing.
    EXPECT_TRUE(platform::render(*window, path, 2));
    return platform::renderToImage(*window, 2);
  }
  static RGBA8 at(const Image& img, double x, double y) {
    // The cast cuts off the fraction: point (314.5, 121.5) is pixel (629, 243), and y 173.25 gives
    // 346.5, so pixel row 346.
    return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
  }
  static bool near(RGBA8 p, int r, int g, int b, int tol = 16) {
    // The tolerance applies to each colour channel by itself, and alpha is not looked at. Red 230
    // with a tolerance of 30 accepts 200 and above.
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
  }
};

TEST_F(ListLooksTest, TheNewsModuleHasNoAvatarsAndItsTextStartsFurtherLeft) {
  struct Case {
    const char* module;
    const char* scope;
    bool avatar;
    // With an avatar the text starts at 60 and is 220 wide, ending at 280; without one it starts
    // at 15 and is 270 wide, ending at 285.
    double x, width;
  } cases[] = {{"3", "4", false, 15, 320 - 50}, {"2", "3", true, 60, 320 - 100}, {"1", "1", true, 60, 320 - 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    auto list = makeList(c.module, c.scope);
    ASSERT_TRUE(showList(list));
    auto cell = cellAt(list, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(static_cast<bool>(cell->viewWithTag(ListView::kAvatarTag)), c.avatar);
    EXPECT_EQ(cell->viewWithTag(ListView::kSubjectTag)->frame(), Rect(c.x, 15, c.width, 18));
    EXPECT_EQ(cell->viewWithTag(ListView::kDescriptionTag)->frame(), Rect(c.x, 38, c.width, 18));
    EXPECT_EQ(cell->frame().height(), 70);
  }
}

TEST_F(ListLooksTest, AvatarsComeFromTheRowsPictureOrPathElseFromTheModule) {
  Value woman = row("w", "t");
  // The number 1 here and the text "0" below are both forms the avatar choice has to read.
  woman["old"] = Value{{"sex", 1}};
  Value man = row("m", "t");
  man["old"] = Value{{"sex", "0"}};
  Value unknown = row("u", "t");
  unknown["old"] = Value{{"name", "?"}};
  // Out of range: neither wraps to 1 nor is undefined.
  Value wrapsToOne = row("x", "t");
  // This is 2^32 + 1, whose low 32 bits are 1: cut down to a 32-bit int it would pass for the
  // woman's value and show her picture.
  wrapsToOne["old"] = Value{{"sex", 4294967297LL}};
  Value huge = row("h", "t");
  // Far above the largest 64-bit integer (about 9.2e18), where a plain cast from double to an
  // integer type is undefined in C++.
  huge["old"] = Value{{"sex", 1e300}};
  struct Case {
    const char* name;
    const char* module;
    Value row;
    const char* builtIn;  // nullptr: no picture
  } cases[] = {
      {"workflow", "1", row("a", "t"), "icon_user.png"},
      {"other workflow", "10", row("a", "t"), "icon_user.png"},
      {"documents", "2", row("a", "t"), "icon_default.png"},
      {"address book, a woman", "6", woman, "icon_w.jpeg"},
      {"address book, a man", "6", man, "main_user_avatar.png"},
      {"address book, not said", "6", unknown, nullptr},
      {"address book, 2^32 + 1", "6", wrapsToOne, nullptr},
      {"address book, 1e300", "6", huge, nullptr},
      {"chat", "12", row("a", "t"), "main_user_avatar.png"},
      {"schedule and the rest", "5", row("a", "t"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script captures its own copy of the row, so the reply does not depend on the loop
    // variable.
    const Value only = c.row;
    scriptLists([only](const RecordedRequest&) { return Value{{"list", {only}}, {"ishavenext", "0"}}; });
    auto list = makeList(c.module, "7");
    ASSERT_TRUE(showList(list));
    auto avatar = avatarAt(list, 0);
    // The image view is there even when the row has no picture. That differs from the news module,
    // whose cell has no view under this tag at all.
    ASSERT_TRUE(avatar);
    if (c.builtIn) {
      ASSERT_TRUE(avatar->image());
      // This compares the image handles, so it relies on Image::named answering an equal one for
      // the same name.
      EXPECT_EQ(avatar->image(), Image::named(c.builtIn));
      EXPECT_DOUBLE_EQ(avatar->layer().borderWidth, 1.2);
      EXPECT_EQ(avatar->layer().borderColor, platform::Color::white());
      EXPECT_DOUBLE_EQ(avatar->layer().cornerRadius, 24);
    } else {
      EXPECT_FALSE(avatar->image());
      EXPECT_DOUBLE_EQ(avatar->layer().borderWidth, 0);
    }
  }
}

TEST_F(ListLooksTest, AServerPathIsFetchedThroughThePictureDownloadWithTheModulesAddress) {
  Value withPath = row("p", "t");
  withPath["image"] = "/avatars/3.png";
  scriptLists([withPath](const RecordedRequest&) { return Value{{"list", {withPath}}, {"ishavenext", "0"}}; });
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  ASSERT_TRUE(picturesLoaded());
  const auto pictures = server.requestsTo("downloadpic.do");
  // Stops here unless there is exactly one request, since the checks below read the first entry.
  // One row with one path must not be fetched twice.
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].paramOr("url"), "/avatars/3.png");
  EXPECT_EQ(pictures[0].paramOr("module"), "1");
  EXPECT_EQ(pictures[0].paramOr("scope"), "1");
  EXPECT_EQ(pictures[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  auto avatar = avatarAt(list, 0);
  ASSERT_TRUE(avatar->image());
  EXPECT_NE(avatar->image(), Image::named("main_user_avatar.png"));
}

TEST_F(ListLooksTest, TheBadgeMarksNewRowsOnly) {
  Value fresh = row("n", "2026-02-02");
  fresh["isnew"] = "1";
  // The rows are listed newest first, so row 0 is the new one whether the list keeps the server's
  // order or sorts by time.
  scriptLists([fresh](const RecordedRequest&) {
    return Value{{"list", {fresh, row("o", "2026-02-01")}}, {"ishavenext", "0"}};
  });
  auto list = makeList("2", "3");
  ASSERT_TRUE(showList(list));
  auto badge = cellAt(list, 0)->viewWithTag(ListView::kNewBadgeTag);
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->frame(), Rect(320 - 12, 0, 12, 12));
  // The old row has a badge view too; it is hidden, not left out of the cell.
  EXPECT_TRUE(cellAt(list, 1)->viewWithTag(ListView::kNewBadgeTag)->isHidden());
}

// The server's refusal of a refresh says nothing of the rows: they stay
// under its words.
TEST_F(ListLooksTest, AnErrorReplyOnTheFirstPageShowsTheServersTextOverTheRowsShown) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  ASSERT_FALSE(list->data().empty());
  // Row count, next-page flag and total text are noted before the refresh, because the refused
  // reply has to leave all three as they were.
  const size_t shown = list->data().size();
  const bool hadNext = list->isHasNext();
  const std::string total = list->moreCell()->textLabel()->text();
  scriptListReplies([](const RecordedRequest&) { return Reply::error("服务器正在维护", "003"); });
  list->loadData("1", "0");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !list->isLoading(); }));
  platform::Clock::advance(0.5);
  // Holding the HUD here lets the last check ask for its superview after the list has taken it
  // down.
  auto hud = list->errorHUD();
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->detailsLabelText, "服务器正在维护");
  EXPECT_EQ(hud->mode, platform::ProgressHUDMode::Text);
  EXPECT_EQ(hud->superview(), list->view());
  EXPECT_TRUE(hud->isShowing());
  EXPECT_EQ(list->data().size(), shown);
  EXPECT_EQ(list->isHasNext(), hadNext);
  EXPECT_EQ(list->moreCell()->textLabel()->text(), total);
  keep("list-error-hud");
  // Two seconds later it is gone.
  platform::Clock::advance(2.0);
  EXPECT_FALSE(hud->superview());
}

// A list whose first load fails has no rows to count: its last row said
// "Total 0 items", as if the module were empty. It says why there are none
// until a load brings rows.
TEST_F(ListLooksTest, AFirstLoadThatFailsSaysWhyInTheLastRowNotAZeroTotal) {
  scriptListReplies([](const RecordedRequest&) { return Reply::withStatus(503); });
  auto list = makeList("1", "1");
  list->showView(true);
  // Idle alone would also be true before a load had begun, so the wait asks for the failure flag
  // as well.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->lastLoadFailed() && !list->isLoading(); }));
  platform::Clock::advance(0.5);
  ASSERT_TRUE(list->data().empty());
  ASSERT_TRUE(list->errorHUD());
  list->theTable()->layoutIfNeeded();
  ASSERT_TRUE(list->moreCell()) << "no last row";
  const std::string said = list->moreCell()->textLabel()->text();
  // The toast's wrapping line says it whole.
  EXPECT_EQ(said, list->errorHUD()->detailsLabelText) << said;
  keep("list-first-load-failed");
  EXPECT_EQ(said.find(platform::localizedString("SufTotalinfor")), std::string::npos) << said;

  // With the 503 script gone the server answers with rows again, and the same list must replace
  // the failure words in its last row.
  server.clearScripts();
  ASSERT_TRUE(load(list, "1", "0"));
  ASSERT_FALSE(list->data().empty());
  EXPECT_NE(list->moreCell()->textLabel()->text(), said) << "the failure outlived the rows that came";
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(ListLooksTest, AWorkflowListWithAvatarsBadgesAndDots) {
  // Set before the list is made, so the pages are fetched ahead while it is being shown.
  data().config().setResultServerPreload("1");
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  // The drawing waits for ten fetched pages and for the avatars; otherwise the pixels would depend
  // on which replies had arrived.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->cacheDict().size() == 10; }));
  ASSERT_TRUE(picturesLoaded());
  auto img = keep("list-workflow");
  // Row 0 (y 104..174): new badge red in the corner, green dot, the
  // built-in avatar's blue, the separator at the bottom.
  EXPECT_TRUE(near(at(*img, 318, 105), 230, 58, 48, 30));
  EXPECT_TRUE(near(at(*img, 314.5, 104 + 17.5), 0, 200, 0, 30));
  // Blue and white both pass at this point of the avatar, the white within a tighter tolerance.
  EXPECT_TRUE(near(at(*img, 29, 104 + 24), 74, 144, 226, 30) || near(at(*img, 29, 104 + 24), 255, 255, 255, 10));
  // The row is 70 points high, so 69.25 falls in its last point: y 173.25, just above the next row
  // at 174.
  EXPECT_TRUE(near(at(*img, 160, 104 + 69.25), 212, 212, 212, 20));
}

TEST_F(ListLooksTest, TheHeaderWhilePulledAndWhileLoading) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  auto table = list->theTable();
  table->beginDragging();
  // Pulled 90 points, further than the 70 at which the header rests while loading. The first row's
  // top moves from 104 down to 194.
  table->setContentOffset(platform::Point(0, -90));
  platform::Clock::advance(0.3);
  auto pulled = keep("list-header-pulling");
  // The header's grey text lies in the pulled-open gap above the first row.
  int grey = 0;
  for (double x = 60; x < 260; x += 1)
    for (double y = 104 + 20 + 17; y < 104 + 20 + 37; y += 1) grey += near(at(*pulled, x, y), 150, 150, 150, 40);
  // The loops sample 200 by 20 points, 4000 in all. More than 20 greys are enough to show text
  // without tying the test to its glyphs.
  EXPECT_GT(grey, 20);

  // The reply is held back before the finger lifts, so the list is still loading when the resting
  // offset is read.
  server.setDelay(0.4);
  table->endDragging(platform::Point(0, 0));
  platform::Clock::advance(0.3);
  EXPECT_EQ(table->contentOffset().y, -70);
  keep("list-header-loading");
  ASSERT_TRUE(settleList(list));
}

TEST_F(ListLooksTest, TheLinkPage) {
  auto list = makeList("1", "9");
  ASSERT_TRUE(showList(list));
  // The rest depends on this row: in module 1 the id "-1" leads to the link page, other ids to the
  // process screen.
  ASSERT_EQ(list->data()[0]["id"], "-1") << list->data().dump();
  list->theTable()->userSelectRow(IndexPath(0, 0));
  ASSERT_TRUE(list->linkPage());
  auto web = std::dynamic_pointer_cast<platform::WebView>(list->linkPage()->view()->viewWithTag(ListView::kLinkWebViewTag));
  keep("list-link-page-loading");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
  platform::Clock::advance(0.5);
  auto img = keep("list-link-page");
  EXPECT_TRUE(near(at(*img, 300, 40), 1, 122, 253));  // the title bar
  // Drawn after the page has finished loading; the point lies in the middle of the page, well
  // below the title bar.
  EXPECT_TRUE(near(at(*img, 160, 300), 255, 255, 255, 20));
}

}  // namespace
}  // namespace listtest
