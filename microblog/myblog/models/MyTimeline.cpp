#include "microblog/myblog/models/MyTimeline.h"

#include "core/MobileData.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

MyTimeline::MyTimeline(std::string currentUser) : currentUser_(std::move(currentUser)) {
  if (currentUser_.empty()) currentUser_ = MobileData::sharedInstance().login().resultServerCurrentId();
}

CommentRequest MyTimeline::commentOn(const Status& entry, bool privately) {
  return EntryActions::commentOn(entry, privately);
}

CommentRequest MyTimeline::answerTo(const Reply& comment, bool privately) {
  return EntryActions::answerTo(comment, privately);
}

std::optional<size_t> MyTimeline::indexOf(const MyWeiboCellFrame* frame) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == frame) return i;
  return std::nullopt;
}

std::optional<platform::LocationCoordinate> MyTimeline::mapPosition(const LocationModel& position) {
  return position.coordinate();
}

DeleteOutcome MyTimeline::readDelete(const platform::Result<platform::Value>& reply) {
  if (!reply) return DeleteOutcome::Failed;
  const std::string status = platform::stringOf(*reply, "status");
  if (status == "1") return DeleteOutcome::Deleted;
  if (status == "-1") return DeleteOutcome::NewerComments;
  return DeleteOutcome::TooOld;
}

std::string MyTimeline::deleteWords(DeleteOutcome outcome) {
  switch (outcome) {
    case DeleteOutcome::Deleted: return platform::localizedString("Delete Comment Success");
    case DeleteOutcome::NewerComments: return platform::localizedString("There is new comments,can't delete");
    case DeleteOutcome::TooOld: return platform::localizedString("Review time exceeds 10 minutes, can't delete");
    case DeleteOutcome::Failed: return platform::localizedString("Delete Failed");
  }
  return "";
}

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
      for (const Status& day : page->days) rows_.push_back(std::make_shared<MyWeiboCellFrame>(day, currentUser_));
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
        for (const Status& day : page->days) rows_.push_back(std::make_shared<MyWeiboCellFrame>(day, currentUser_));
      }
      changed();
    }
    if (onLoadEnded) onLoadEnded();
  });
  return true;
}

void MyTimeline::showAllPositions(size_t index) {
  if (index >= rows_.size()) return;
  rows_[index]->showAllPositions();
  changed();
}

void MyTimeline::deleteComment(const Reply& comment) {
  ++deleting_;
  server_.deleteComment(comment, [this](const BlogResult& reply) {
    --deleting_;
    const DeleteOutcome outcome = readDelete(reply);
    if (onDeleted) onDeleted(outcome);
  });
}

}  // namespace nimbra::microblog
