#pragma once
// The views of a paged grid of people (MemberGrid): a rounded grey panel
// with a paging scroll view of tile pages and a page indicator under them.
// It lays out what the grid model says and reports taps by tag; what a
// tap means is its screen's.
//
// Main thread only.
#include <functional>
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

  // Lays the grid out in a panel of `panelFrame` (inside this view): the
  // records give the people's names and avatars ("Name", "HeaderURL").
  void build(const MemberGrid& grid, const std::vector<platform::Value>& records, const platform::Rect& panelFrame);
  // Shows the badges `shown` says yes to.
  void showBadges(const std::function<bool(int badgeTag)>& shown);

  // A tile's button (its tag) and a person's badge (the record's index).
  std::function<void(int tag)> onTile;
  std::function<void(int record)> onBadge;

  // ---- what tests and pictures read ------------------------------------------------
  const std::shared_ptr<platform::ScrollView>& scroller() const { return scroller_; }
  const std::shared_ptr<platform::PageControl>& indicator() const { return indicator_; }
  std::shared_ptr<platform::Button> button(int tag) const;
  std::shared_ptr<platform::Button> badge(int tag) const;
  const std::vector<std::shared_ptr<platform::Button>>& badges() const { return badges_; }

  void scrollViewDidScroll(platform::ScrollView& s) override;

 private:
  Style style_;
  platform::View::Ptr panel_;
  std::shared_ptr<platform::ScrollView> scroller_;
  std::shared_ptr<platform::PageControl> indicator_;
  std::vector<std::shared_ptr<platform::Button>> buttons_, badges_;
  platform::SubscriptionSet taps_;
};

}  // namespace nimbra::chat
