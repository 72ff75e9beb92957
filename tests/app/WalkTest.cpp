// A new user's walk through the client, as the application wires it, on
// the phone's 320 × 568 window against the demo server: log in on the
// login screen, then open every entry of the demo account's menu, the top
// row of each list it shows, and after each step get back to the work
// centre by what the screen shows at its top left (a back button, else the
// menu button, then the menu's Home). A screen that leaves the person
// there (nothing to tap, a tap that changes nothing, an empty centre)
// fails, named.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "content/DetailView.h"
#include "content/ListView.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Point;
using platform::Value;

// Where a thumb finds the way back on every screen: the left button of
// the title bar, under the status strip.
constexpr Point kTopLeft{27, 42};

class WalkTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  static void settle() {
    (void)idle();
    advance(0.8);
    (void)idle();
  }

  // The work centre alone on the window: no panel open, nothing laid over
  // the drawer (a process screen goes on the window), nothing presented.
  bool atHome() const {
    if (!centre<WorkCenterViewController>() || drawer->isNavClick()) return false;
    if (window->subviews().size() != 1) return false;
    if (platform::AlertView::topAlert()) return false;
    for (auto c = window->rootViewController(); c; c = c->presentedViewController())
      if (c->presentedViewController()) return false;
    return centre<WorkCenterViewController>()->presentedViewController() == nullptr;
  }

  // What a person would see change: the screens on the window, the top of
  // the root stack, what is presented, the centre and its page kind.
  std::vector<const void*> screenState() const {
    std::vector<const void*> state{reinterpret_cast<const void*>(window->subviews().size())};
    auto root = window->rootViewController();
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root))
      state.push_back(nav->topViewController().get());
    for (auto c = root; c; c = c->presentedViewController()) state.push_back(c.get());
    state.push_back(drawer ? drawer->MainVC().get() : nullptr);
    state.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(drawer && drawer->isNavClick())));
    if (auto hub = centre<MainView>()) state.push_back(reinterpret_cast<const void*>(std::hash<std::string>()(hub->currType().value_or(""))));
    return state;
  }

  // What the window shows, for a look when a step fails.
  void picture(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    (void)platform::render(*window, (dir ? std::string(dir) : sandboxRoot()) + "/walk_" + name + ".png");
  }

  // Back to the work centre as a person does: a note is read and goes by
  // itself; an open menu takes the tap on Home; anything else the tap at
  // the top left. Each tap must reach a control and change the screen.
  void backHome(const std::string& from) {
    for (int taps = 0; taps < 6 && !atHome(); ++taps) {
      if (platform::AlertView::topAlert()) {
        advance(1.5);  // a note closes itself
        if (auto alert = platform::AlertView::topAlert()) alert->pressButton(0);
        settle();
        continue;
      }
      if (drawer->isNavClick()) {
        driver.tap(homeButton());
        settle();
        continue;
      }
      if (!std::dynamic_pointer_cast<platform::Control>(window->hitTest(kTopLeft))) {
        // A panel over the screen (a recorder, a picker's sheet) is left by
        // its own Close or Cancel, wherever it puts it.
        if (auto close = visibleButton(window, {platform::localizedString("Close"), platform::localizedString("Cancel")})) {
          driver.tap(close);
          settle();
          continue;
        }
      }
      // A control, or anything else there that takes the tap and changes
      // the screen (a back label that handles its own touches).
      const auto before = screenState();
      auto hit = driver.tapAt(kTopLeft);
      settle();
      const bool control = hit && (std::dynamic_pointer_cast<platform::Control>(hit) || screenState() != before);
      if (!control) picture(from);
      ASSERT_TRUE(control) << from << ": nothing to tap at the top left ("
                           << (hit ? hit->className() : std::string("nothing")) << ")";
    }
    if (!atHome()) picture(from);
    EXPECT_TRUE(atHome()) << from << ": the work centre is not reached by the top-left controls";
  }

  // The first button shown under `root` whose title is one of `titles`,
  // topmost first.
  std::shared_ptr<platform::Button> visibleButton(const platform::View::Ptr& root,
                                                  const std::set<std::string>& titles) const {
    if (!root || root->isHidden() || root->alpha() <= 0) return nullptr;
    const auto& subs = root->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
      if (auto found = visibleButton(*it, titles)) return found;
    auto button = std::dynamic_pointer_cast<platform::Button>(root);
    if (button && titles.count(button->currentTitle().value_or(""))) return button;
    return nullptr;
  }

  std::shared_ptr<platform::View> homeButton() const {
    return menu->bottomView()->viewWithTag(menu->moduleCount() + LeftViewController::kFirstEntryTag);
  }

  // Opens the menu by the bar's button and taps entry `index` where it is
  // on the screen.
  void openEntry(int index, const std::string& label) {
    ASSERT_TRUE(driver.tapAt(kTopLeft)) << "no menu button";
    advance();
    ASSERT_TRUE(drawer->isNavClick()) << "the menu did not open";
    auto entry = menu->entryButton(LeftViewController::kFirstEntryTag + index);
    ASSERT_TRUE(entry) << label;
    const auto reaches = [&](const platform::View::Ptr& hit) {
      return hit && (hit == entry || hit->isDescendantOf(entry.get()));
    };
    const auto place = [&] { return entry->convertRect(entry->bounds(), nullptr); };
    const Point middle(place().midX(), place().midY());
    if (!reaches(window->hitTest(middle))) {
      // Below the fold: the menu's arrow at its foot brings the rest up.
      auto hint = menu->hintButton();
      ASSERT_TRUE(hint && onWindow(hint)) << label << " cannot be reached and the menu shows no arrow to it";
      driver.tap(hint);
      advance();
    }
    auto hit = driver.tap(entry);
    const bool reached = reaches(hit);
    if (!reached) picture(label + "_menu");
    EXPECT_TRUE(reached) << label << ": the tap does not reach the entry; there lies "
                         << (hit ? hit->className() : std::string("nothing"));
    // A note closes itself within a second: read at once.
    noted = platform::AlertView::topAlert() != nullptr;
    if (noted) {
      const std::string message = platform::AlertView::topAlert()->message;
      // A screen missing names its entry; the chat entry, whose screen is
      // there, says the server's chat service refuses it.
      const bool chatRefused = message == platform::localizedString(LeftViewController::kChatRefusedKey);
      EXPECT_TRUE(chatRefused || message.find(label) != std::string::npos) << message;
    }
    settle();
  }
  bool noted = false;

  // Shown: on the window, neither it nor a view around it hidden.
  bool onWindow(const platform::View::Ptr& view) const {
    for (auto v = view; v; v = v->superview()) {
      if (v->isHidden()) return false;
      if (v == window) return true;
    }
    return false;
  }

  // The module list the centre shows now, with rows, or null.
  std::shared_ptr<ListView> shownList() const {
    auto hub = centre<MainView>();
    auto list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    if (!list || !onWindow(list->view())) return nullptr;
    return list;
  }
};

TEST_F(WalkTest, EveryMenuEntryAndTheTopRowOfEachListLeadBackHome) {
  loginOnTheScreen();
  if (HasFatalFailure()) return;
  settle();
  menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  ASSERT_TRUE(atHome()) << "the login did not land on the work centre";
  const Value modules = data().login().resultServerModules();
  ASSERT_GE(modules.size(), 10u) << "the demo account's menu";
  ASSERT_EQ(menu->moduleCount(), static_cast<int>(modules.size()));
  int lists = 0, rows = 0;
  for (size_t i = 0; i < modules.size(); ++i) {
    const std::string label = platform::stringOf(modules[i], "label");
    SCOPED_TRACE(label);
    openEntry(static_cast<int>(i), label);
    if (HasFatalFailure()) return;
    if (noted) {
      // A screen this client does not have: said, and the menu stays.
      EXPECT_TRUE(drawer->isNavClick());
    } else {
      EXPECT_FALSE(drawer->isNavClick()) << label << ": the menu stayed over the page";
      EXPECT_TRUE(drawer->MainVC() && onWindow(drawer->MainVC()->view())) << label << ": the centre is empty";
      // The page covers the whole window: no strip of the menu under it shows
      // along an edge.
      if (auto centreVC = drawer->MainVC()) {
        const auto& v = *centreVC->view();
        EXPECT_EQ(v.convertRect(v.bounds(), window.get()), window->bounds()) << label << ": the page leaves an edge uncovered";
      }
    }
    backHome(label);
    if (HasFatalFailure()) return;

    // The top row of the entry's list, and back.
    openEntry(static_cast<int>(i), label);
    if (HasFatalFailure()) return;
    auto list = shownList();
    if (noted || !list) {
      backHome(label);
      if (HasFatalFailure()) return;
      continue;
    }
    ++lists;
    if (list->data().empty()) {
      backHome(label + " (empty list)");
      if (HasFatalFailure()) return;
      continue;
    }
    const std::string subject = platform::stringOf(list->data()[0], "subject");
    auto cell = list->theTable()->cellForRow(platform::IndexPath(0, 0));
    ASSERT_TRUE(cell) << label;
    const auto stateBefore = screenState();
    auto hit = driver.tap(cell);
    EXPECT_TRUE(hit && (hit == cell || hit->isDescendantOf(cell.get()))) << label << ": the tap does not reach the row";
    // A row whose screen this client does not have says so.
    const bool rowNoted = platform::AlertView::topAlert() != nullptr;
    settle();
    ++rows;
    const bool opened = rowNoted || screenState() != stateBefore;
    if (!opened) picture(label + "_row");
    EXPECT_TRUE(opened) << label << ": the row \"" << subject << "\" opened nothing";
    backHome(label + " › " + subject);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(lists, 5);
  EXPECT_EQ(rows, lists);
}

// Every link of the demo's item page, each from a freshly opened page:
// whatever it opens (a page, a picker, a panel, a note, another program),
// the person gets back to the work centre by the visible controls.
TEST_F(WalkTest, EveryLinkOfTheDemoItemPageLeadsBackHome) {
  loginOnTheScreen();
  if (HasFatalFailure()) return;
  settle();
  menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  // The knowledge documents' top row shows the item page.
  const auto openItemPage = [&]() -> std::shared_ptr<DetailView> {
    openEntry(2, "知识文档");
    if (HasFatalFailure()) return nullptr;
    auto list = shownList();
    EXPECT_TRUE(list && !list->data().empty()) << "the documents list";
    if (!list || list->data().empty()) return nullptr;
    driver.tap(list->theTable()->cellForRow(platform::IndexPath(0, 0)));
    settle();
    auto hub = centre<MainView>();
    auto page = hub ? std::dynamic_pointer_cast<DetailView>(hub->detailView()) : nullptr;
    EXPECT_TRUE(page && page->detailView && !page->detailView->html().empty()) << "no item page";
    return page && page->detailView && !page->detailView->html().empty() ? page : nullptr;
  };
  auto page = openItemPage();
  ASSERT_TRUE(page);
  std::vector<std::string> links;
  const std::string html = page->detailView->html();
  const std::regex href("href=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it) {
    std::string link = (*it)[1];
    for (size_t at; (at = link.find("&amp;")) != std::string::npos;) link.replace(at, 5, "&");
    links.push_back(link);
  }
  ASSERT_GE(links.size(), 20u) << "the demo item page's links";
  backHome("the item page");
  if (HasFatalFailure()) return;

  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    page = openItemPage();
    ASSERT_TRUE(page);
    (void)page->detailView->clickLink(link);
    settle();
    backHome(link);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace nimbra::test
