// How three screens look in the desktop window, as a new user saw them and
// as they must look: the card a 通讯录 row opens and the chat its button
// opens stand under the 20-point status strip with their 44-point title
// bars, 64 points in all as every screen's (both had their bar at the
// window's top, without the strip); the micro-blog's day strips read
// "…/Today's entries" (they read "Today 's entries"); the login screen's
// logo is still the logo after a login attempt (the demo's configured logo
// was a blue disc on a white square). What each shows is compared with
// what the renderer draws of the same tree.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "contacts/cards/UserViewController.h"
#include "content/ListView.h"
#include "microblog/timeline/HomeViewController.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "shell/LoginView.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/host/MicroBlogWindowFixture.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// Whether the window's pixels across the strip's middle row are the title
// bar's blue (no white page or picture shows there).
bool stripIsBlue(const platform::Image& shown, double scale) {
  const int y = static_cast<int>(10 * scale);
  for (int x = 5; x < static_cast<int>(315 * scale); x += 10) {
    const auto p = shown.pixel(x, y);
    if (!(p.b > 200 && p.r < 60)) return false;
  }
  return true;
}

class CardLooksOnDesktop : public ChatWindowFixture {
 protected:
  Rect windowRect(const platform::View& view) const { return view.convertRect(view.bounds(), nullptr); }

  // The title bar `bar` stands under the strip: 20 to 64, and the window
  // shows the strip's blue above it and what the renderer draws.
  void expectUnderTheStrip(const platform::View& bar, const char* what) {
    SCOPED_TRACE(what);
    waitForSettledScreen(what);
    EXPECT_EQ(windowRect(bar), Rect(0, 20, 320, 44)) << "the title bar is not under the status strip";
    for (const auto& part : bar.subviews()) {
      auto label = std::dynamic_pointer_cast<platform::Label>(part);
      if (label && !label->text().empty()) {
        EXPECT_GE(windowRect(*label).minY(), 20) << label->text() << " stands in the strip";
      }
    }
    auto shown = screenshot();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(stripIsBlue(*shown, scale)) << "no status strip above the title bar";
    expectNativePartAsRendered(Rect(0, 0, 0, 0));
  }
};

TEST_F(CardLooksOnDesktop, TheAddressBookRowsCardAndItsChatStandUnderTheStatusStrip) {
  logInWithChat(kColleague);
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  const int entry = menuEntryLabelled("通讯录");
  ASSERT_GE(entry, 0) << "the demo menu has no 通讯录";
  auto list = listOfMenuEntry(entry, "通讯录");
  ASSERT_TRUE(list);
  int row = -1;
  for (size_t i = 0; i < list->data().size(); ++i)
    if (platform::stringOf(list->data()[i], "subject") == "赵六") row = static_cast<int>(i);
  ASSERT_GE(row, 0) << "赵六 is not listed";
  auto cell = scrollRowToMiddle(*list->theTable(), row);
  if (HasFatalFailure()) return;
  clickWhenReachable(cell, "赵六's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::UserViewController> card;
  ASSERT_TRUE(waitUntil([&] {
    card = top<contacts::UserViewController>();
    return card && card->isViewLoaded() && card->nameLabel->text() == "赵六" && !card->chatBtn->isHidden();
  })) << "his card never showed him";
  ASSERT_NO_FATAL_FAILURE(expectUnderTheStrip(*card->navView, "the card"));
  EXPECT_EQ(card->navView->titleLabel->text(), platform::localizedString("Personnel information"));
  EXPECT_EQ(windowRect(*card->myTableVew).minY(), 64) << "the rows start under the title bar";
  shoot("desktop_card_from_address_book.png");

  // The chat button lies under the rows: the wheel brings it up.
  for (int turns = 0; turns < 20 && !reachable(card->chatBtn); ++turns) {
    wheel(centreOf(*card->myTableVew), 3);
    waitForStillScreen("the card scrolling");
  }
  clickWhenReachable(card->chatBtn, "Create WeChat");
  if (HasFatalFailure()) return;
  std::shared_ptr<chat::MessageView> chat;
  ASSERT_TRUE(waitUntil([&] {
    chat = top<chat::MessageView>();
    return chat && chat->isViewLoaded() && chat->navView()->titleLabel->text() == "赵六";
  })) << "the card's chat never opened";
  ASSERT_NO_FATAL_FAILURE(expectUnderTheStrip(*chat->navView(), "the card's chat"));
  EXPECT_GE(windowRect(*chat->theTable()).minY(), 64) << "the rows start under the title bar";
  shoot("desktop_chat_from_card.png");

  // Away and back (his page, then Back): the bar stays where it is.
  clickWhenReachable(chat->navView()->selectView, "the person icon");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return top<chat::MessageView>() == nullptr; })) << "his chat's page never opened";
  waitForStillScreen("his chat's page");
  ASSERT_TRUE(stack()->popViewController(true));
  ASSERT_TRUE(waitUntil([&] { return top<chat::MessageView>() == chat; }));
  ASSERT_NO_FATAL_FAILURE(expectUnderTheStrip(*chat->navView(), "the card's chat again"));
}

class TimelineLooksOnDesktop : public MicroBlogWindowFixture {
 protected:
  TimelineLooksOnDesktop() { standIn = false; }
  void beforeClientStarts() override {
    MicroBlogWindowFixture::beforeClientStarts();
    listWithoutAvatars({"viewBlogDynamic", "getBlogDynamic", "getCommentList"});
  }
};

TEST_F(TimelineLooksOnDesktop, TodaysStripReadsTodaysEntries) {
  openMicroBlogByMenu();
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::HomeViewController> home;
  ASSERT_TRUE(waitUntil([&] {
    home = screenIn<microblog::HomeViewController>(delegate->window());
    return home && home->model() && !home->model()->sections().empty();
  })) << "the timeline never showed its entries";
  waitForSettledScreen("the timeline");
  std::vector<std::string> strips;
  std::function<void(const platform::View::Ptr&)> look = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden()) return;
    if (auto label = std::dynamic_pointer_cast<platform::Label>(v))
      if (label->text().find("entries") != std::string::npos) strips.push_back(label->text());
    for (const auto& sub : v->subviews()) look(sub);
  };
  look(home->tableView);
  ASSERT_FALSE(strips.empty()) << "no day strip in view";
  const std::string today = "/" + platform::localizedString("Today") + "'s entries";
  bool sawToday = false;
  for (const auto& text : strips) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find(" 's"), std::string::npos) << "a blank before the apostrophe";
    EXPECT_EQ(text.rfind(platform::localizedString("This is") + " ", 0), 0u);
    sawToday = sawToday || (text.size() > today.size() && text.compare(text.size() - today.size(), today.size(), today) == 0);
  }
  EXPECT_TRUE(sawToday) << "no strip reads \"…" << today << "\"";
  expectNativePartAsRendered(Rect(0, 0, 0, 0));
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/desktop_timeline_strips.png");
}

class LoginLooksOnDesktop : public ClientOnDesktop {};

TEST_F(LoginLooksOnDesktop, TheLogoStaysTheLogoAfterALoginAttempt) {
  ASSERT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); })) << "no login screen";
  auto login = top<LoginView>();
  waitForStillScreen("the login screen coming in");
  waitForIdleLogin(*login);
  clickField(login->loginId());
  if (HasFatalFailure()) return;
  typeText("demo");
  pressKey(XK_Tab);
  typeText("wrong");
  pressKey(XK_Return);
  // Refused: the alert says so; the configuration came with the attempt.
  platform::AlertView::Ptr refusal;
  ASSERT_TRUE(waitUntil([&] { return (refusal = platform::AlertView::topAlert()) != nullptr; })) << "no refusal shown";
  waitForStillScreen("the refusal coming up");
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] {
    return ServerCall::shared().pending() == 0 && !login->isLoadingShown() &&
           ServerImageManager::shared().loadingCount() == 0 && !platform::AlertView::topAlert();
  })) << "the login screen stayed busy";
  waitForSettledScreen("the login screen after the attempt");
  auto logo = login->loginLogo();
  ASSERT_TRUE(logo->image()) << "no logo";
  // What the window shows of the logo, and what the bundle's logo would
  // show in its place.
  const Rect at = logo->convertRect(logo->bounds(), nullptr);
  const Rect px(at.minX() * scale, at.minY() * scale, at.width() * scale, at.height() * scale);
  auto shown = screenshot()->cropped(px);
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/desktop_login_after_attempt.png");
  logo->setImage(platform::Image::named("loginlogo.png"));
  auto bundled = platform::renderToImage(*delegate->window(), scale, true)->cropped(px);
  EXPECT_LE(differingShare(*shown, *bundled, 24), 0.05) << "the logo is not the logo after the attempt";
}

}  // namespace
}  // namespace nimbra::test
