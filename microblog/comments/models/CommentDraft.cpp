/*
 * Posts a comment at most once per send and settles what became of it. send() either posts at once
 * or, after a lost answer, reads the entry's day and lets dayAnswered() decide between reporting
 * the earlier comment as saved and posting. The results of these steps pass through ended(), which
 * clears the sending state before the listener hears.
 */
#include "microblog/comments/models/CommentDraft.h"

#include "microblog/models/HttpTool.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

// text_ reads the member request_, which is declared and so initialised before it; the parameter
// has been moved from by then.
CommentDraft::CommentDraft(CommentRequest request, Listener listener)
    : request_(std::move(request)), listener_(std::move(listener)), text_(request_.userName) {}

std::vector<platform::TextRun> CommentDraft::keywordRuns(const std::string& text, const std::string& keyword) {
  std::vector<platform::TextRun> out;
  // An empty keyword matches everywhere and advances by nothing, so the loop below would not end.
  if (keyword.empty()) return out;
  const size_t length = platform::utf16Length(keyword);
  for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + keyword.size())) {
    platform::TextRun run;
    // find counts bytes, runs count UTF-16 units: in "é @li" the name is at byte 3, but its run
    // starts at 2 with length 3.
    run.location = platform::utf16Length(text.substr(0, at));
    run.length = length;
    out.push_back(run);
  }
  return out;
}

std::vector<platform::TextRun> CommentDraft::styledRuns() const {
  auto runs = keywordRuns(text_, request_.userName);
  for (auto& run : runs) {
    run.font = platform::Font::italicSystemFont(14);
    run.italic = true;
    run.color = platform::Color::blue();
  }
  return runs;
}

std::string CommentDraft::escaped(const std::string& text) {
  return escapeMarkup(text);
}

bool CommentDraft::send() {
  // One comment per send: nothing more while the post runs, nor once it
  // was saved (the editor closes a moment later).
  if (sending_ || saved_) return false;
  if (text_.empty()) {
    if (listener_) listener_({false, platform::localizedString("Please keyin content")});
    return false;
  }
  sending_ = true;
  // The last post's answer was lost: the entry's comments say whether the
  // server has it.
  if (write_.unsure()) {
    day_.fetch(request_.field("blogid"), request_.field("workdate"),
               [this](const platform::Result<std::optional<Status>>& day) { dayAnswered(day); });
    return true;
  }
  post();
  return true;
}

void CommentDraft::dayAnswered(const platform::Result<std::optional<Status>>& day) {
  if (!day) {
    return ended({false, keptUnknownWords() + " " + day.error().message(), "", true});
  }
  if (*day && entryHasComment(**day, StatusTool::currentUserId(), sentContent_)) {
    write_.done();
    // Unchanged text is the comment already kept; changed text falls through to post() as a new
    // one.
    if (escaped(text_) == sentContent_)
      return ended({true, platform::localizedString("Save success"), alreadyKeptWords()});
  }
  post();
}

void CommentDraft::post() {
  // Kept before the request, so that a lost answer leaves the exact content to look for.
  sentContent_ = escaped(text_);
  server_.saveBlogReply(
      request_.fields, sentContent_,
      [this](const platform::Result<void>& done) {
        if (done) {
          write_.done();
          return ended({true, platform::localizedString("Save success")});
        }
        // write_ must take in the error first, as unsure() then answers for this post.
        write_.ended(done.error());
        if (write_.unsure())
          return ended({false, done.error().message() + " " + mayHaveKeptWords(), "", true});
        ended({false, done.error().message()});
      },
      write_.key());
}

void CommentDraft::ended(const Ending& ending) {
  sending_ = false;
  if (ending.saved) saved_ = true;
  if (listener_) listener_(ending);
}

}  // namespace nimbra::microblog
