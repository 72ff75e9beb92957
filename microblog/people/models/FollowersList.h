#pragma once
// What the followers screen shows, without its views: the people who
// follow the user, ten a page, and where a tapped row leads.
//
// - Pages go as every list's do (models/Paging.h): a first page replaces
//   every row; a next page asks for the page after the last one that
//   brought people, so a page that failed or came empty is asked for again
//   by the next pull, never skipped; an empty page marked last
//   ("ishavenext" 0, number or text) is told in words and the footer stays
//   (the list may grow); a pull-down during a next page leaves the footer
//   ready.
// - A row opens the person's blog when the server lets the user read it
//   ("status" neither 0 nor -1, read as the closed-blog page reads it),
//   else the closed-blog page with the status as sent; a failure says why.
//   A row without an id opens nothing.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "microblog/models/AttentionModel.h"
#include "microblog/models/Paging.h"
#include "microblog/models/AttentionServer.h"

namespace nimbra::microblog {

class FollowersList {
 public:
  enum class Load { FirstPage, NextPage, Open };
  // Where a row leads: the person's blog, or the closed-blog page.
  struct Blog {
    AttentionModel::Ptr person;
  };
  struct ClosedBlog {
    int status = 0;  // BlogState's
    std::string userid, username;
  };
  using Destination = std::variant<std::monostate, Blog, ClosedBlog>;
  // How a load ended: redraw when `changed`; stop the pull view it
  // belonged to; show `message` when not empty; open `destination`.
  struct Ending {
    Load load{};
    bool changed = false;
    std::string message{};
    Destination destination{};
  };
  using Listener = std::function<void(const Ending&)>;

  explicit FollowersList(Listener listener);

  void loadFirstPage() { paging_.loadFirst(); }
  // False (nothing asked) while one is on its way, or a first page is.
  bool loadNextPage() { return paging_.loadNext(); }
  FooterState footer() const { return paging_.footer(); }
  // Asks whether the person of row `index` may be read; false (nothing
  // asked) for no such row or a person without an id.
  bool open(size_t index);

  const std::vector<AttentionModel::Ptr>& rows() const { return paging_.rows(); }
  // The last page that brought people (1 after a first page).
  int pageindex() const { return paging_.pageindex(); }
  bool loading() const { return paging_.loading() || opening_ > 0; }

 private:
  void tell(Ending ending) const;

  Listener listener_;
  int opening_ = 0;
  // Last: calls still out end unheard when the list goes.
  AttentionServer server_;
  Paging<AttentionModel::Ptr> paging_;
};

}  // namespace nimbra::microblog
