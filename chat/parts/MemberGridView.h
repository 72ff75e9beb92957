#pragma once
// The views of a paged grid of people (MemberGrid): a rounded grey panel
// with a paging scroll view of tile pages and a page indicator under them.
// It lays out what the grid model says and reports taps by tag; what a
// tap means is its screen's.
//
// Only the pages in view and those beside them have views: an all-staff
// room's grid has thousands of pages, and a page comes into being as the
// scroll brings it near (its people asked for then) and goes once it is
// far. A new layout keeps the page the grid shows.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "chat/models/MemberGrid.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace nimbra::chat {

class MemberGridView : public platform::View, public platform::ScrollViewDelegate {
 public:
  // The look of one kind of grid.
  struct Style {
    platform::Color panel = platform::Color::rgb255(179, 179, 183);
    platform::Color names = platform::Color::white();
    const char* addImage = "grid_add.png";
    const char* deleteImage = "grid_del.png";
  };

  static std::shared_ptr<MemberGridView> make(const platform::Rect& frame, Style style);
  explicit MemberGridView(const platform::Rect& frame, Style style) : View(frame), style_(style) {}
  std::string className() const override { return "MemberGridView"; }

  // The record of a person (by its index) whose page comes into view, for
  // the person's name and avatar ("Name", "HeaderURL"); null when there is
  // none (the tile then shows no name and the placeholder). Read at once.
  using RecordOf = std::function<const platform::Value*(int record)>;
  // Lays the grid out in a panel of `panelFrame` (inside this view).
  void build(const MemberGrid& grid, RecordOf recordOf, const platform::Rect& panelFrame);
  // The same from records the grid keeps a copy of (a few recipients).
  void build(const MemberGrid& grid, const std::vector<platform::Value>& records, const platform::Rect& panelFrame);
  // Shows the badges `shown` says yes to, on the pages there are and on
  // those to come into view (kept until the next call).
  void showBadges(std::function<bool(int badgeTag)> shown);

  // A tile's button (its tag) and a person's badge (the record's index).
  std::function<void(int tag)> onTile;
  std::function<void(int record)> onBadge;

  // ---- what tests and pictures read ------------------------------------------------
  const std::shared_ptr<platform::ScrollView>& scroller() const { return scroller_; }
  const std::shared_ptr<platform::PageControl>& indicator() const { return indicator_; }
  // Of the pages that have views (the one shown and those beside it).
  std::shared_ptr<platform::Button> button(int tag) const;
  std::shared_ptr<platform::Button> badge(int tag) const;
  std::vector<std::shared_ptr<platform::Button>> badges() const;
  // The pages that have views now, in order.
  std::vector<int> builtPages() const;

  void scrollViewDidScroll(platform::ScrollView& s) override;

 private:
  // One page's views.
  struct Page {
    platform::View::Ptr view;
    std::vector<std::shared_ptr<platform::Button>> buttons, badges;
    platform::SubscriptionSet taps;
  };
  // Makes the pages from `left` to `right` (those in view) and those beside
  // them, and lets go of the others.
  void buildNear(int left, int right);
  Page makePage(int page) const;

  Style style_;
  MemberGrid grid_{GridShape{0, false, false}, 0};
  RecordOf recordOf_;
  std::function<bool(int badgeTag)> badgeShown_;
  double pageWidth_ = 0, pageHeight_ = 0;
  platform::View::Ptr panel_;
  std::shared_ptr<platform::ScrollView> scroller_;
  std::shared_ptr<platform::PageControl> indicator_;
  std::map<int, Page> pages_;
};

}  // namespace nimbra::chat
