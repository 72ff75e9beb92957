#pragma once
// A colleague's blog page's calls of the micro-blog's operation page,
// typed: his first page of days with how the user stands to him and his
// counts ("viewBlog"), the days before a cursor ("getBlogListBydate"),
// following and unfollowing him, and the two people lists of the page
// (whom he follows, who follows him) ten a page. Each goes through the
// request helper (StatusTool) and ends once, on the main thread, with a
// Result whose failure's message is what the user reads.
//
// A day page is read as the work log reads one (MyBlogServer::readPage), a
// people page as the attention lists read one (AttentionServer::readPage).
//
// Calls still running when the server object goes are cancelled: no
// answer reaches an owner that is gone.
#include <cstdint>
#include <functional>
#include <string>

#include "microblog/models/AttentionServer.h"
#include "microblog/models/HttpTool.h"
#include "microblog/models/RunningCalls.h"
#include "microblog/myblog/models/MyBlogServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

// The first page of a colleague's blog.
struct UserBlogPageReply {
  // "status" and "userInfo" as sent (null when missing).
  platform::Value status;
  platform::Value userInfo;
  BlogDaysPage page;
  // Whether the reply carried its list of days ("discessList" as a list).
  bool hasDays = false;
};

// Which of the page's two people lists.
enum class PeopleKind { Followed, Followers };

class UserBlogServer {
 public:
  static constexpr int kPageSize = 10;

  UserBlogServer() = default;
  UserBlogServer(const UserBlogServer&) = delete;
  UserBlogServer& operator=(const UserBlogServer&) = delete;

  // The operations as sent (fields in this order): "viewBlog" and
  // "getBlogListBydate" with userid (the current user), blogid;
  // "addAttention" / "cancelAttention" with userid, blogid;
  // "getAttentionList" with userid = the person, pagesize, pageindex;
  // "getAttentionMeList" with blogid = the person, pagesize, pageindex
  // (neither list names the current user).
  static BlogOperation viewBlog(const std::string& blogid);
  static BlogOperation blogListByDate(const std::string& blogid);
  static BlogOperation attention(const std::string& blogid, bool follow);
  static BlogOperation people(PeopleKind kind, const std::string& person, int pageindex);
  // A page of days as sent, first or next.
  // "sendRemind" with userid, workdate, blogid.
  static BlogOperation sendRemind(const Status& day, const std::string& blogid);
  static platform::Result<UserBlogPageReply> readPage(const platform::Value& reply);

  uint64_t firstPage(const std::string& blogid, std::function<void(const platform::Result<UserBlogPageReply>&)> done);
  // Without a cursor the request carries no "enddatestr".
  uint64_t nextPage(const std::string& blogid, const std::optional<std::string>& enddatestr,
                    std::function<void(const platform::Result<UserBlogPageReply>&)> done);
  // True when the server made the change ("status" "1"), false when it
  // answered otherwise.
  uint64_t setAttention(const std::string& blogid, bool follow, std::function<void(const platform::Result<bool>&)> done);
  uint64_t peoplePage(PeopleKind kind, const std::string& person, int pageindex,
                      std::function<void(const platform::Result<AttentionPage>&)> done);
  // The blog's state (AttentionServer::readBlogState), or why none came.
  uint64_t probe(const std::string& blogid, std::function<void(const platform::Result<BlogState>&)> done);

  // Sent, or why not (readReminder).
  uint64_t remind(const Status& day, const std::string& blogid, std::function<void(const platform::Result<void>&)> done);
  // A reminder's answer: sent when it is an object that reports no failure
  // (a "status" there and not "1" is a refusal, in the words "Alert
  // Failed,please try again"); an answer that is no object, or none, fails.
  static platform::Result<void> readReminder(const BlogResult& reply);
  // The deletion's "status" (microblog/models/TimelineServer.h), or why
  // no answer came.
  uint64_t deleteComment(const Reply& comment, std::function<void(const platform::Result<DeleteStatus>&)> done);

  void cancelAll() { calls_.cancelAll(); }

 private:
  uint64_t send(const BlogOperation& operation, const std::optional<std::string>& enddatestr, BlogDone done);
  // An ending that reads the days on the micro-blog's worker.
  BlogDone readingPage(std::function<void(const platform::Result<UserBlogPageReply>&)> done);
  RunningCalls calls_;
  // Last: days still being read land nowhere once the server object went.
  platform::WeakPtrFactory<UserBlogServer> weak_{this};
};

}  // namespace nimbra::microblog
