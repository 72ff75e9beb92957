#pragma once
// The pull views every list of the micro-blog wears, in the module's words:
// pulled down, the first page again; pulled up, the next one. The screen
// sets what a release does (onRefresh), or takes PulledList, which wires
// them to the list's model.
#include <functional>
#include <memory>
#include <string>

#include "microblog/models/Paging.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace nimbra::microblog {

inline std::shared_ptr<platform::RefreshHeaderView> pullHeader(double width,
                                                               const std::shared_ptr<platform::TableView>& table) {
  auto header = std::make_shared<platform::RefreshHeaderView>(width);
  header->normalText = platform::localizedString("DragDown");
  header->pullingText = platform::localizedString("ReleaseScreen");
  header->loadingText = platform::localizedString("Loading");
  header->attach(table);
  return header;
}

inline std::shared_ptr<platform::RefreshFooterView> pullFooter(double width,
                                                               const std::shared_ptr<platform::TableView>& table) {
  auto footer = std::make_shared<platform::RefreshFooterView>(width);
  footer->normalText = platform::localizedString("DragUp");
  footer->pullingText = platform::localizedString("ReleaseToLoad");
  footer->loadingText = platform::localizedString("Loading");
  footer->attach(table);
  return footer;
}

// Shows a list's footer state (models/Paging.h) on its pull view: spinning
// only while a next page is on its way, on the table and ready otherwise,
// off the table once paging has ended.
inline void showFooter(platform::RefreshFooterView& footer, platform::TableView& table, FooterState state) {
  if (state != FooterState::Loading && footer.state() == platform::RefreshState::Loading) footer.finishLoading(table);
  if (state == FooterState::Gone) {
    footer.removeFromSuperview();
  } else if (!footer.superview()) {
    footer.attach(std::static_pointer_cast<platform::TableView>(table.shared_from_this()));
  }
}

// A list of the module that pages by pulls (the dock tabs' lists): its two
// pull views wired to the list's model, and the table's scrolling handed on
// to them. The screen showing the list takes this as its table delegate and
// calls wirePulls once its table and model are made.
class PulledList : public platform::TableViewDelegate {
 public:
  std::shared_ptr<platform::RefreshHeaderView> header;
  std::shared_ptr<platform::RefreshFooterView> footer;

  void scrollViewDidScroll(platform::ScrollView& s) override {
    if (header) header->scrollViewDidScroll(s);
    if (footer && footer->superview()) footer->scrollViewDidScroll(s);
  }
  void scrollViewDidEndDragging(platform::ScrollView& s, bool) override {
    if (header) header->scrollViewDidEndDragging(s);
    if (footer && footer->superview()) footer->scrollViewDidEndDragging(s);
  }

 protected:
  // Puts the pull views on `table` and wires them to `list` (loadFirstPage();
  // loadNextPage(), false when refused; footer(), its FooterState) while
  // `owner`, the screen that keeps the list and the table, lives: pulled
  // down, `firstPage` (the list's loadFirstPage() when empty); pulled up,
  // the next page, which refused (a first page on its way, paging ended)
  // shows the list's footer state instead. Then the header starts loading:
  // the first page loads as soon as the list is there.
  template <class List>
  void wirePulls(const std::weak_ptr<PulledList>& owner, List& list,
                 const std::shared_ptr<platform::TableView>& table, std::function<void()> firstPage = {}) {
    const double width = platform::Screen::width();
    if (!firstPage) firstPage = [model = &list] { model->loadFirstPage(); };
    header = pullHeader(width, table);
    header->onRefresh = [owner, firstPage = std::move(firstPage)] {
      if (owner.lock()) firstPage();
    };
    footer = pullFooter(width, table);
    footer->onRefresh = [owner, model = &list, weakTable = std::weak_ptr<platform::TableView>(table)] {
      auto screen = owner.lock();
      auto shown = weakTable.lock();
      if (screen && shown && !model->loadNextPage()) showFooter(*screen->footer, *shown, model->footer());
    };
    header->beginLoading();
  }

  // The first page again, as a pull would load it, whenever the
  // notification `name` is posted, while `owner` lives.
  void pullAgainOn(const std::weak_ptr<PulledList>& owner, const std::string& name) {
    pullAgain_ = platform::NotificationCenter::defaultCenter().observe(name, [owner](const platform::Notification&) {
      if (auto screen = owner.lock()) screen->header->beginLoading();
    });
  }

 private:
  platform::Subscription pullAgain_;
};

}  // namespace nimbra::microblog
