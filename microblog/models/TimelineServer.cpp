/*
 * Turns the timeline's calls into operations and the server's replies into typed results. Each
 * call method hands track() a function that sends and an ending that reads; track() records the
 * call in calls_, so it can be cancelled while it runs. Counts, read marks, deletions and writes
 * are read in the ending itself, on the main thread. Pages go one step further: readingPage passes
 * the reply to the worker, which runs readPage and reports back through weak_. The static builders
 * and readers touch no member, so they work without a server object.
 */
#include "microblog/models/TimelineServer.h"

#include <charconv>
#include <memory>

#include "core/FailureWords.h"
#include "core/RepeatableWrite.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Result;
using platform::Value;

namespace {

// Takes an integer or a text that is one integer from its first to its last character: "12" gives
// 12, while "12a", " 12", "" and a number too large for int give none. None is kept apart from 0,
// which is a real count.
std::optional<int> countOf(const Value& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int>();
  if (!it->is_string()) return std::nullopt;
  const std::string text = it->get<std::string>();
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer must be compared to refuse "12a".
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string statusOf(const Value& reply) {
  auto it = reply.find("status");
  return it == reply.end() ? "" : platform::textOf(*it);
}

}  // namespace

// A call that failed stays a failure, while an answer without "status" becomes "". commentDeletion
// relies on this difference to choose its message.
platform::Result<DeleteStatus> readDeleteStatus(const BlogResult& result) {
  if (!result) return result.error();
  return statusOf(*result);
}

// Only "1" loads the list again. The last message takes every other status, including "" from an
// answer that carried none.
CommentDeletion commentDeletion(const platform::Result<DeleteStatus>& answer) {
  if (!answer) return {platform::localizedString("Delete Failed"), false};
  if (*answer == "1") return {platform::localizedString("Delete Comment Success"), true};
  if (*answer == "-1") return {platform::localizedString("There is new comments,can't delete"), false};
  return {platform::localizedString("Review time exceeds 10 minutes, can't delete"), false};
}


BlogOperation TimelineServer::unreadCount() { return BlogOperation("getUnreadCount").field("userid", StatusTool::currentUserId()); }

BlogOperation TimelineServer::firstPage() {
  return BlogOperation("viewBlogDynamic").field("userid", StatusTool::currentUserId()).field("groupid", "all");
}

BlogOperation TimelineServer::nextPage(int pageindex) {
  return BlogOperation("getBlogDynamic")
      .field("userid", StatusTool::currentUserId())
      .field("pageindex", std::to_string(pageindex))
      .field("groupid", "all");
}

BlogOperation TimelineServer::commentListFirstPage() {
  return BlogOperation("getCommentList").field("userid", StatusTool::currentUserId()).field("method", "getpage");
}

BlogOperation TimelineServer::commentListNextPage(int pageindex) {
  return BlogOperation("getCommentList")
      .field("userid", StatusTool::currentUserId())
      .field("pageindex", std::to_string(pageindex))
      .field("groupid", "all");
}

BlogOperation TimelineServer::markRead(const std::string& blogid) {
  return BlogOperation("markBlogRead").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

BlogOperation TimelineServer::deleteComment(const Reply& comment) {
  return BlogOperation("delComment")
      .field("userid", StatusTool::currentUserId())
      .field("replyid", comment.Id)
      .field("discussid", comment.discussid);
}

BlogOperation TimelineServer::score(const std::string& discussid, unsigned score) {
  return BlogOperation("addScore")
      .field("discussid", discussid)
      .field("score", std::to_string(score))
      .withoutSessionKey();
}

// The prepared fields keep the caller's order and "content" follows them. An empty key adds no
// field at all, so the server never receives a blank one.
BlogOperation TimelineServer::saveReply(const std::vector<std::pair<std::string, std::string>>& fields,
                                        const std::string& content, const std::string& writeKey) {
  BlogOperation op("saveBlogReply");
  for (const auto& [name, value] : fields) op.field(name, value);
  op.field("content", content);
  if (!writeKey.empty()) op.field(kWriteKeyField, writeKey);
  return op;
}

// All or nothing: if the last of twenty entries lacks its "id", the whole page is a failure and
// the nineteen already read are dropped with it. It uses nothing but its argument, which lets it
// run on the worker.
Result<TimelinePage> TimelineServer::readPage(const Value& reply) {
  if (!reply.is_object()) return unreadableReply();
  TimelinePage page;
  // Read before the list is looked at, so that an empty page still carries it: isLast() needs no
  // entries and "0" together.
  if (auto next = reply.find("ishavenext"); next != reply.end()) page.ishavenext = platform::textOf(*next);
  auto list = reply.find("discussList");
  if (list == reply.end() || list->is_null()) return page;
  if (!list->is_array()) return unreadableReply();
  for (const Value& entry : *list) {
    if (!entry.is_object()) return unreadableReply();
    Status status = Status::initWithDict(entry);
    if (status.Id.empty()) return unreadableReply();
    page.entries.push_back(std::move(status));
  }
  return page;
}

// The two counts are read independently, so one unusable count leaves the other standing. A reply
// that is no object gives none for both.
UnreadCounts TimelineServer::readCounts(const Value& reply) {
  if (!reply.is_object()) return {};
  return {countOf(reply, "comment"), countOf(reply, "homepage")};
}

// Gives every call the same BlogDone ending type. `start` runs before this returns, since the id
// it yields is both recorded and returned.
uint64_t TimelineServer::track(const std::function<uint64_t(BlogDone)>& start, BlogDone done) {
  return calls_.track(start, std::move(done));
}

uint64_t TimelineServer::getUnreadCount(std::function<void(const Result<UnreadCounts>&)> done) {
  return track([](BlogDone d) { return StatusTool::statuses(unreadCount(), std::move(d)); },
               [done = std::move(done)](const BlogResult& result) {
                 if (!result) return done(result.error());
                 done(readCounts(*result));
               });
}

BlogDone TimelineServer::readingPage(PageDone done) {
  // A page of a thousand entries is read off the main thread.
  return [weak = weak_.weak(), done = std::move(done)](BlogResult result) {
    Background::readAside(weak, std::move(result), &TimelineServer::readPage, done);
  };
}

uint64_t TimelineServer::viewBlogDynamic(PageDone done) {
  return track([](BlogDone d) { return StatusTool::statuses(firstPage(), std::move(d)); }, readingPage(std::move(done)));
}

uint64_t TimelineServer::getBlogDynamic(int pageindex, PageDone done) {
  return track([pageindex](BlogDone d) { return StatusTool::statuses(nextPage(pageindex), std::move(d)); },
               readingPage(std::move(done)));
}

uint64_t TimelineServer::getCommentList(int pageindex, PageDone done) {
  return track(
      [pageindex](BlogDone d) {
        // Any index below 2, zero and negatives included, asks for the first page, which is a
        // request of another shape and carries no "pageindex".
        return StatusTool::statuses(pageindex <= 1 ? commentListFirstPage() : commentListNextPage(pageindex),
                                    std::move(d));
      },
      readingPage(std::move(done)));
}

// Failure and false differ: a failure means that the call brought no usable answer, false that the
// server answered with a status other than "1" or with none.
uint64_t TimelineServer::markBlogRead(const std::string& blogid, std::function<void(const Result<bool>&)> done) {
  return track([blogid](BlogDone d) { return StatusTool::statuses(markRead(blogid), std::move(d)); },
               [done = std::move(done)](const BlogResult& result) {
                 if (!result) return done(result.error());
                 done(statusOf(*result) == "1");
               });
}

uint64_t TimelineServer::delComment(const Reply& comment, std::function<void(const Result<DeleteStatus>&)> done) {
  return track([comment](BlogDone d) { return StatusTool::statuses(deleteComment(comment), std::move(d)); },
               [done = std::move(done)](const BlogResult& result) { done(readDeleteStatus(result)); });
}

uint64_t TimelineServer::addScore(const std::string& discussid, unsigned value,
                                  std::function<void(const Result<void>&)> done) {
  return track(
      [discussid, value](BlogDone d) {
        return HttpTool::postWithPath(HttpTool::kOperationPath, HttpTool::getBaseURLSring(), score(discussid, value),
                                      std::move(d));
      },
      [done = std::move(done)](const BlogResult& result) {
        // judgeWrite takes the whole result, a failed call included, so no separate test for
        // failure comes before it as in saveBlogReply.
        done(judgeWrite(result, platform::localizedString("Error,Please try again!")));
      });
}

uint64_t TimelineServer::saveBlogReply(const std::vector<std::pair<std::string, std::string>>& fields,
                                       const std::string& content, std::function<void(const Result<void>&)> done,
                                       const std::string& writeKey) {
  return track(
      [fields, content, writeKey](BlogDone d) {
        return HttpTool::postWithPath(HttpTool::kOperationPath, HttpTool::getBaseURLSring(),
                                      saveReply(fields, content, writeKey), std::move(d));
      },
      [done = std::move(done)](const BlogResult& result) {
        // readReplySaved takes a reply, not a result, so a failed call must leave here before the
        // result is dereferenced.
        if (!result) return done(result.error());
        done(readReplySaved(*result));
      });
}

// A refusal becomes the failure of the Result, and the empty Result means saved. A status "0" is
// thus a failure that begins with "Comment refused", while "1" is a save.
Result<void> TimelineServer::readReplySaved(const Value& reply) {
  // Judged as every micro-blog write is: no "status" at all is a save.
  if (auto refused = writeRefusal(reply, platform::localizedString("Comment refused"))) return *refused;
  return {};
}

}  // namespace nimbra::microblog
