#pragma once
// The home timeline's calls of the micro-blog's operation page, typed:
// the unread counts, the timeline's first and next pages, marking an entry
// read, deleting a comment, rating an entry and saving a comment. Each
// ends once, on the main thread, with a Result whose failure's message is
// what the user reads; an error reply of the server is such a failure
// (HttpTool::readReply), so no screen mistakes it for a page or a save.
//
// The lists go through StatusTool (the module entry's "module" and
// "scope"); the rating and the comment go straight to the page without
// them, the rating also without the session key.
//
// A page whose "discussList" is no list, or holds an entry that is no
// object or has no "id", is a reply the client cannot read: no list is
// filled with half a page or with entries no row can act on. A page
// without "discussList" (or with null) is an empty page.
//
// Pages are read on the micro-blog's worker (models/Background.h) and end
// on the main thread. Calls still running when the server object goes are
// cancelled, and a page still being read lands nowhere: no answer reaches
// an owner that is gone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "microblog/models/HttpTool.h"
#include "microblog/models/Records.h"
#include "microblog/models/RunningCalls.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

struct UnreadCounts {
  // None for a count the server sent as no number (no badge then).
  std::optional<int> comment;
  std::optional<int> homepage;
};

struct TimelinePage {
  std::vector<Status> entries;
  // "ishavenext" as text (the number 0 and the text "0" agree); "" when
  // the server sent none.
  std::string ishavenext;
  bool isLast() const { return entries.empty() && ishavenext == "0"; }
};

// How the server answered a deletion: "1" deleted, "-1" newer comments
// exist, anything else the comment is too old (its text as sent).
using DeleteStatus = std::string;
// A deletion's answer read once (the timeline's, the work log's and the
// colleague's blog's alike): its "status" as text ("" without one), or why
// no answer came.
platform::Result<DeleteStatus> readDeleteStatus(const BlogResult& result);

// What a comment deletion's answer tells the user, and whether the list it
// was deleted from loads again (the timeline and an entry's comments judge
// it alike).
struct CommentDeletion {
  std::string message;
  bool refresh = false;
};
CommentDeletion commentDeletion(const platform::Result<DeleteStatus>& answer);

class TimelineServer {
 public:
  // A page ends by value: its entries move on (to the worker that lays
  // their rows out) without a copy.
  using PageDone = std::function<void(platform::Result<TimelinePage>)>;
  TimelineServer() = default;
  TimelineServer(const TimelineServer&) = delete;
  TimelineServer& operator=(const TimelineServer&) = delete;

  // The operations as sent (fields in this order).
  static BlogOperation unreadCount();                          // userid
  static BlogOperation firstPage();                            // userid, groupid "all"
  static BlogOperation nextPage(int pageindex);                // userid, pageindex, groupid "all"
  static BlogOperation markRead(const std::string& blogid);    // userid, blogid
  static BlogOperation deleteComment(const Reply& comment);    // userid, replyid, discussid
  static BlogOperation score(const std::string& discussid, unsigned score);  // discussid, score; no key
  // saveBlogReply with the prepared fields (EntryActions) and "content",
  // then the comment's key when it has one (core/RepeatableWrite.h).
  static BlogOperation saveReply(const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::string& content, const std::string& writeKey = "");

  // The comment list addressed to the user: page 1 (userid, method
  // "getpage"), a later page (userid, pageindex, groupid "all").
  static BlogOperation commentListFirstPage();
  static BlogOperation commentListNextPage(int pageindex);

  static platform::Result<TimelinePage> readPage(const platform::Value& reply);
  static UnreadCounts readCounts(const platform::Value& reply);
  // A comment's answer: saved, or declined ("status" other than "1") with
  // the words the user reads, the server's own after them when it sent any.
  static platform::Result<void> readReplySaved(const platform::Value& reply);

  uint64_t getUnreadCount(std::function<void(const platform::Result<UnreadCounts>&)> done);
  uint64_t viewBlogDynamic(PageDone done);
  uint64_t getBlogDynamic(int pageindex, PageDone done);
  // The comment list's page `pageindex` (1: the first page's operation).
  uint64_t getCommentList(int pageindex, PageDone done);
  // True when the server answered "status" "1".
  uint64_t markBlogRead(const std::string& blogid, std::function<void(const platform::Result<bool>&)> done);
  uint64_t delComment(const Reply& comment, std::function<void(const platform::Result<DeleteStatus>&)> done);
  // A "status" other than "1", when one is sent, is a refusal.
  uint64_t addScore(const std::string& discussid, unsigned score,
                    std::function<void(const platform::Result<void>&)> done);
  // Saved, or why not: no answer, an error reply, or a "status" other than
  // "1" (the server declined it).
  uint64_t saveBlogReply(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& content,
                         std::function<void(const platform::Result<void>&)> done, const std::string& writeKey = "");

  void cancelAll() { calls_.cancelAll(); }

 private:
  uint64_t track(const std::function<uint64_t(BlogDone)>& start, BlogDone done);
  // An ending that reads the page on the micro-blog's worker.
  BlogDone readingPage(PageDone done);
  RunningCalls calls_;
  // Last: a page still being read lands nowhere once the server object went.
  platform::WeakPtrFactory<TimelineServer> weak_{this};
};

}  // namespace nimbra::microblog
