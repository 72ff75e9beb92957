/*
 * Drives the two workflow pickers for the tests derived from this fixture: it creates a screen,
 * puts it on the home fixture's window, and reaches its rows and search field through simulated
 * touches and keys. Screens come from the class registry by name, so the tests need no
 * constructor. The alert settings show a tree held by the shared person lists, so a test loads
 * that tree before it pushes them. The new-process picker asks the demo server instead, and the
 * requests recorded there tell which keywords were sent.
 */
#include "directory/PersonLists.h"
#include "tests/workflow_pickers/PickerFixture.h"

#include <fstream>
#include <sstream>

#include "core/NetAccess.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/TextField.h"
#include "server/DemoServer.h"

namespace pickertest {

using platform::Value;

// The settings' stack hangs on the window as a plain subview, not as its root, so it is taken off
// here, before the home fixture tears down. It is null when a test pushed no settings.
void PickerFixture::TearDown() {
  if (settingsStack) settingsStack->view()->removeFromSuperview();
  settingsStack.reset();
  HomeFixture::TearDown();
}

// With settle false the picker is returned without waiting for the network, so a test can look at
// it while its first request may still be under way. Null means the registered class is not a
// Picker.
std::shared_ptr<PickerFixture::Picker> PickerFixture::presentPicker(bool settle, const std::string& keyword) {
  auto created = platform::ClassRegistry::shared().create<platform::ViewController>(
      nimbra::services::classname::kCreateWorkFlowViewController);
  auto picker = std::dynamic_pointer_cast<Picker>(created);
  if (!picker) return nullptr;
  // The keyword is handed over before the picker is presented, so it is already there when the
  // screen appears.
  if (!keyword.empty()) {
    auto onSearch = std::dynamic_pointer_cast<nimbra::services::NewProcessPicker>(created);
    EXPECT_TRUE(onSearch);
    if (onSearch) onSearch->searchFor(keyword);
  }
  auto under = window->rootViewController();
  EXPECT_TRUE(under && under->presentViewController(picker, false));
  window->layoutIfNeeded();
  advance();
  if (settle) {
    EXPECT_TRUE(idle());
    advance();
  }
  return picker;
}

std::shared_ptr<PickerFixture::Settings> PickerFixture::pushSettings(bool settle) {
  auto created = platform::ClassRegistry::shared().create<platform::ViewController>(
      nimbra::services::classname::kWorkFlowSettingViewController);
  auto settings = std::dynamic_pointer_cast<Settings>(created);
  if (!settings) return nullptr;
  // Pushed over a screen, as the settings and the personal centre push it.
  auto below = std::make_shared<platform::ViewController>();
  settingsStack = platform::NavigationController::withRoot(below);
  settingsStack->setNavigationBarHidden(true, false);
  settingsStack->pushViewController(settings, false);
  window->addSubview(settingsStack->view());
  settingsStack->view()->setFrame(window->bounds());
  window->layoutIfNeeded();
  advance();
  if (settle) {
    EXPECT_TRUE(idle());
    advance(1);
  }
  return settings;
}

void PickerFixture::loadTree(const Value& rows) {
  // The home's directory job starts a run as the clock moves; its workflow
  // types, stored whenever the run gets to them, would replace the tree
  // built here under a screen that holds its nodes. That run completes
  // first (the next is due an hour later).
  auto browser = nimbra::BrowserData::sharedInstance();
  const bool synced = nimbra::test::waitFor([&] {
    browser->updateData();
    const auto& state = browser->syncState();
    return state.isUpdated && state.isCached && nimbra::NetAccess::sharedNetAccess().waitForJobs();
  });
  ASSERT_TRUE(synced) << "the home's directory run never completed: " << browser->syncState().lastFailure;
  ASSERT_TRUE(idle());
  // The user's directory database as the first sync leaves it.
  ASSERT_TRUE(nimbra::QuelorDBUtils::createTable());
  ASSERT_TRUE(nimbra::QuelorDBUtils::insertDataToWorkFlow(Value{{"timestamp", "w"}, {"data", rows}}));
  auto lists = nimbra::PersonLists::sharedInstance();
  // Emptied first, so that the wait below can only end on the newly stored rows, not on a tree
  // left from before.
  lists->setWorkFlowArray({});
  lists->getWorkFlowArray();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !lists->workFlowArray().empty(); }));
}

void PickerFixture::loadDirectoryTree() {
  std::ifstream in(platform::fs::join(nimbra::server::defaultDataDir(), "directory.json"));
  std::stringstream text;
  text << in.rdbuf();
  loadTree(platform::parseJson(text.str())["WorkFlowType"]);
}

std::vector<std::string> PickerFixture::keywordsAsked() const {
  std::vector<std::string> out;
  for (const auto& r : server.requestsTo("createwfdata.jsp")) {
    const std::string raw = r.paramOr("keyword");
    // The keyword is compared as text, so its GB18030 bytes are decoded; bytes that do not decode
    // show up as "?".
    out.push_back(platform::decodeText(raw, platform::TextEncoding::Gb18030).value_or("?"));
  }
  return out;
}

// The "+" marks a type row, open or closed: an open A with two workflows gives "+A", "a1", "a2".
std::vector<std::string> PickerFixture::shown(const Picker& picker) {
  std::vector<std::string> out;
  for (const auto& row : picker.list.rows()) out.push_back((row->isType ? "+" : "") + row->name);
  return out;
}

void PickerFixture::type(const std::shared_ptr<Picker>& picker, const std::string& text, bool search) {
  driver.tap(picker->searchBar->textField());
  EXPECT_TRUE(driver.typeText(text));
  if (search) { EXPECT_TRUE(driver.pressReturn()); }
  advance();
}

void PickerFixture::clearField(const std::shared_ptr<Picker>& picker) {
  driver.tap(picker->searchBar->textField());
  // One backspace is sent per UTF-16 unit, not per byte: "出差" takes 2, though it is 6 bytes in
  // UTF-8.
  const int length = static_cast<int>(platform::utf16Length(picker->searchBar->text()));
  EXPECT_TRUE(driver.deleteBackward(length));
  advance();
}

void PickerFixture::tapRow(const std::shared_ptr<platform::TableView>& table, int row) {
  // A table has cells only for rows in view, so the row is scrolled in and laid out before its
  // cell is asked for. A failed assertion leaves only this helper; the calling test runs on.
  table->scrollToRow(platform::IndexPath::forRow(row, 0), platform::TableViewScrollPosition::None, false);
  window->layoutIfNeeded();
  table->layoutIfNeeded();
  auto cell = table->cellForRow(platform::IndexPath::forRow(row, 0));
  ASSERT_TRUE(cell) << "row " << row << " is not shown";
  driver.tap(cell);
  advance();
}

}  // namespace pickertest
