#pragma once
// The attention lists' calls of the micro-blog's operation page, typed:
// the people one follows page by page, one's attention groups, and the
// application to read a closed blog. Each goes through the request helper
// (StatusTool: the module entry's "module" and "scope", the marked session
// key) with "userid" the current user, and ends once, on the main thread,
// with a Result whose failure's message is what the user reads.
//
// A page whose "attentionList" is no list, or holds a person that is no
// object or has no "userid", is a reply the client cannot read: a list is
// never filled with half a page or with people no row can open. A page
// without "attentionList" is an empty page.
//
// Calls still running when the server object goes are cancelled: no
// answer reaches an owner that is gone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "microblog/models/AttentionModel.h"
#include "microblog/models/HttpTool.h"
#include "microblog/models/RunningCalls.h"
#include "platform/base/Result.h"

namespace nimbra::microblog {

// Which people and which page.
struct AttentionQuery {
  std::string groupid;                  // "" for every group
  std::optional<std::string> userName;  // sent only when set (may be "")
  int pageindex = 1;
  bool sendsGroup = true;               // "groupid" goes out

  bool operator==(const AttentionQuery&) const = default;
};

struct AttentionPage {
  std::vector<AttentionModel::Ptr> people;
  // The server's "ishavenext" as text ("0": no page after this one); ""
  // when it sent none.
  std::string ishavenext;
};

struct AttentionGroup {
  std::string id;
  std::string groupname;
  std::string count;  // as the server wrote it

  bool operator==(const AttentionGroup&) const = default;
};

// How a blog answers a look at it: its "status" as a number. 0 closed, its
// owner may grant attention; -1 closed to everyone; any other value open.
struct BlogState {
  int status = 0;
  bool open() const { return status != 0 && status != -1; }
};

class AttentionServer {
 public:
  static constexpr int kPageSize = 10;

  AttentionServer() = default;
  AttentionServer(const AttentionServer&) = delete;
  AttentionServer& operator=(const AttentionServer&) = delete;

  // The operations as sent (fields in this order): "getAttentionList" with
  // userid, [userName], pagesize, pageindex, [groupid]; "getGroupList" with
  // userid; "requestAttention" with userid, blogid.
  static BlogOperation attentionList(const AttentionQuery& query);
  static BlogOperation groupList();
  static BlogOperation requestAttention(const std::string& blogid);
  // "getAttentionMeList" with blogid (the current user), pagesize,
  // pageindex: the people who follow the user.
  static BlogOperation attentionMeList(int pageindex);
  // "viewBlog" with userid, blogid: whether the user may read `blogid`'s blog.
  static BlogOperation viewBlog(const std::string& blogid);

  // A list answer read (see the top of this file), its people under `key`.
  static platform::Result<AttentionPage> readPage(const platform::Value& reply,
                                                  const char* key = "attentionList");
  // "groupList" read: entries that are no object are skipped; a member
  // that is no list is an unreadable reply.
  static platform::Result<std::vector<AttentionGroup>> readGroups(const platform::Value& reply);

  uint64_t getAttentionList(const AttentionQuery& query,
                            std::function<void(const platform::Result<AttentionPage>&)> done);
  uint64_t getAttentionMeList(int pageindex, std::function<void(const platform::Result<AttentionPage>&)> done);
  // The blog's state, or why none came.
  uint64_t viewBlogStatus(const std::string& blogid, std::function<void(const platform::Result<BlogState>&)> done);
  // A look at a blog answered: its "status" read as a number the way
  // NoStatusPage reads it (none is 0); an answer that is no object is
  // unreadable.
  static platform::Result<BlogState> readBlogState(const platform::Value& reply);
  uint64_t getGroupList(std::function<void(const platform::Result<std::vector<AttentionGroup>>&)> done);
  // Sent when the answer does not report a failure: a "status" (or
  // "Status") other than "1" is a refusal, in the words "the application
  // was not sent".
  uint64_t requestAttention(const std::string& blogid, std::function<void(const platform::Result<void>&)> done);

  void cancelAll() { calls_.cancelAll(); }

 private:
  uint64_t send(const BlogOperation& operation, BlogDone done);
  RunningCalls calls_;
};

}  // namespace nimbra::microblog
