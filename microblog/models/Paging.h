#pragma once
// How every list of the micro-blog pages, decided in one place: the home
// timeline, the comments addressed to the user, the user's own days, a
// colleague's days, whom the user follows, who follows the user, and a
// colleague's two people lists. A list model owns one Paging over its
// rows, says how a page is fetched, and hears how each load ended.
//
// - A first page replaces every row when it arrives (until then the rows
//   shown stay). It takes a new serial: a page of the list it replaces,
//   still on its way, is dropped when it comes. A first page asked while
//   a next page is on its way ends that next page at once (the footer is
//   ready again, its late answer dropped), so a pull-down never leaves the
//   load-more footer spinning.
// - A next page is asked only while the footer is ready: not while one is
//   on its way, not while a first page is, not once paging has ended. It
//   asks the page after the last one that brought rows (or from the
//   latest cursor): a failed or empty page is asked again, never skipped.
// - An empty page marked last ("ishavenext" "0") is the end: told in
//   words, and, where the list's rules say so, the footer goes until the
//   next first page (or offerAgain()). A page with rows is added whatever
//   its mark.
// - A list paged by the server's cursor keeps the latest reply's cursor;
//   a page sent without one has no page after it (the footer goes).
// - A failure keeps the rows and is told with its reason.
// - Every load that was asked ends once with an Ending, except a page the
//   list no longer wants (dropped): a dropped first page is told without
//   a change, so the pull view that asked for it stops.
//
// The footer's state is footer(); the screen shows it on its pull view
// (parts/PullViews.h: showFooter). Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "microblog/models/Background.h"
#include "platform/base/Localization.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

// The load-more footer: ready for a pull, a next page on its way, or gone
// (paging has ended).
enum class FooterState { Ready, Loading, Gone };

// What a list's pages differ in.
struct PagingRules {
  // An empty page marked last ends paging: the footer goes until the next
  // first page. Otherwise the end is only told and the footer stays (the
  // list may yet grow).
  bool lastPageEndsPaging = true;
  // The localisation key the end is told with.
  const char* endWords = "All the data has been loaded";
  // Paged by the server's date cursor instead of page numbers.
  bool byCursor = false;
  // A first page brings back a footer gone at the end; otherwise only
  // offerAgain() does (a new showing of the list).
  bool firstPageOffersFooterAgain = true;
};

// The page a fetch is asked for.
struct PageRequest {
  bool first = true;
  int pageindex = 1;                   // page-numbered lists
  std::optional<std::string> cursor;   // cursor lists: the latest reply's (none for a first page)
  int purpose = 0;                     // the owner's own tag of a first page, echoed in its ending
  uint64_t serial = 0;                 // the load's list serial (Paging::isCurrent)
};

// One page as the server sent it.
template <class Row>
struct Page {
  std::vector<Row> rows;
  // "ishavenext" as text ("0": no page after this one); "" when absent.
  std::string ishavenext;
  std::optional<std::string> cursor;
  bool markedLast() const { return ishavenext == "0"; }
};

template <class Row>
class Paging {
 public:
  enum class Load { First, Next };
  // How a load ended: redraw when `changed` (rows from `appendedFrom` on
  // are new; a first page's are all new); show `message` when not empty.
  struct Ending {
    Load load = Load::First;
    int purpose = 0;
    bool changed = false;
    std::string message;
    size_t appendedFrom = 0;
    // The end was reached (an empty page marked last): `message` says so.
    bool end = false;
    // A failed load: why, as the road or the reader said (`message` is its words).
    std::optional<platform::Error::Code> failure;
    // A first page that a newer one replaced before it came: it changed nothing.
    bool stale = false;
  };
  using Done = std::function<void(platform::Result<Page<Row>>)>;
  // Asks the server for `request`'s page; `done` runs once, on the main
  // thread (never inside the fetch itself).
  using Fetch = std::function<void(const PageRequest& request, Done done)>;
  using Listener = std::function<void(const Ending&)>;

  Paging(PagingRules rules, Fetch fetch, Listener listener)
      : rules_(rules), fetch_(std::move(fetch)), listener_(std::move(listener)) {}
  Paging(const Paging&) = delete;
  Paging& operator=(const Paging&) = delete;

  // ---- Loads ----
  void loadFirst(int purpose = 0) {
    const uint64_t serial = ++serial_;
    ++firstsOnTheirWay_;
    if (footer_ == FooterState::Loading) {
      // The next page of the list being replaced is abandoned: its footer
      // is ready again now, and its answer dropped when it comes.
      footer_ = FooterState::Ready;
      tell({Load::Next, 0, false, "", rows_.size(), false, std::nullopt});
    }
    PageRequest request;
    request.first = true;
    request.purpose = purpose;
    request.serial = serial;
    fetch_(request, [weak = weak_.weak(), serial, purpose](platform::Result<Page<Row>> page) {
      if (Paging* self = weak.get()) self->firstLanded(serial, purpose, std::move(page));
    });
  }

  // False (nothing asked) unless the footer is ready and no first page is
  // on its way.
  bool loadNext() {
    if (footer_ != FooterState::Ready || firstsOnTheirWay_ > 0) return false;
    footer_ = FooterState::Loading;
    PageRequest request;
    request.first = false;
    request.pageindex = pageindex_ + 1;
    request.cursor = cursor_;
    request.serial = serial_;
    fetch_(request, [weak = weak_.weak(), serial = serial_, asked = request.pageindex](platform::Result<Page<Row>> page) {
      if (Paging* self = weak.get()) self->nextLanded(serial, asked, std::move(page));
    });
    return true;
  }

  // A new showing of the list: a footer gone at the end is offered again.
  void offerAgain() {
    if (footer_ == FooterState::Gone) footer_ = FooterState::Ready;
  }

  // ---- What is shown ----
  const std::vector<Row>& rows() const { return rows_; }
  std::vector<Row>& mutableRows() { return rows_; }
  FooterState footer() const { return footer_; }
  // The last page that brought rows (1 after a first page).
  int pageindex() const { return pageindex_; }
  const std::optional<std::string>& cursor() const { return cursor_; }
  bool loading() const { return firstsOnTheirWay_ > 0 || footer_ == FooterState::Loading; }
  bool firstOnItsWay() const { return firstsOnTheirWay_ > 0; }
  // Whether a load of `serial` still belongs to the list shown.
  bool isCurrent(uint64_t serial) const { return serial == serial_; }

 private:
  void tell(const Ending& ending) const {
    if (listener_) listener_(ending);
  }

  void firstLanded(uint64_t serial, int purpose, platform::Result<Page<Row>> page) {
    --firstsOnTheirWay_;
    Ending ending{Load::First, purpose, false, "", 0, false, std::nullopt};
    if (serial != serial_) {
      ending.stale = true;  // a newer first page is on its way
      return tell(ending);
    }
    if (!page) {
      ending.message = page.error().message();
      ending.failure = page.error().code();
      return tell(ending);
    }
    // The rows replaced are let go on the worker: a thousand laid-out rows
    // take a while to take apart.
    Background::queue().async([old = std::exchange(rows_, std::move(page->rows))] {});
    pageindex_ = 1;
    if (footer_ != FooterState::Gone || rules_.firstPageOffersFooterAgain) footer_ = FooterState::Ready;
    if (rules_.byCursor) {
      cursor_ = page->cursor;
      if (!cursor_) footer_ = FooterState::Gone;  // nothing to page on from
    }
    ending.changed = true;
    tell(ending);
  }

  void nextLanded(uint64_t serial, int asked, platform::Result<Page<Row>> page) {
    if (serial != serial_) return;  // the list was replaced meanwhile (its footer is ready already)
    footer_ = FooterState::Ready;
    Ending ending{Load::Next, 0, false, "", rows_.size(), false, std::nullopt};
    if (!page) {
      ending.message = page.error().message();
      ending.failure = page.error().code();
      return tell(ending);
    }
    if (rules_.byCursor && page->cursor) cursor_ = page->cursor;
    if (page->rows.empty()) {
      if (page->markedLast()) {
        ending.message = platform::localizedString(rules_.endWords);
        ending.end = true;
        if (rules_.lastPageEndsPaging) footer_ = FooterState::Gone;
      } else if (rules_.byCursor && !page->cursor) {
        footer_ = FooterState::Gone;
      }
      ending.changed = footer_ == FooterState::Gone;
      return tell(ending);
    }
    for (Row& row : page->rows) rows_.push_back(std::move(row));
    pageindex_ = asked;
    if (rules_.byCursor && !page->cursor) footer_ = FooterState::Gone;
    ending.changed = true;
    tell(ending);
  }

  PagingRules rules_;
  Fetch fetch_;
  Listener listener_;
  std::vector<Row> rows_;
  int pageindex_ = 1;
  std::optional<std::string> cursor_;
  FooterState footer_ = FooterState::Ready;
  uint64_t serial_ = 0;
  int firstsOnTheirWay_ = 0;
  // Last: answers still on their way end unheard when the list goes.
  platform::WeakPtrFactory<Paging> weak_{this};
};

}  // namespace nimbra::microblog
