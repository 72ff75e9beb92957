// What pages ask of the screen when an item should open or its data
// changed: the item page for a tapped row or page link ("refreshViewByList"),
// a new list after an item changed on the server ("refreshListByWeb", whose
// preload stamp the hub removes first), and the full-height page area.
#include "home/MainView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

void MainView::refreshViewByList(const Value& userInfo) {
  const ModuleAddress address = ModuleAddress::fromDictionary(userInfo);
  const Value data = userInfo.is_object() && userInfo.contains("data") ? userInfo["data"] : Value();

  if (router_.showsItem(address, data)) return;
  ModuleAddress item = address;
  // Assigned as a string, not as a literal: GCC 12 inlines the literal's
  // copy here and then warns of an overlap it cannot have (-Wrestrict).
  item.type = std::string("2");
  showView(item, data);
}

void MainView::reloadList(const ModuleAddress& address) {
  if (!listView_) return;
  const std::string detail = address.detail.value_or("");
  if (!detail.empty()) {
    listView_->loadData("3", detail);
  } else {
    listView_->loadData("1", "");
  }
}

void MainView::hideBottomBar() {
  const platform::Rect frame(0, 0, platform::Screen::width(), platform::Screen::height() - 20);
  platform::View::Ptr mask = mainMask_, page = mainView_;
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseIn, [mask, page, frame] {
    if (mask) mask->setFrame(frame);
    if (page) page->setFrame(frame);
  });
}

}  // namespace nimbra
