/*
 * Builds the attention lists' operations, sends them and turns the raw replies into typed pages,
 * groups and blog states. The calls share one path: a static builder makes the BlogOperation,
 * send() starts it through StatusTool under calls_, and the completion either passes the error on
 * or runs its reader on the reply. Builders and readers keep no state, so they work without a
 * server object; calls_ is all that an instance holds.
 */
#include "microblog/models/AttentionServer.h"

#include <memory>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/models/NoStatusPage.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Value;

BlogOperation AttentionServer::attentionList(const AttentionQuery& query) {
  BlogOperation op("getAttentionList");
  op.field("userid", StatusTool::currentUserId());
  if (query.userName) op.field("userName", *query.userName);
  op.field("pagesize", std::to_string(kPageSize));
  op.field("pageindex", std::to_string(query.pageindex));
  if (query.sendsGroup) op.field("groupid", query.groupid);
  return op;
}

BlogOperation AttentionServer::groupList() { return BlogOperation("getGroupList").field("userid", StatusTool::currentUserId()); }

BlogOperation AttentionServer::requestAttention(const std::string& blogid) {
  return BlogOperation("requestAttention").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

BlogOperation AttentionServer::attentionMeList(int pageindex) {
  return BlogOperation("getAttentionMeList")
      .field("blogid", StatusTool::currentUserId())
      .field("pagesize", std::to_string(kPageSize))
      .field("pageindex", std::to_string(pageindex));
}

BlogOperation AttentionServer::viewBlog(const std::string& blogid) {
  return BlogOperation("viewBlog").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

platform::Result<AttentionPage> AttentionServer::readPage(const Value& reply, const char* key) {
  if (!reply.is_object()) return unreadableReply();
  AttentionPage page;
  // Read before the list is looked at, so a page without a list still carries the server's word on
  // whether another follows.
  if (auto next = reply.find("ishavenext"); next != reply.end()) page.ishavenext = platform::textOf(*next);
  auto list = reply.find(key);
  if (list == reply.end() || list->is_null()) return page;
  if (!list->is_array()) return unreadableReply();
  for (const Value& entry : *list) {
    auto person = AttentionModel::initWithDict(entry);
    // initWithDict accepts a non-object too, hence the separate test. A "userid" of 7 reads as "7"
    // and passes; one that is missing, empty or, say, an array reads as "" and fails the whole
    // reply, dropping the people already collected.
    if (!entry.is_object() || person->userid().empty()) return unreadableReply();
    page.people.push_back(std::move(person));
  }
  return page;
}

platform::Result<std::vector<AttentionGroup>> AttentionServer::readGroups(const Value& reply) {
  if (!reply.is_object()) return unreadableReply();
  std::vector<AttentionGroup> groups;
  auto list = reply.find("groupList");
  if (list == reply.end() || list->is_null()) return groups;
  if (!list->is_array()) return unreadableReply();
  for (const Value& entry : *list) {
    if (!entry.is_object()) continue;
    groups.push_back(
        {platform::stringOf(entry, "id"), platform::stringOf(entry, "groupname"), platform::stringOf(entry, "count")});
  }
  return groups;
}

// The starter holds `operation` by reference, and callers pass temporaries that end with their own
// statement, so it must run before send() returns. `done` is moved in because it outlives this
// call. The number returned is the one calls_ gives.
uint64_t AttentionServer::send(const BlogOperation& operation, BlogDone done) {
  return calls_.track([&operation](BlogDone ended) { return StatusTool::statuses(operation, std::move(ended)); },
                      std::move(done));
}

uint64_t AttentionServer::getAttentionList(const AttentionQuery& query,
                                           std::function<void(const platform::Result<AttentionPage>&)> done) {
  return send(attentionList(query), [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    done(readPage(*result));
  });
}

uint64_t AttentionServer::getAttentionMeList(int pageindex,
                                             std::function<void(const platform::Result<AttentionPage>&)> done) {
  return send(attentionMeList(pageindex), [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    // The key has to be named here: under the default "attentionList" this reply would have no
    // list and would read as an empty page, not as an error.
    done(readPage(*result, "attentionMeList"));
  });
}

platform::Result<BlogState> AttentionServer::readBlogState(const Value& reply) {
  if (!reply.is_object()) return unreadableReply();
  // Without a "status" the reader gets a null Value and gives 0, so an answer of {} makes open()
  // false: a blog counts as open only when the server sent a number other than 0 and -1.
  return BlogState{NoStatusPage::statusNumber(reply.value("status", Value()))};
}

uint64_t AttentionServer::viewBlogStatus(const std::string& blogid,
                                         std::function<void(const platform::Result<BlogState>&)> done) {
  return send(viewBlog(blogid), [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    done(readBlogState(*result));
  });
}

uint64_t AttentionServer::getGroupList(
    std::function<void(const platform::Result<std::vector<AttentionGroup>>&)> done) {
  return send(groupList(), [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    done(readGroups(*result));
  });
}

uint64_t AttentionServer::requestAttention(const std::string& blogid,
                                           std::function<void(const platform::Result<void>&)> done) {
  return send(requestAttention(blogid), [done = std::move(done)](const BlogResult& result) {
    if (!result) return done(result.error());
    const Value& reply = *result;
    // Both spellings are tested and either can refuse: {"status": 1} passes, as the number reads
    // as "1", while {"status": "1", "Status": "0"} is refused on the second turn. A reply with
    // neither key falls through to success. The is_object() tests come before each use of `it`,
    // since find() is meant for objects only.
    for (const char* key : {"status", "Status"}) {
      auto it = reply.is_object() ? reply.find(key) : reply.end();
      if (reply.is_object() && it != reply.end() && platform::textOf(*it) != "1")
        return done(platform::Error(platform::Error::Code::ServerError,
                                    platform::localizedString("Send application failed")));
    }
    done(platform::Result<void>());
  });
}

}  // namespace nimbra::microblog
