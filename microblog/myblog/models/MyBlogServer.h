#pragma once
// The own work log's calls: the first page of one's days ("viewBlog" with
// an empty "blogid"), the next page from the server's date cursor
// ("getBlogListBydate") and the deletion of one's own comment
// ("delComment"). Each ends once, on the main thread, with the reply read
// or why not, in words.
//
// A page whose "discessList" is there but no list, or holds a day that is
// no object, is a reply the client cannot read: rows are never filled with
// half a page. A page without the list is an empty page.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "microblog/models/HttpTool.h"
#include "microblog/models/Records.h"
#include "microblog/models/RunningCalls.h"
#include "microblog/models/TimelineServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

struct BlogDaysPage {
  std::vector<Status> days;
  // The cursor the next page is asked from; none when the reply had none.
  std::optional<std::string> enddatestr;
  // "ishavenext" as text ("0": no page after this one); "" when absent.
  std::string ishavenext;
};

class MyBlogServer {
 public:
  MyBlogServer() = default;
  MyBlogServer(const MyBlogServer&) = delete;
  MyBlogServer& operator=(const MyBlogServer&) = delete;

  static BlogOperation viewBlog();
  static BlogOperation blogListByDate();
  static BlogOperation delComment(const Reply& comment);
  static platform::Result<BlogDaysPage> readPage(const platform::Value& reply);

  using Done = std::function<void(const platform::Result<BlogDaysPage>&)>;
  uint64_t firstPage(Done done);
  // Without a cursor the request carries no "enddatestr".
  uint64_t nextPage(const std::optional<std::string>& enddatestr, Done done);
  // The deletion's "status" (microblog/models/TimelineServer.h), or why
  // no answer came.
  uint64_t deleteComment(const Reply& comment, std::function<void(const platform::Result<DeleteStatus>&)> done);
  void cancelAll() { calls_.cancelAll(); }

 private:
  uint64_t send(BlogOperation operation, const std::optional<std::string>& enddatestr, BlogDone done);
  // An ending that reads the days on the micro-blog's worker.
  BlogDone readingPage(Done done);
  RunningCalls calls_;
  // Last: days still being read land nowhere once the server object went.
  platform::WeakPtrFactory<MyBlogServer> weak_{this};
};

}  // namespace nimbra::microblog
