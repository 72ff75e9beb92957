#include "microblog/timeline/models/HomeTimeline.h"

#include <algorithm>

#include "core/Session.h"
#include "microblog/models/Background.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Result;

std::string HomeTimeline::badgeText(std::optional<int> count) {
  if (!count || *count <= 0) return "";
  if (*count >= kBadgeCap) return "99+";
  return std::to_string(*count);
}

unsigned HomeTimeline::scoreForTouch(double x) {
  if (!(x > 0) || x >= 5 * kStarWidth) return 0;
  return static_cast<unsigned>(x / kStarWidth) + 1;
}

void HomeTimeline::appendSections(std::vector<Section>& sections, const std::vector<Frame>& page) {
  bool first = true;
  for (const auto& frame : page) {
    if (first || sections.back().back()->status().createdate != frame->status().createdate)
      sections.emplace_back();
    sections.back().push_back(frame);
    first = false;
  }
}

HomeTimeline::HomeTimeline(Listener listener, std::string currentUser)
    : listener_(std::move(listener)),
      currentUser_(std::move(currentUser)),
      paging_(PagingRules{}, [this](const PageRequest& r, Paging<Frame>::Done done) { fetch(r, std::move(done)); },
              [this](const Paging<Frame>::Ending& ending) { paged(ending); }) {
  if (currentUser_.empty()) currentUser_ = Session::current().login().resultServerCurrentId();
}

void HomeTimeline::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

std::vector<HomeTimeline::Frame> HomeTimeline::framesOf(std::vector<Status> entries, const std::string& user) {
  std::vector<Frame> out;
  for (auto& entry : entries) {
    auto frame = std::make_shared<StatusCellFrame>();
    frame->setStatus(std::move(entry), user);
    out.push_back(std::move(frame));
  }
  return out;
}

HomeTimeline::Frame HomeTimeline::frameAt(int section, int row) const {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return nullptr;
  const auto& rows = sections_[section];
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
  return rows[row];
}

// ---- Pages -------------------------------------------------------------------

void HomeTimeline::loadFirstPage() {
  const uint64_t counts = ++countsSerial_;
  commentBadge_.clear();
  homepageBadge_.clear();
  tell({Load::Counts, true});
  server_.getUnreadCount([this, counts](const Result<UnreadCounts>& answer) {
    if (counts != countsSerial_ || !answer) return;  // a failure shows nothing
    badgeNum_ = answer->homepage.value_or(0);
    commentBadge_ = badgeText(answer->comment);
    homepageBadge_ = badgeText(answer->homepage);
    tell({Load::Counts, true});
  });
  paging_.loadFirst();
}

void HomeTimeline::fetch(const PageRequest& request, Paging<Frame>::Done done) {
  // The rows are laid out on the micro-blog's worker, as the page was read.
  auto read = [weak = weak_.weak(), user = currentUser_, done = std::move(done)](Result<TimelinePage> page) {
    if (!page) return done(page.error());
    Background::run(
        weak, [entries = std::move(page->entries), user]() mutable { return framesOf(std::move(entries), user); },
        [done, ishavenext = page->ishavenext](HomeTimeline&, std::vector<Frame> frames) {
          done(Page<Frame>{std::move(frames), ishavenext, std::nullopt});
        });
  };
  if (request.first) server_.viewBlogDynamic(std::move(read));
  else server_.getBlogDynamic(request.pageindex, std::move(read));
}

void HomeTimeline::paged(const Paging<Frame>::Ending& ending) {
  const bool first = ending.load == Paging<Frame>::Load::First;
  if (ending.changed) {
    const auto& rows = paging_.rows();
    if (first) {
      ++serial_;
      sections_.clear();
      rated_.clear();
    }
    appendSections(sections_, std::vector<Frame>(rows.begin() + static_cast<std::ptrdiff_t>(ending.appendedFrom), rows.end()));
  }
  tell({first ? Load::FirstPage : Load::NextPage, ending.changed, false, ending.message});
}

// ---- Marking read ---------------------------------------------------------------

bool HomeTimeline::tapUnread(const Frame& frame) {
  const bool send = number_ == 0 && frame;
  ++number_;
  if (!send) return false;
  std::weak_ptr<StatusCellFrame> weak = frame;
  const uint64_t serial = serial_;
  server_.markBlogRead(frame->status().userid, [this, weak, serial](const Result<bool>& done) {
    if (!done || !*done) return;  // another status or a failure changes nothing
    badgeNum_ = std::max(0, badgeNum_ - 1);
    homepageBadge_ = badgeText(badgeNum_);
    if (auto frame = weak.lock(); frame && serial == serial_) {
      Status read = frame->status();
      read.isnew = "1";
      frame->setStatus(std::move(read), currentUser_);
    }
    tell({Load::MarkRead, true});
  });
  return true;
}

// ---- Rating ------------------------------------------------------------------------

bool HomeTimeline::canRate(const Status& entry) const {
  return !currentUser_.empty() && entry.managerid == currentUser_;
}

double HomeTimeline::shownScore(const Status& entry) const {
  if (auto it = rated_.find(entry.Id); it != rated_.end()) return it->second;
  try {
    return std::clamp(std::stod(entry.score), 0.0, 5.0);
  } catch (...) {
    return 0;
  }
}

std::optional<unsigned> HomeTimeline::rate(const Status& entry, double x) {
  if (!canRate(entry)) return std::nullopt;
  const unsigned score = scoreForTouch(x);
  const std::string id = entry.Id;
  const bool hadRating = rated_.count(id) > 0;
  const double before = hadRating ? rated_[id] : -1;
  rated_[id] = score;
  const uint64_t serial = serial_;
  server_.addScore(id, score, [this, id, score, hadRating, before, serial](const Result<void>& done) {
    if (done) return;
    // The stars go back to what they showed, unless a newer touch or page
    // has replaced them since.
    if (serial == serial_ && rated_.count(id) && rated_[id] == score) {
      if (hadRating) rated_[id] = before;
      else rated_.erase(id);
    }
    tell({Load::Rating, true, false, platform::localizedString("Error,Please try again!")});
  });
  return score;
}

// ---- Comments ------------------------------------------------------------------------

void HomeTimeline::deleteComment(const Reply& comment) {
  server_.delComment(comment, [this](const Result<DeleteStatus>& answer) {
    const DeleteOutcome outcome = deleteOutcome(answer);
    tell({Load::Delete, false, outcome.refresh, outcome.message});
  });
}

void HomeTimeline::commentSaved() { tell({Load::CommentSaved, false, true}); }

}  // namespace nimbra::microblog
