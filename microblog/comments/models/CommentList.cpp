#include "microblog/comments/models/CommentList.h"

#include "core/MobileData.h"
#include "microblog/timeline/models/HomeTimeline.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Result;

CommentList::CommentList(Listener listener, std::string currentUser)
    : listener_(std::move(listener)), currentUser_(std::move(currentUser)) {
  if (currentUser_.empty()) currentUser_ = MobileData::sharedInstance().login().resultServerCurrentId();
}

void CommentList::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

std::vector<CommentList::Frame> CommentList::framesOf(std::vector<Status> entries) const {
  std::vector<Frame> out;
  for (auto& entry : entries) {
    auto frame = std::make_shared<CommentCellFrame>();
    frame->setStatus(std::move(entry), currentUser_);
    out.push_back(std::move(frame));
  }
  return out;
}

CommentList::Frame CommentList::frameAt(int row) const {
  return row >= 0 && static_cast<size_t>(row) < frames_.size() ? frames_[row] : nullptr;
}

void CommentList::loadFirstPage() {
  const uint64_t serial = ++serial_;
  nextPageOnItsWay_ = false;
  server_.getCommentList(1, [this, serial](const Result<TimelinePage>& page) {
    if (serial != serial_) return;
    if (!page) return tell({Load::FirstPage, false, false});
    frames_ = framesOf(page->entries);
    pageindex_ = 1;
    footer_ = true;
    tell({Load::FirstPage, true});
  });
}

bool CommentList::loadNextPage() {
  if (nextPageOnItsWay_ || !footer_) return false;
  nextPageOnItsWay_ = true;
  const uint64_t serial = serial_;
  const int asked = pageindex_ + 1;
  server_.getCommentList(asked, [this, serial, asked](const Result<TimelinePage>& page) {
    if (serial != serial_) return;
    nextPageOnItsWay_ = false;
    if (!page) return tell({Load::NextPage, false, false});
    pageindex_ = asked;
    if (page->isLast()) {
      footer_ = false;
      return tell({Load::NextPage, false, false, platform::localizedString("All the data has been loaded")});
    }
    for (auto& frame : framesOf(page->entries)) frames_.push_back(std::move(frame));
    tell({Load::NextPage, true});
  });
  return true;
}

void CommentList::deleteComment(const Reply& comment) {
  server_.delComment(comment, [this](const Result<DeleteStatus>& answer) {
    const auto outcome = HomeTimeline::deleteOutcome(answer);
    tell({Load::Delete, false, outcome.refresh, outcome.message});
  });
}

void CommentList::commentSaved() { tell({Load::CommentSaved, false, true}); }

}  // namespace nimbra::microblog
