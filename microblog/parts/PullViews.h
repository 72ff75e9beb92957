#pragma once
// The pull views every list of the micro-blog wears, in the module's words:
// pulled down, the first page again; pulled up, the next one. The screen
// sets what a release does (onRefresh).
#include <memory>

#include "microblog/models/Paging.h"
#include "platform/base/Localization.h"
#include "platform/ui/RefreshControls.h"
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

}  // namespace nimbra::microblog
