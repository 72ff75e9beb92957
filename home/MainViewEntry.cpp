// Where modules enter the main screen: an entry of the left menu, the item
// page's way back to its list, and the title buttons an item page asks for.
#include "home/MainView.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"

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

// "flag" or "flag,text": split at the first comma only, so a text may hold
// commas of its own.
std::pair<std::string, std::string> flagAndText(const std::string& info, const std::string& defaultText) {
  const auto comma = info.find(',');
  if (comma == std::string::npos) return {info, defaultText};
  return {info.substr(0, comma), info.substr(comma + 1)};
}

}  // namespace

void MainView::navigationItemPressed(const Value& entry) {
  const Text group = member(entry, "group"), module = member(entry, "module"), scope = member(entry, "scope");
  const int code = module ? platform::intValue(*module) : 0;
  // These modules open on a page of their own rather than a list.
  const bool page = code == 11 || code == 4 || code == 5 || code == -2 || code == -3;
  if (code == 4 && platform::UserDefaults::standardUserDefaults().stringForKey("newschedule") == "1") {
    showEmbeddedSchedule(module, scope);
    return;
  }
  showView(group, module, scope, std::string("0"), std::string(page ? "2" : "1"), std::string(), Value());
}

// The item page's back: the router shows its list again.
void MainView::refreshViewByDetail(const Value& userInfo) {
  showView(member(userInfo, "group"), member(userInfo, "module"), member(userInfo, "scope"),
           member(userInfo, "detail"), member(userInfo, "type"), member(userInfo, "subject"), Value());
}

// The page's own title buttons. The bar's right button goes until the next
// route places the bar again.
void MainView::refreshTitleBtnByDetail(const Value& userInfo) {
  if (!titleView_) return;
  if (titleView_->rightControl) titleView_->rightControl->setHidden(true);

  const std::string back = platform::localizedString("Back");
  const auto [leftFlag, leftText] = flagAndText(member(userInfo, "leftButtonInfo").value_or(""), back);
  if (leftFlag == "1" || leftFlag.empty()) {
    leftButton_->setHidden(false);
    if (leftText != back) leftButton_->setTitle(leftText, platform::ControlState::Normal);
  } else {
    leftButton_->setHidden(true);
  }

  const auto [rightFlag, rightText] =
      flagAndText(member(userInfo, "rightButtonInfo").value_or(""), platform::localizedString("BtnDone"));
  if (rightFlag == "1") {
    rightButton_->setTitle(rightText, platform::ControlState::Normal);
    rightButton_->setHidden(false);
  } else {
    rightButton_->setHidden(true);
  }
}

}  // namespace nimbra

namespace nimbra {
void MainView::showEmbeddedSchedule(const std::optional<std::string>&, const std::optional<std::string>&) {}
void MainView::removeScheduleView() {}
}  // namespace nimbra
