// What pages ask of the hub when an item should open or its data changed:
// the item page for a tapped row or page link ("refreshViewByList"), a new
// list after an item changed on the server ("refreshListByWeb"), and the
// full-height page area.
#include "core/Session.h"
#include "core/NetAccess.h"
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
  item.type = "2";
  showView(item, data);
}

void MainView::refreshListByWeb(const Value& userInfo) {
  const ModuleAddress address = ModuleAddress::fromDictionary(userInfo);
  const std::string detail = address.detail.value_or("");

  // Without its stamp the module's next list asks the server instead of
  // the download cache. Only this key changes: a preload that stamps other
  // modules meanwhile keeps its stamps, and this removal keeps its effect.
  auto cache = NetAccess::globalCache();
  Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
  if (!stamps.is_object()) stamps = Value::object();
  stamps.erase(address.preloadStampKey());
  // Unwritten, the old stamp stays until it expires: the list may show the
  // cached copy until then, as it would without this hook.
  (void)cache->setObject(stamps, kPreloadStampsKey, kPreloadStampsTimeout);
  // The item's page that the list prefetched is as old as its row: the
  // process screen would open it for a day otherwise.
  if (!detail.empty()) {
    ModuleAddress item = address;
    item.type = "1";
    cache->removeObjectForKey(item.pageCacheKey());
  }

  if (!listView_) return;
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
