#pragma once
// The server browse-and-select list without views: what its link says,
// the page requests it makes (through the BrowseServer it owns, with the
// calls' ids and serials), how replies fill its rows, its search, its
// presets and the user's choice; and the review list's edits of that
// choice. QuelorCommonCtrl and QuelorCommonSelectedCtrl lay out views over
// these, forward the user's touches and show what the model says.
//
// A browse link is cut at "@@TYLLKFGF@@" (at ":" when it holds no such
// separator):
//   0 ...nimbra  1 Browser  2 server page with its query  3 choice ("0" one row)
//   4 preset ids ("," between)  5 page function  6, 7 its two values
//   8 title (escaped twice)  9 unused
// A link needs fields 0 to 4.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contacts/browse/models/BrowseServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace nimbra::contacts {

// The text form rows are compared by: the id's text ("7" for 7 and "7").
std::string browseRowId(const platform::Value& row);

struct BrowseLink {
  // Reads the link as the web view reported it (percent-escaped).
  static BrowseLink read(const std::string& link);

  size_t fieldCount = 0;
  // Field 2 as handed over, still escaped: it goes behind the server's
  // address as it stands.
  std::string requestPath;
  // Field 3: "0" chooses one row, any other value several.
  std::string isSingleSelection;
  // Field 8 with its second escaping undone; none without one.
  std::optional<std::string> title;
  // Field 4 as handed over, cut at ",", each id unescaped once.
  std::vector<std::string> presetIds;

  bool usable() const { return fieldCount >= 5; }
  bool singleChoice() const { return isSingleSelection == "0"; }
};

class BrowseListModel {
 public:
  // One page request: which page, the keyword of a search ("" for the
  // list), and whether its rows join the rows shown instead of replacing
  // them (a search paged on).
  struct Ask {
    uint64_t serial = 0;
    std::string page;
    std::string keyword;
    bool append = false;
  };
  // What a reply asks of the screen.
  struct Outcome {
    enum Kind { Rows, ReadError, Silent } kind = Silent;
    // Why the read failed, in words (ReadError).
    std::string words;
  };

  // The screen hears how each request it sent ended (never after close()).
  using Listener = std::function<void(const Ask& ask, const Outcome& outcome)>;

  explicit BrowseListModel(BrowseLink link);
  ~BrowseListModel();
  BrowseListModel(const BrowseListModel&) = delete;
  BrowseListModel& operator=(const BrowseListModel&) = delete;

  const BrowseLink& link() const { return link_; }

  // ---- Sending: the model asks its server for a page and hands the reply
  // to replied(), then to the listener.
  void setListener(Listener listener) { listener_ = std::move(listener); }
  void send(const Ask& ask);
  // The list closes: requests still out are cancelled and nothing more is
  // heard; the pages of a closed list are never asked for.
  void close();
  bool closed() const { return closed_; }
  // Requests sent and not yet heard.
  size_t callsOut() const { return calls_.size(); }

  // ---- Requests: each returns the page to ask for; the screen has the
  // model send it (or a test hands its reply to replied()).
  // The view loaded: page "1" of the list, the overlay shown.
  Ask firstPage();
  // The more row is about to show: the next page when the last reply said
  // there is one and nothing is under way.
  std::optional<Ask> moreRowShown();
  // A pull-down: the next page of its own counter (the search's while
  // one is active). It is "reloading" until pullDownEnded().
  Ask pullDown();
  void pullDownEnded() { reloading_ = false; }
  // The search bar's text changed: a text starts the search mode (no
  // request yet); an empty one brings back the rows of the list.
  void searchTextChanged(const std::string& text);
  // The search button: page 1 of a new keyword, or the current page again.
  Ask searchPressed(const std::string& text);
  // The return key of a text field.
  Ask returnPressed(const std::string& text);
  // The more row came into sight: the next page, sent, unless a page the
  // more row asked for failed and the list has not moved since (a failing
  // server is not asked in a loop).
  std::optional<Ask> moreRowInSight();
  bool moreHeld() const { return moreHeld_; }
  // The table scrolled (which lets the more row ask again).
  void scrolled();
  // Page "1" of the list again (the error button).
  Ask reload();

  // A page request's reply, read once (BrowseServer::readPage). Every
  // reply ends its request; rows a reply brings again are not listed twice.
  Outcome replied(const Ask& ask, const platform::Result<BrowsePage>& page);

  // ---- The choice, shared with the review list.
  // A touch on row `row` of rows(): chooses it, or unchooses it when it is
  // chosen; one row only in single choice.
  void choose(size_t row);
  bool isChosen(const platform::Value& row) const;
  const std::shared_ptr<BrowseRows>& selectedArray() const { return selected_; }
  size_t chosenCount() const { return selected_->size(); }
  std::vector<std::string> getSelectedID() const;
  // The rows to answer with, in the order chosen.
  platform::Value answer() const;

  // ---- What the screen shows.
  const BrowseRows& rows() const { return data_; }
  const BrowseRows& listRows() const { return dataAlias_; }
  // "Loading" while a request runs or more pages wait, else the total.
  std::string moreRowText() const;
  bool isLoading() const { return running_ > 0; }
  bool isReloading() const { return reloading_; }
  bool overlayShown() const { return overlay_; }
  // The first list page has arrived: the search bar and the table exist.
  bool tableShown() const { return tableShown_; }
  bool isSearch() const { return isSearch_; }
  bool isDrag() const { return isDrag_; }
  const std::string& keyWordstr() const { return keyWordstr_; }
  // The paging of the rows shown (the search's while one is active).
  const std::string& hasNext() const { return paging().hasNext; }
  const std::string& nextPage() const { return paging().nextPage; }
  int listPageCounter() const { return listPage_; }
  int keyPageNo() const { return keyPageNo_; }

 private:
  struct Paging {
    std::string hasNext;
    std::string nextPage;
  };
  const Paging& paging() const { return isSearch_ ? searchPaging_ : listPaging_; }
  Ask ask(std::string page, std::string keyword, bool append);
  void applyPresets();

  BrowseLink link_;
  BrowseRows data_, dataAlias_;
  std::shared_ptr<BrowseRows> selected_ = std::make_shared<BrowseRows>();
  Paging listPaging_, searchPaging_;
  std::string keyWordstr_;
  bool isSearch_ = false;
  bool isDrag_ = false;
  int running_ = 0;
  bool reloading_ = false;
  bool overlay_ = false;
  bool tableShown_ = false;
  int listPage_ = 1;
  int keyPageNo_ = 1;
  uint64_t serial_ = 0;
  // Ids of the rows that have arrived: presets choose a row only then.
  std::set<std::string> arrived_;

  BrowseServer server_;
  Listener listener_;
  // The calls out, by the ask's serial.
  std::map<uint64_t, uint64_t> calls_;
  // The asks the more row made, and whether it waits for the list to move
  // after one of them failed.
  std::set<uint64_t> moreAsks_;
  bool moreHeld_ = false;
  bool closed_ = false;
  platform::WeakPtrFactory<BrowseListModel> weakFactory_{this};
};

// The review list of a browse list's choice. It edits the browse list's
// own chosen rows, so a row removed here is out of the answer and a move
// changes the answer's order; under a filter a move orders only the rows
// shown. The filter reads the choice as it is now, so a removed row never
// comes back.
class BrowseReviewModel {
 public:
  explicit BrowseReviewModel(std::shared_ptr<BrowseRows> chosen);

  const BrowseRows& rows() const { return rows_; }
  bool isFiltering() const { return !text_.empty(); }
  // Rows whose "show1" holds `text`, ignoring case and diacritics, each
  // chosen row once; an empty text shows the whole choice again.
  void filter(const std::string& text);
  void remove(size_t row);
  void move(size_t from, size_t to);
  // Unchooses everything.
  void clearAll();
  bool cleared() const { return cleared_; }
  // The capsule's text after clearing: "Selected(" count ")".
  std::string countTitle() const;

 private:
  void refresh();

  std::shared_ptr<BrowseRows> chosen_;
  BrowseRows rows_;
  std::string text_;
  bool cleared_ = false;
};

}  // namespace nimbra::contacts
