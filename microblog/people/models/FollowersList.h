#pragma once
// What the followers screen shows, without its views: the people who
// follow the user, ten a page, and where a tapped row leads.
//
// - A first page replaces every row and starts the page count again.
// - A next page asks for the page after the last one that brought people;
//   a page that failed or came empty is asked for again by the next pull,
//   never skipped. An empty page marked last ("ishavenext" 0, number or
//   text) is told once per pull in words; the footer stays (the list may
//   grow).
// - A row opens the person's blog when the server lets the user read it
//   ("status" neither 0 nor -1, read as the closed-blog page reads it),
//   else the closed-blog page with the status as sent; a failure says why.
//   A row without an id opens nothing.
// - Only the newest first page counts, and a next page asked before it is
//   dropped.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "microblog/people/models/AttentionModel.h"
#include "microblog/people/models/AttentionServer.h"

namespace nimbra::microblog {

class FollowersList {
 public:
  enum class Load { FirstPage, NextPage, Open };
  // Where a row leads: the person's blog, or the closed-blog page.
  struct Blog {
    AttentionModel::Ptr person;
  };
  struct ClosedBlog {
    platform::Value status;
    std::string userid, username;
  };
  using Destination = std::variant<std::monostate, Blog, ClosedBlog>;
  // How a load ended: redraw when `changed`; stop the pull view it
  // belonged to; show `message` when not empty; open `destination`.
  struct Ending {
    Load load;
    bool changed = false;
    std::string message;
    Destination destination;
  };
  using Listener = std::function<void(const Ending&)>;

  explicit FollowersList(Listener listener);

  void loadFirstPage();
  // False (nothing asked) while one is on its way.
  bool loadNextPage();
  // Asks whether the person of row `index` may be read; false (nothing
  // asked) for no such row or a person without an id.
  bool open(size_t index);

  const std::vector<AttentionModel::Ptr>& rows() const { return rows_; }
  // The last page that brought people (1 after a first page).
  int pageindex() const { return pageindex_; }
  bool loading() const { return firstLoads_ > 0 || nextOnItsWay_ || opening_ > 0; }

 private:
  void tell(Ending ending) const;

  Listener listener_;
  std::vector<AttentionModel::Ptr> rows_;
  int pageindex_ = 1;
  uint64_t serial_ = 0;
  int firstLoads_ = 0;
  bool nextOnItsWay_ = false;
  int opening_ = 0;
  // Last: calls still out end unheard when the list goes.
  AttentionServer server_;
};

}  // namespace nimbra::microblog
