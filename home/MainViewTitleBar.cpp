// What the title bar's buttons do on the screen of the module pages, and
// the ways other screens leave or open a page: back from the full-size
// picture, a person card from a conversation, the map of a micro-blog
// entry. The bar and the strip themselves are ModulePagesTitleBar's.
#include "core/Session.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/services/Content.h"
#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "widgets/AlertView.h"

namespace nimbra {

using platform::Value;
using Text = std::optional<std::string>;

namespace {

Text member(const Value& dict, const char* key) {
  if (!dict.is_object()) return std::nullopt;
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
}

}  // namespace

void MainView::searchViewSearchBtnPressed() { showView(router_.current(), Value()); }

// ---------------------------------------------------------------------------
// Title buttons

void MainView::leftButtonPressed(platform::Control& sender) {
  if (sender.tag() == kLeaveMapTag) {
    // Leaving the map drops it: the next map request builds a new one.
    if (showMapView_) {
      if (auto controller = showMapView_->viewController()) controller->view()->removeFromSuperview();
      showMapView_.reset();
    }
    showView(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("2"), std::nullopt,
             Value{{"from", "map"}});
  } else if (sender.tag() == kBackToListTag) {
    // From an item's conversation to the module's list it was opened from.
    const auto& at = router_.current();
    showView(at.group, at.module, at.scope, std::nullopt, std::string("1"), std::nullopt, Value());
  } else {
    if (!detailView_) detailView_ = platform::ClassRegistry::shared().create<services::ItemPage>(
                          services::classname::kDetailView);
    if (detailView_) detailView_->leftButtonPressed();
  }
  // The palette starts afresh on the next page.
  pageServices().palette().emptyKeptState();
}

void MainView::rightButtonPressed(platform::Control&) {
  if (detailView_) detailView_->rightButtonPressed();
}

// ---------------------------------------------------------------------------
// Leaving and opening pages for other screens

void MainView::goBack(const Value& dictionary) { titleBackBtnPressed2(dictionary); }

void MainView::titleBackBtnPressed2(const Value& dictionary) {
  if (showBigView_) {
    if (auto controller = showBigView_->viewController()) {
      controller->view()->removeFromSuperview();
      controller->removeFromParentViewController();
    }
    showBigView_.reset();
  }
  const auto& type = router_.current().type;
  if (!type || platform::intValue(*type) != 2) return;
  showView(member(dictionary, "group"), member(dictionary, "module"), member(dictionary, "scope"),
           member(dictionary, "detail"), std::string("2"), member(dictionary, "subject"), Value{{"from", "back"}});
}

// A page asks for the map of a micro-blog entry's position: the map page,
// as a route of its own; a request without the entry is none.
void MainView::showMapView(const Value& userInfo) {
  if (!userInfo.is_object() || !userInfo.contains("showBlogLocation")) return;
  if (!platform::ClassRegistry::shared().has(services::classname::kMicroBlogMapView)) {
    // No map page in this client: routing there would leave an empty page
    // whose back leads nowhere. The person stays on the page and is told.
    AlertView::alertWithMessage(platform::localizedString("Location") + ": " +
                                platform::localizedString(LeftViewController::kNotBuiltKey));
    return;
  }
  showView(std::nullopt, std::string("1001"), std::nullopt, std::nullopt, std::string("2"), std::nullopt,
           Value(userInfo));
}

void MainView::showUserView(const std::string& userId, const std::string& subject, const std::string&,
                            const std::string&, const std::string&) {
  for (const Value& entry : session().login().resultServerModules()) {
    if (member(entry, "module") != Text("6")) continue;
    // The card asks the server for the person itself.
    showView(member(entry, "group"), member(entry, "module"), member(entry, "scope"), userId, std::string("2"),
             subject, Value{{"from", "weixin"}});
    return;
  }
}

}  // namespace nimbra
