#pragma once
// The browse list's road to the server: the one page request of a browse
// link, ending once, on the main thread, with a Result (the page read, or
// a failure whose message the user reads; contacts/models/ReplyFailure.h).
//
//   page   GET <server base><the link's page and query>&pageno&pageSize=20[&keyword]
//          the keyword escaped as one component in GB 18030; no session
//          key and no language (these pages are not the client's API),
//          the server's time-out and certificate policy, on the data
//          object's request queue. These pages take no part in the
//          session recovery: an expired session is the list's read error.
//
// Holds no state: BrowseListModel owns one and keeps the call ids. Main
// thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::contacts {

// Rows as the server sent them: "id" (any JSON value), "show1" (the text),
// "show2" (an optional second line) and whatever else travels to the page.
using BrowseRows = std::vector<platform::Value>;

// One page of rows as a reply brings it.
struct BrowsePage {
  BrowseRows rows;
  // The reply's "hasNext" and "nextPage" as text ("" when missing).
  std::string hasNext;
  std::string nextPage;
  // The reply was an empty object: no page at all, nothing changes.
  bool blank = false;
};

class BrowseServer {
 public:
  using PageDone = std::function<void(platform::Result<BrowsePage>)>;

  // "protocol://host[:port][/context]" of the active server.
  static std::string serverBase(const Session& data);
  // The page request's address: `base`, the link's server page as it
  // stands, then "pageno", "pageSize" "20" and, for a search, "keyword".
  static ServerUrl pageUrl(const std::string& base, const std::string& path, const std::string& page,
                           const std::string& keyword);
  static ServerRequest pageRequest(const Session& data, const std::string& path, const std::string& page,
                                   const std::string& keyword);
  // A reply read once: a JSON object is a page (an empty one a blank
  // page); anything else, or a failure, says why.
  static platform::Result<BrowsePage> readPage(const ServerReply& reply);

  // Asks for page `page` of `path` (with `keyword` for a search); `done`
  // runs once. Returns the call's id.
  uint64_t page(const std::string& path, const std::string& page, const std::string& keyword,
                PageDone done) const;
  // Ends a call: its `done` runs with Error::Code::Cancelled.
  static void cancel(uint64_t call);
};

}  // namespace nimbra::contacts
