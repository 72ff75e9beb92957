// The module lists under the main screen's search field in the desktop
// window, as a person uses them with a mouse: a search by the key, then one
// click on a row found opens it, in the news as in the address book.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/ListView.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

class ModuleSearchOnDesktop : public ClientOnDesktop {
 protected:
  // Logs in by mouse and opens the menu's entry of the module `code`;
  // ends, with nothing moving, when its list holds more than `rows` rows.
  std::shared_ptr<ListView> openModuleList(const std::string& code, const char* what, int rows = 0) {
    logInByMouse();
    if (HasFatalFailure()) return nullptr;
    waitForStillScreen("the home coming in");
    const platform::Value modules = Session::current().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size() && entry < 0; ++i)
      if (platform::stringOf(modules[i], "module") == code) entry = static_cast<int>(i);
    if (entry < 0) {
      ADD_FAILURE() << "the demo login has no " << what;
      return nullptr;
    }
    return listOfMenuEntry(entry, what, rows);
  }
  // Clicks the main screen's search field and types `text` into it.
  void typeIntoSearch(const std::string& text) {
    auto field = hub()->mySearchBar()->textField();
    clickWhenReachable(field, "the search field");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return field->isFirstResponder(); })) << "the search field took no keys";
    typeText(text);
  }
  // Whether `list` shows `rows` rows that each hold `text`, loaded for
  // `keyword`.
  static bool showsOnly(const ListView& list, const std::string& keyword, const std::string& text, size_t rows) {
    if (list.keyword() != keyword || list.data().size() != rows || ServerCall::shared().pending() != 0) return false;
    for (const auto& row : list.data())
      if (row.dump().find(text) == std::string::npos) return false;
    return true;
  }
  // One click on the list's first row opens it (`opened` says when it is).
  void oneClickOpensTheFirstRow(const std::shared_ptr<ListView>& list, const std::function<bool()>& opened,
                                const char* what) {
    auto row = list->theTable()->cellForRow(platform::IndexPath(0, 0));
    ASSERT_TRUE(row) << what << ": no first row";
    waitForStillScreen("the rows found");
    click(centreOf(*row));
    ASSERT_TRUE(waitUntil(opened)) << what << ": the first click opened nothing";
  }
  void shoot(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/" + name);
  }
};

TEST_F(ModuleSearchOnDesktop, TheNewsSearchedByTheKeyOpenTheRowClickedOnce) {
  auto list = openModuleList("3", "the news");
  if (HasFatalFailure() || !list) return;
  typeIntoSearch("行业");
  if (HasFatalFailure()) return;
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return showsOnly(*list, "行业", "行业", 7); }))
      << "the search never showed the seven 行业 rows; it shows " << list->data().size() << " for \""
      << list->keyword() << "\"";
  shoot("desktop_news_search.png");
  oneClickOpensTheFirstRow(
      list, [&] { return hub()->currType() == std::optional<std::string>("2"); }, "the news found");
}

TEST_F(ModuleSearchOnDesktop, TheAddressBookSearchedByTheKeyOpensThePersonClickedOnce) {
  auto list = openModuleList("6", "the address book", 3);
  if (HasFatalFailure() || !list) return;
  typeIntoSearch("zhaoliu");
  if (HasFatalFailure()) return;
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return showsOnly(*list, "zhaoliu", "赵六", 1); }))
      << "the search never showed 赵六 alone; it shows " << list->data().size() << " for \"" << list->keyword() << "\"";
  shoot("desktop_addressbook_search.png");
  auto stack = hub()->navigationController();
  ASSERT_TRUE(stack);
  const size_t screens = stack->viewControllers().size();
  oneClickOpensTheFirstRow(
      list, [&] { return stack->viewControllers().size() > screens; }, "the person found");
}

}  // namespace
}  // namespace nimbra::test
