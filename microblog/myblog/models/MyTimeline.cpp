/*
 * Joins MyBlogServer, which fetches, to Paging, which holds the rows and the cursor. A load runs
 * from Paging's request to the server, back through framesOf on the worker, and ends in paged,
 * which tells the screen. Deletions run beside this and touch no rows; they are counted in
 * deleting_ and report an outcome.
 */
#include "microblog/myblog/models/MyTimeline.h"

#include "core/Session.h"
#include "microblog/models/Background.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

MyTimeline::MyTimeline(std::string currentUser)
    : currentUser_(std::move(currentUser)),
      paging_(
          PagingRules{true, "All the data has been loaded", true},
          [this](const PageRequest& request, Paging<Frame>::Done done) {
            // The rows are laid out on the micro-blog's worker, as the days were read.
            auto read = [weak = weak_.weak(), user = currentUser_,
                         done = std::move(done)](const platform::Result<BlogDaysPage>& page) {
              // A failure has no rows to lay out, so it skips the worker and ends the load
              // directly.
              if (!page) return done(page.error());
              Background::run(
                  weak, [page = *page, user] { return framesOf(page, user); },
                  [done](MyTimeline&, Page<Frame> frames) { done(std::move(frames)); });
            };
            if (request.first) server_.firstPage(std::move(read));
            else server_.nextPage(request.cursor, std::move(read));
          },
          [this](const Paging<Frame>::Ending& ending) { paged(ending); }) {
  // The request lambda copies currentUser_ at each request, so pages asked for from here on are
  // laid out for this id.
  if (currentUser_.empty()) currentUser_ = Session::current().login().resultServerCurrentId();
}

CommentRequest MyTimeline::commentOn(const Status& entry, bool privately) {
  return EntryActions::commentOn(entry, privately);
}

CommentRequest MyTimeline::answerTo(const Reply& comment, bool privately) {
  return EntryActions::answerTo(comment, privately);
}

Page<MyTimeline::Frame> MyTimeline::framesOf(const BlogDaysPage& page, const std::string& user) {
  Page<Frame> out;
  // A reload makes new frames even for the same days, so indexOf finds nothing for a cell still
  // holding an old one.
  for (const Status& day : page.days) out.rows.push_back(std::make_shared<MyWeiboCellFrame>(day, user));
  out.ishavenext = page.ishavenext;
  out.cursor = page.enddatestr;
  return out;
}

std::optional<size_t> MyTimeline::indexOf(const MyWeiboCellFrame* frame) const {
  const auto& rows = paging_.rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].get() == frame) return i;
  return std::nullopt;
}

std::optional<platform::LocationCoordinate> MyTimeline::mapPosition(const LocationModel& position) {
  return position.coordinate();
}

DeleteOutcome MyTimeline::readDelete(const platform::Result<DeleteStatus>& answer) {
  if (!answer) return DeleteOutcome::Failed;
  const std::string& status = *answer;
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

// Reaching the end and failing exclude each other here, so one load raises one message at most.
// changed() comes before onLoadEnded, so the table has its new rows by the time the refresh views
// stop.
void MyTimeline::paged(const Paging<Frame>::Ending& ending) {
  if (ending.end) {
    if (onEnd) onEnd();
  } else if (!ending.message.empty()) {
    if (onFailure) onFailure(ending.message);
  }
  if (ending.changed) changed();
  if (onLoadEnded) onLoadEnded();
}

void MyTimeline::showAllPositions(size_t index) {
  if (index >= paging_.rows().size()) return;
  paging_.rows()[index]->showAllPositions();
  // The frame changed in place without Paging taking part, so the screen has to be told from here.
  changed();
}

void MyTimeline::deleteComment(const Reply& comment) {
  // A count, not a flag: with two deletions out, the first answer leaves 1 and loading() stays
  // true.
  ++deleting_;
  server_.deleteComment(comment, [this](const platform::Result<DeleteStatus>& answer) {
    // Lowered before onDeleted, so a listener that asks loading() no longer counts this deletion.
    --deleting_;
    const DeleteOutcome outcome = readDelete(answer);
    if (onDeleted) onDeleted(outcome);
  });
}

}  // namespace nimbra::microblog
