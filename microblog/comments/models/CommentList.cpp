/*
 * Feeds the comments tab: paging_ asks the server for a page, a worker turns its entries into
 * laid-out frames, and the finished page goes back to paging_ through done. The endings of page
 * loads, deletions and saved comments all leave by tell(), as one kind of message to the listener.
 */
#include "microblog/comments/models/CommentList.h"

#include "core/Session.h"
#include "microblog/models/Background.h"
#include "microblog/models/TimelineServer.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Result;

CommentList::CommentList(Listener listener, std::string currentUser)
    : listener_(std::move(listener)),
      currentUser_(std::move(currentUser)),
      paging_(
          PagingRules{},
          [this](const PageRequest& request, Paging<Frame>::Done done) {
            // The rows are laid out on the micro-blog's worker, as the page was read.
            server_.getCommentList(
                request.first ? 1 : request.pageindex,
                [weak = weak_.weak(), user = currentUser_, done = std::move(done)](Result<TimelinePage> page) {
                  if (!page) return done(page.error());
                  // The weak pointer guards the way back: once the list is gone, the frames are
                  // dropped and done is not called. user is a copy, so the worker reads no member
                  // of the list.
                  Background::run(
                      weak, [entries = std::move(page->entries), user]() mutable { return framesOf(std::move(entries), user); },
                      [done, ishavenext = page->ishavenext](CommentList&, std::vector<Frame> frames) {
                        done(Page<Frame>{std::move(frames), ishavenext, std::nullopt});
                      });
                });
          },
          [this](const Paging<Frame>::Ending& e) {
            tell({e.load == Paging<Frame>::Load::First ? Load::FirstPage : Load::NextPage, e.changed, false,
                  e.message});
          }) {
  // The page loader above reads currentUser_ when it runs, not when it is built, so filling it in
  // here is in time.
  if (currentUser_.empty()) currentUser_ = Session::current().login().resultServerCurrentId();
}

void CommentList::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

std::vector<CommentList::Frame> CommentList::framesOf(std::vector<Status> entries, const std::string& user) {
  std::vector<Frame> out;
  for (auto& entry : entries) {
    auto frame = std::make_shared<CommentCellFrame>();
    frame->setStatus(std::move(entry), user);
    out.push_back(std::move(frame));
  }
  return out;
}

CommentList::Frame CommentList::frameAt(int row) const {
  const auto& frames = paging_.rows();
  // Negative rows are ruled out before the cast, which would turn -1 into a huge index.
  return row >= 0 && static_cast<size_t>(row) < frames.size() ? frames[row] : nullptr;
}

void CommentList::deleteComment(const Reply& comment) {
  server_.delComment(comment, [this](const Result<DeleteStatus>& answer) {
    // The rows stay as they are: changed is false, and the outcome says whether to reload.
    const auto outcome = commentDeletion(answer);
    tell({Load::Delete, false, outcome.refresh, outcome.message});
  });
}

void CommentList::commentSaved() { tell({Load::CommentSaved, false, true}); }

}  // namespace nimbra::microblog
