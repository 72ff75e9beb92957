// Every row of the demo's lists other than the workflow's, in the desktop
// window, as a new user walks them: a document or news row opens its item
// page, which finishes loading without a failure text, an alert or a
// logout, and the title's back returns to the list; an address-book row
// opens the person's card, filled in, and its back returns. The rows are
// walked a third of the list per test, so each stays well inside ctest's
// limit on a loaded machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "contacts/cards/UserViewController.h"
#include "content/DetailView.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/host/ScreenChecks.h"

namespace nimbra::test {
namespace {

// The menu's entries (their order in the demo's login reply).
constexpr int kDocumentsEntry = 2;
constexpr int kNewsEntry = 3;
constexpr int kAddressBookEntry = 7;

class ListRowsOnDesktopTest : public ClientOnDesktop {
 protected:
  std::shared_ptr<DetailView> page() const {
    auto h = hub();
    return h ? std::dynamic_pointer_cast<DetailView>(h->detailView()) : nullptr;
  }
  static bool shown(const platform::View::Ptr& view) {
    if (!view || !platform::isInVisibleWindow(view.get())) return false;
    for (auto v = view; v; v = v->superview())
      if (v->isHidden() || v->alpha() <= 0.01) return false;
    return true;
  }

  // What the item page shows now, for a failure's message.
  std::string pageState(const std::string& id) {
    auto p = page();
    if (!p || !p->detailView) return "no item page";
    return std::string(shown(p->detailView) ? "shown" : "not shown") +
           (p->detailView->isLoading() ? ", loading " : ", loaded ") + p->detailView->currentURL() +
           (p->detailView->currentURL().find("detailid=" + id) == std::string::npos ? " (another item)" : "") + ", " +
           std::to_string(p->detailView->html().size()) + " bytes of page";
  }

  // What every opened screen must be: finished, no failure said, no alert,
  // still logged in.
  void expectFinishedAndFine(const std::string& what) {
    ASSERT_TRUE(waitUntil([&] { return screens::finished(stack()); }, 60)) << what << " never finished loading";
    EXPECT_TRUE(screens::failureTextsShown().empty()) << what << ": "
                                                      << ::testing::PrintToString(screens::failureTextsShown());
    for (const auto& said : screens::takeAlerts()) ADD_FAILURE() << what << " shows an alert: " << said;
    EXPECT_GT(Session::current().login().resultServerSessionKey().size(), 0u) << what << ": logged out";
  }

  // Rows `first` to `last` of the list of menu entry `entry`, each opening
  // the item page and left by the title's back.
  void walkItemRows(int entry, const char* what, int first, int last) {
    auto list = openMenuList(entry, what, 0);
    if (HasFatalFailure() || !list) return;
    for (int row = first; row <= last; ++row) {
      wheelRowIntoView(list, row);
      if (HasFatalFailure()) return;
      const std::string id = platform::stringOf(list->data()[static_cast<size_t>(row)], "id");
      const std::string item = std::string(what) + " row " + std::to_string(row) + " (item " + id + ")";
      SCOPED_TRACE(item);
      clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(row, 0)), "the row");
      if (HasFatalFailure()) return;
      ASSERT_TRUE(waitUntil([&] {
        auto p = page();
        return p && p->detailView && shown(p->detailView) && !p->detailView->isLoading() &&
               p->detailView->currentURL().find("detailid=" + id) != std::string::npos &&
               !p->detailView->html().empty();
      })) << item << " opened no item page: " << pageState(id);
      expectFinishedAndFine(item);
      if (HasFatalFailure()) return;
      if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
        screenshot()->writePng(std::string(dir) + "/list_" + std::to_string(entry) + "_row_" + std::to_string(row) +
                               ".png");
      clickWhenReachable(hub()->leftButton(), "the title's back");
      if (HasFatalFailure()) return;
      ASSERT_TRUE(waitUntil([&] {
        auto now = std::dynamic_pointer_cast<ListView>(hub()->listView());
        return now == list && shown(list->theTable()) && !shown(page()->detailView) && screens::finished(stack());
      })) << "back from " << item << " did not return to the list";
      waitForStillScreen("the list coming back");
    }
  }

  // Rows `first` to `last` of the address book, each opening the person's
  // card and left by its back.
  void walkPeople(int first, int last) {
    auto list = openMenuList(kAddressBookEntry, "通讯录", 0);
    if (HasFatalFailure() || !list) return;
    for (int row = first; row <= last; ++row) {
      wheelRowIntoView(list, row);
      if (HasFatalFailure()) return;
      const std::string name = platform::stringOf(list->data()[static_cast<size_t>(row)], "subject");
      const std::string person = "person row " + std::to_string(row) + " (" + name + ")";
      SCOPED_TRACE(person);
      clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(row, 0)), "the row");
      if (HasFatalFailure()) return;
      std::shared_ptr<contacts::UserViewController> card;
      ASSERT_TRUE(waitUntil([&] {
        card = top<contacts::UserViewController>();
        return card && card->nameLabel && !card->nameLabel->text().empty() && screens::finished(stack());
      })) << person << " opened no filled card";
      expectFinishedAndFine(person);
      if (HasFatalFailure()) return;
      EXPECT_EQ(card->nameLabel->text(), name);
      waitForStillScreen("the card coming in");
      // Its row titles and values fit their places ("Office p…", "Depart…").
      const auto cut = screens::cutLabels(card->view());
      EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
      if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"); dir && row == first)
        screenshot()->writePng(std::string(dir) + "/person_card_desktop.png");
      click(centreOf(*card->navView->backLabel));
      ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() && screens::finished(stack()); }))
          << "back from " << person << " did not return to the list";
      waitForStillScreen("the list coming back");
    }
  }
};

TEST_F(ListRowsOnDesktopTest, EveryDocumentOfTheFirstThirdOpensAndIsLeft) { walkItemRows(kDocumentsEntry, "知识文档", 0, 8); }
TEST_F(ListRowsOnDesktopTest, EveryDocumentOfTheSecondThirdOpensAndIsLeft) { walkItemRows(kDocumentsEntry, "知识文档", 9, 16); }
TEST_F(ListRowsOnDesktopTest, EveryDocumentOfTheLastThirdOpensAndIsLeft) { walkItemRows(kDocumentsEntry, "知识文档", 17, 24); }
TEST_F(ListRowsOnDesktopTest, EveryNewsItemOfTheFirstThirdOpensAndIsLeft) { walkItemRows(kNewsEntry, "新闻公告", 0, 7); }
TEST_F(ListRowsOnDesktopTest, EveryNewsItemOfTheSecondThirdOpensAndIsLeft) { walkItemRows(kNewsEntry, "新闻公告", 8, 15); }
TEST_F(ListRowsOnDesktopTest, EveryNewsItemOfTheLastThirdOpensAndIsLeft) { walkItemRows(kNewsEntry, "新闻公告", 16, 22); }
TEST_F(ListRowsOnDesktopTest, EveryPersonOfTheAddressBookOpensACardThatIsLeft) { walkPeople(0, 14); }

}  // namespace
}  // namespace nimbra::test
