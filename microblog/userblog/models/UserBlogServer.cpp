/*
 * Turns what the blog page asks for into named operations with ordered fields, and the server's
 * answers into typed results. Each request takes one path: a static builder makes the operation,
 * send() hands it to StatusTool under the tracking of calls_, and the callback given to send()
 * reads the answer before calling the caller's done. A failed call skips the reading in
 * setAttention, peoplePage and probe and goes to done as the error it came with. Day pages differ
 * in that their reading is passed to Background, with a weak pointer to this object.
 */
#include "microblog/userblog/models/UserBlogServer.h"

#include <memory>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/models/Background.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Value;

// Serves two requests: firstPage() reads the whole answer, while probe() takes only the blog's
// state from the same operation.
BlogOperation UserBlogServer::viewBlog(const std::string& blogid) {
  return BlogOperation("viewBlog").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

BlogOperation UserBlogServer::blogListByDate(const std::string& blogid) {
  return BlogOperation("getBlogListBydate").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

BlogOperation UserBlogServer::attention(const std::string& blogid, bool follow) {
  return BlogOperation(follow ? "addAttention" : "cancelAttention").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

// The person goes under a different field for each list. Followers of "42", page 2, gives
// "getAttentionMeList" with blogid=42, pagesize=10, pageindex=2; for Followed the same person
// would be sent as userid.
BlogOperation UserBlogServer::people(PeopleKind kind, const std::string& person, int pageindex) {
  const bool followed = kind == PeopleKind::Followed;
  return BlogOperation(followed ? "getAttentionList" : "getAttentionMeList")
      .field(followed ? "userid" : "blogid", person)
      .field("pagesize", std::to_string(kPageSize))
      .field("pageindex", std::to_string(pageindex));
}

BlogOperation UserBlogServer::sendRemind(const Status& day, const std::string& blogid) {
  BlogOperation op("sendRemind");
  op.field("userid", StatusTool::currentUserId());
  for (const auto& [name, value] : EntryActions::reminderFields(day, blogid)) op.field(name, value);
  return op;
}

platform::Result<UserBlogPageReply> UserBlogServer::readPage(const Value& reply) {
  // Tested first because value() throws on JSON that is not an object.
  if (!reply.is_object()) return unreadableReply();
  auto page = MyBlogServer::readPage(reply);
  if (!page) return page.error();
  UserBlogPageReply out;
  out.status = reply.value("status", Value());
  out.userInfo = reply.value("userInfo", Value());
  out.page = std::move(*page);
  auto list = reply.find("discessList");
  // Tells an empty list from an absent one: "discessList": [] gives true, while a missing member
  // or null gives false.
  out.hasDays = list != reply.end() && list->is_array();
  return out;
}

// Whether a cursor is present picks the helper, not what it holds: nullopt goes to statuses(), a
// present string, even an empty one, to moreMystatuses(). The starting lambda borrows both
// arguments by reference, so it must run before send() returns; done is moved in and may outlive
// it.
uint64_t UserBlogServer::send(const BlogOperation& operation, const std::optional<std::string>& enddatestr,
                              BlogDone done) {
  return calls_.track(
      [&](BlogDone ended) {
        return enddatestr ? StatusTool::moreMystatuses(operation, enddatestr, std::move(ended))
                          : StatusTool::statuses(operation, std::move(ended));
      },
      std::move(done));
}

BlogDone UserBlogServer::readingPage(std::function<void(const platform::Result<UserBlogPageReply>&)> done) {
  // Days are read off the main thread.
  return [weak = weak_.weak(), done = std::move(done)](BlogResult result) {
    // readPage is static and works on the reply alone, so the reading needs nothing from this
    // object while it runs aside.
    Background::readAside(weak, std::move(result), &UserBlogServer::readPage, done);
  };
}

uint64_t UserBlogServer::firstPage(const std::string& blogid,
                                   std::function<void(const platform::Result<UserBlogPageReply>&)> done) {
  return send(viewBlog(blogid), std::nullopt, readingPage(std::move(done)));
}

uint64_t UserBlogServer::nextPage(const std::string& blogid, const std::optional<std::string>& enddatestr,
                                  std::function<void(const platform::Result<UserBlogPageReply>&)> done) {
  return send(blogListByDate(blogid), enddatestr, readingPage(std::move(done)));
}

// Has three endings: an error when no answer came or it is not an object, false when the server
// refused, true when there was no refusal. A refusal is thus a successful Result holding false,
// and its words are dropped here.
uint64_t UserBlogServer::setAttention(const std::string& blogid, bool follow,
                                      std::function<void(const platform::Result<bool>&)> done) {
  return send(attention(blogid, follow), std::nullopt, [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    if (!result->is_object()) return done(unreadableReply());
    done(!writeRefusal(*result, "", WriteStatus::One));
  });
}

uint64_t UserBlogServer::peoplePage(PeopleKind kind, const std::string& person, int pageindex,
                                    std::function<void(const platform::Result<AttentionPage>&)> done) {
  // The key must match the operation people() picks for the same kind. Capturing the bare pointer
  // is enough, as a string literal outlives the call.
  const char* key = kind == PeopleKind::Followed ? "attentionList" : "attentionMeList";
  return send(people(kind, person, pageindex), std::nullopt, [key, done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    done(AttentionServer::readPage(*result, key));
  });
}

platform::Result<void> UserBlogServer::readReminder(const BlogResult& reply) {
  return judgeWrite(reply, platform::localizedString("Alert Failed,please try again"));
}

uint64_t UserBlogServer::remind(const Status& day, const std::string& blogid,
                                std::function<void(const platform::Result<void>&)> done) {
  return send(sendRemind(day, blogid), std::nullopt,
              [done = std::move(done)](BlogResult result) { done(readReminder(result)); });
}

uint64_t UserBlogServer::deleteComment(const Reply& comment,
                                       std::function<void(const platform::Result<DeleteStatus>&)> done) {
  // The operation is built from the comment at once, so the callback keeps no reference to it.
  return send(MyBlogServer::delComment(comment), std::nullopt,
              [done = std::move(done)](BlogResult result) { done(readDeleteStatus(result)); });
}

uint64_t UserBlogServer::probe(const std::string& blogid, std::function<void(const platform::Result<BlogState>&)> done) {
  return send(viewBlog(blogid), std::nullopt, [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    done(AttentionServer::readBlogState(*result));
  });
}

}  // namespace nimbra::microblog
