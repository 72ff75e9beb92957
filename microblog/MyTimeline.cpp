#include "microblog/MyTimeline.h"

namespace nimbra::microblog {

void MyTimeline::loadFirstPage() {
  const uint64_t serial = ++firstSerial_;
  ++firstLoads_;
  server_.firstPage([this, serial](const platform::Result<BlogDaysPage>& page) {
    --firstLoads_;
    if (serial != firstSerial_) return;  // a newer first page is on its way
    if (!page) {
      if (onFailure) onFailure(page.error().message());
    } else {
      rows_.clear();
      for (const Status& day : page->days) rows_.emplace_back(day);
      enddatestr_ = page->enddatestr;
      footer_ = true;
      changed();
    }
    if (onLoadEnded) onLoadEnded();
  });
}

bool MyTimeline::loadNextPage() {
  if (!footer_ || nextLoading_) return false;
  nextLoading_ = true;
  const uint64_t serial = firstSerial_;
  server_.nextPage(enddatestr_, [this, serial](const platform::Result<BlogDaysPage>& page) {
    nextLoading_ = false;
    if (!page) {
      if (onFailure) onFailure(page.error().message());
    } else if (serial == firstSerial_) {
      // (A page asked before a newer first page belongs to the old list.)
      enddatestr_ = page->enddatestr;
      if (page->days.empty() && page->ishavenext == "0") {
        footer_ = false;
        if (onEnd) onEnd();
      } else {
        for (const Status& day : page->days) rows_.emplace_back(day);
      }
      changed();
    }
    if (onLoadEnded) onLoadEnded();
  });
  return true;
}

void MyTimeline::showAllPositions(size_t index) {
  if (index >= rows_.size()) return;
  rows_[index].showAllPositions();
  changed();
}

}  // namespace nimbra::microblog
