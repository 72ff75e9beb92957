/*
 * Pages through a list of day entries and builds the requests for commenting, answering and
 * deleting. loadFirstPage replaces the rows, and loadNextPage appends to them from the end date of
 * the last accepted page. Both compare a serial number that each first page raises, so a late
 * reply cannot alter a list it was not asked for. Outcomes reach the owner through changed() and
 * the optional callbacks. The comment and delete helpers touch none of this paging state.
 */
#include "microblog/MyTimeline.h"

#include "core/MobileData.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

namespace {

DayCommentRequest request(const std::string& workdate, const std::string& blogid, const std::string& relatedid,
                       bool privately) {
  DayCommentRequest r;
  r.params.field("userid", MobileData::sharedInstance().login().resultServerCurrentId())
      .field("comefrom", "iPhone")
      .field("workdate", workdate)
      .field("blogid", blogid)
      .field("commentType", privately ? "1" : "0")
      .field("relatedid", relatedid)
      .field("location", "");
  r.titleKey = privately ? "Write private comment" : "Write a comment";
  return r;
}

}  // namespace

// A comment on the entry itself sends "0" as relatedid, where answerTo sends the user id of the
// comment answered.
DayCommentRequest MyTimeline::commentOn(const Status& entry, bool privately) {
  return request(entry.workdate, entry.userid, "0", privately);
}

DayCommentRequest MyTimeline::answerTo(const Reply& comment, bool privately) {
  DayCommentRequest r = request(comment.workdate, comment.bediscussantid, comment.userid, privately);
  r.userName = "@" + comment.username;
  return r;
}

std::optional<platform::LocationCoordinate> MyTimeline::mapPosition(const LocationModel& position) {
  return position.coordinate();
}

// A failed request and a refused deletion are kept apart. Any status text other than "1" and "-1"
// is read as TooOld.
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

BlogOperation MyTimeline::delComment(const Reply& comment) {
  return BlogOperation("delComment")
      .field("userid", MobileData::sharedInstance().login().resultServerCurrentId())
      .field("replyid", comment.Id)
      .field("discussid", comment.discussid);
}

void MyTimeline::loadFirstPage() {
  const uint64_t serial = ++firstSerial_;
  ++firstLoads_;
  // With two calls in flight, serials 1 and 2, reply 1 only lowers firstLoads_ and returns: no
  // rows, no failure, no onLoadEnded. The counter must drop before that check, or overtaken loads
  // would stay counted. A failed load keeps the old rows.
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

// True means that a request went out, not that it succeeded. Without a footer, or while a next
// page is loading, nothing is sent.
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
      // The list ends only on an empty page that also says "0". An empty page with another value
      // keeps the footer, and the end date stored above lets the next call go on from there.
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
