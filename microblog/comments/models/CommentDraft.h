#pragma once
// What the comment editor holds, without its views: the request it was
// opened with (EntryActions), the text typed and dictated, the ranges of
// the answered "@name" to style, and the post with its state.
//
// The editor closes only after the server saved the comment: an error
// reply or a failure keeps the text and says why, so nothing typed is
// lost. While a post runs, and once it was saved, a further send is
// refused (one send, one comment). A comment the server declines ("status"
// other than "1") is a failure like any other. "<", ">" and "&" of the typed text are escaped before it is
// posted: the server shows comments as markup in every timeline, so what
// a user types is shown as typed, never as markup.
//
// A comment is a write the user can repeat: it goes under the draft's key
// (core/RepeatableWrite.h). A post whose answer was lost ends saying the
// server may have kept it (answerLost), and the next send first asks for
// the commented entry's day (microblog/models/DayEntry.h): holding the
// user's comment as last sent, nothing is posted again and the comment is
// saved, the user told it was kept once; otherwise it is posted (a text
// changed since as a comment of its own).
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RepeatableWrite.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/models/DayEntry.h"
#include "microblog/models/TimelineServer.h"
#include "platform/graphics/Font.h"

namespace nimbra::microblog {

class CommentDraft {
 public:
  // How a send ended: `saved`, or why not in `message`. A send refused
  // at once (empty text) ends at once with its message.
  struct Ending {
    bool saved = false;
    std::string message;
    // Saved: that it was found on the server (kept once); "" otherwise.
    std::string details{};
    // Not saved: the answer was lost, and the server may have it (the
    // message says why and what the next send does; its title is "Not
    // confirmed").
    bool answerLost = false;
  };
  using Listener = std::function<void(const Ending&)>;

  CommentDraft(CommentRequest request, Listener listener);

  const CommentRequest& request() const { return request_; }
  // Starts as the request's "@name" (or empty).
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  // Dictated words go behind what is typed.
  void appendDictation(const std::string& words) { text_ += words; }

  // Every occurrence of `keyword` in `text`, left to right, without
  // overlaps, in UTF-16 units (as text runs count).
  static std::vector<platform::TextRun> keywordRuns(const std::string& text, const std::string& keyword);
  // The answered name's occurrences in the text, italic 14 in blue.
  std::vector<platform::TextRun> styledRuns() const;

  // Leaving asks first when there is any text (the preset name counts).
  bool asksBeforeLeaving() const { return !text_.empty(); }

  // Posts the text; false when nothing was posted (empty text: the
  // listener hears "Please keyin content"; a post already running:
  // nothing).
  bool send();
  bool sending() const { return sending_; }
  bool saved() const { return saved_; }

  static std::string escaped(const std::string& text);

 private:
  void post();
  void dayAnswered(const platform::Result<std::optional<Status>>& day);
  void ended(const Ending& ending);

  CommentRequest request_;
  Listener listener_;
  std::string text_;
  bool sending_ = false;
  bool saved_ = false;
  // The comment as a write the user can repeat: its key, and the content
  // it last posted.
  RepeatableWrite write_;
  std::string sentContent_;
  TimelineServer server_;
  DayEntry day_;
};

}  // namespace nimbra::microblog
