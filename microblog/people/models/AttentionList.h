#pragma once
// What the "My concerned" screen shows, without its views: the people the
// user follows, ten a page, narrowed by an attention group and a name; the
// group sheet's groups, geometry and choice; and the title. The screen
// forwards the pulls, the typing and the taps here and draws what an
// ending says.
//
// The list shown is one query (group and name): its next pages carry the
// same group and name, so a narrowed list never goes on with everyone.
// Pages go as every list's do (models/Paging.h): a failed or empty page is
// asked for again by the next pull, never skipped; only the newest load
// that replaced the list (a first page, a search) counts, so a search
// answer for a text the user has since changed, or a next page of a list
// replaced meanwhile, is dropped; a pull-down during a next page leaves
// the footer ready. The end is told and the footer stays (the list may
// grow).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "microblog/models/AttentionModel.h"
#include "microblog/models/Paging.h"
#include "microblog/models/AttentionServer.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::microblog {

class AttentionList {
 public:
  enum class Load { FirstPage, NextPage, Search, Groups };
  // How a load ended, for the screen: redraw the list (or the sheet) when
  // `changed`; stop the pull view the load belonged to; show `message`
  // when it is not empty.
  struct Ending {
    Load load;
    bool changed = false;
    std::string message;
  };
  using Listener = std::function<void(const Ending&)>;

  // The group sheet laid out for a number of groups: 35 points a group,
  // at most 5 and a half groups high (the rest scroll).
  struct SheetGeometry {
    static constexpr double kRowHeight = 35;
    static constexpr double kWidth = 190;
    static constexpr double kTop = 64;
    static constexpr size_t kScrollsFrom = 6;
    platform::Rect frame;        // in the screen's view
    platform::Rect scrollFrame;  // in the sheet
    double contentHeight = 0;
    platform::Rect row(size_t index) const { return platform::Rect(0, kRowHeight * index, frame.width(), kRowHeight); }
    platform::Rect nameFrame() const { return platform::Rect(12, 0, frame.width() - 52, kRowHeight); }
    platform::Rect countFrame() const { return platform::Rect(frame.width() - 50, 0, 40, kRowHeight); }
  };
  static SheetGeometry sheetGeometry(double viewWidth, size_t groupCount);

  explicit AttentionList(Listener listener);

  // ---- Loads ----
  void loadGroups();
  // Page 1 of the chosen group (and of the searched name, while one is
  // typed): replaces the list.
  void loadFirstPage();
  // The page after `pageindex` of the list shown; added to it. False (and
  // nothing asked) while one is on its way, or a load that replaces it is.
  bool loadNextPage() { return paging_.loadNext(); }
  FooterState footer() const { return paging_.footer(); }
  // Every change of the search text asks for page 1 with the whole text,
  // also when it became empty; the answer replaces the list.
  void searchTextChanged(const std::string& text);

  // ---- The group sheet ----
  bool hasSheet() const { return groupsArrived_; }
  bool isup() const { return isup_; }
  // Opens or closes the sheet; nothing without one.
  void toggleSheet();
  // Chooses the group at `index` (from 0): its name titles the list, the
  // sheet closes and page 1 of the group is to come (the screen starts its
  // pull header, which loads it). False for no such group.
  bool chooseGroup(size_t index);
  std::optional<size_t> chosenGroup() const { return chosen_; }
  // The localised "My concerned", or the chosen group's name.
  std::string title() const;

  // ---- What is shown ----
  const std::vector<AttentionModel::Ptr>& rows() const { return paging_.rows(); }
  int pageindex() const { return paging_.pageindex(); }
  const std::string& currentGroupID() const { return currentGroupID_; }
  const std::vector<AttentionGroup>& groups() const { return groups_; }
  const std::string& searchText() const { return searchText_; }

 private:
  void replaceWith(Load load, const AttentionQuery& query);
  void tell(Ending ending) const;
  void paged(const Paging<AttentionModel::Ptr>::Ending& ending);

  Listener listener_;
  AttentionServer server_;
  std::string currentGroupID_;
  std::vector<AttentionGroup> groups_;
  bool groupsArrived_ = false;
  bool isup_ = false;
  std::optional<size_t> chosen_;
  std::string searchText_;
  // The query of the list shown (its first page's).
  AttentionQuery shown_;
  Paging<AttentionModel::Ptr> paging_;
};

}  // namespace nimbra::microblog
