/*
 * Builds the requests for the user's own log, sends them and turns the replies into pages or a
 * deletion status. firstPage, nextPage and deleteComment each pair a request with an ending and
 * hand both to send, where calls_ tracks them so that cancelAll can reach them. Page replies go
 * through readingPage to a worker; a deletion's short answer is read where it arrives.
 */
#include "microblog/myblog/models/MyBlogServer.h"

#include <memory>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/models/StatusTool.h"

namespace nimbra::microblog {

using platform::Value;

BlogOperation MyBlogServer::viewBlog() {
  return BlogOperation("viewBlog")
      .field("userid", Session::current().login().resultServerCurrentId())
      .field("blogid", "");
}

// Has the same fields as viewBlog; the date cursor is added on the way out, from what nextPage
// hands to send.
BlogOperation MyBlogServer::blogListByDate() {
  return BlogOperation("getBlogListBydate")
      .field("userid", Session::current().login().resultServerCurrentId())
      .field("blogid", "");
}

platform::Result<BlogDaysPage> MyBlogServer::readPage(const Value& reply) {
  if (!reply.is_object()) return unreadableReply();
  BlogDaysPage page;
  // A null cursor counts as none, so it is not turned into text and sent back as if it were a
  // date.
  if (auto cursor = reply.find("enddatestr"); cursor != reply.end() && !cursor->is_null())
    page.enddatestr = platform::textOf(*cursor);
  if (auto next = reply.find("ishavenext"); next != reply.end()) page.ishavenext = platform::textOf(*next);
  auto list = reply.find("discessList");
  // The cursor and ishavenext read above go out with the empty page, so the pager can still tell
  // whether more follows.
  if (list == reply.end() || list->is_null()) return page;
  if (!list->is_array()) return unreadableReply();
  for (const Value& day : *list) {
    if (!day.is_object()) return unreadableReply();
    page.days.push_back(Status::initWithDict(day));
  }
  return page;
}

BlogOperation MyBlogServer::delComment(const Reply& comment) {
  return BlogOperation("delComment")
      .field("userid", Session::current().login().resultServerCurrentId())
      .field("replyid", comment.Id)
      .field("discussid", comment.discussid);
}

uint64_t MyBlogServer::send(BlogOperation operation, const std::optional<std::string>& enddatestr, BlogDone done) {
  // The first lambda borrows the operation and the cursor by reference, so it must run before send
  // returns.
  return calls_.track(
      [&](BlogDone ended) { return StatusTool::moreMystatuses(std::move(operation), enddatestr, std::move(ended)); },
      std::move(done));
}

BlogDone MyBlogServer::readingPage(Done done) {
  // Days are read off the main thread.
  return [weak = weak_.weak(), done = std::move(done)](BlogResult result) {
    // readPage is static and uses no member, so the worker needs nothing from the server object
    // while it reads.
    Background::readAside(weak, std::move(result), &MyBlogServer::readPage, done);
  };
}

uint64_t MyBlogServer::firstPage(Done done) { return send(viewBlog(), std::nullopt, readingPage(std::move(done))); }

uint64_t MyBlogServer::nextPage(const std::optional<std::string>& enddatestr, Done done) {
  return send(blogListByDate(), enddatestr, readingPage(std::move(done)));
}

uint64_t MyBlogServer::deleteComment(const Reply& comment,
                                     std::function<void(const platform::Result<DeleteStatus>&)> done) {
  return send(delComment(comment), std::nullopt,
              [done = std::move(done)](BlogResult result) { done(readDeleteStatus(result)); });
}

}  // namespace nimbra::microblog
