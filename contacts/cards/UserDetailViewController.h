#pragma once
// The full-screen card of one colleague, opened from the address book and
// from the people rows elsewhere: avatar, name and job title over a
// background picture, call and SMS buttons, an action strip (schedule
// entry, chat, mail), shortcut tiles with the colleague's counts of
// processes, schedule entries, meetings, mail and micro-blog entries and
// of the people they follow, eight detail rows and the export to the
// device's contacts. The decisions are colleague:: (ColleagueCardModel.h);
// this lays the views out and forwards taps.
//
// The opener sets `person` before the view loads. The colleague's counts
// are the card's colleague::Counts, asked when the view loads; when the
// card leaves, the counts still out are ended, so a late count writes
// nothing.
#include <memory>
#include <string>
#include <vector>

#include "contacts/cards/CallORMessage.h"
#include "contacts/cards/models/ColleagueCardModel.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class UserDetailViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "UserDetailViewController";
  std::string className() const override { return kClassName; }

  void setPerson(QuelorPersonModePtr p) { person = std::move(p); }
  void setIsFromMyHeader(bool value) { isFromMyHeader = value; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The colleague's counts of the tiles.
  colleague::Counts& counts() { return counts_; }

  void btnClick(int tag);
  void exportPersonInfo();

  // Table: one section of eight rows.
  int numberOfRows(platform::TableView&, int) override { return colleague::kDetailRows; }
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return rowHeight(); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  bool shouldHighlightRow(platform::TableView&, const platform::IndexPath& path) override { return path.row <= 2; }
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  // The card's control of `tag` (null when the card has none).
  platform::View::Ptr controlWithTag(int tag) const;
  // The count label of a tile ("His Concerned": its second label).
  std::shared_ptr<platform::Label> countLabel(int tileTag) const;
  // The value text row `row` shows.
  std::string rowValueText(int row) const;

  QuelorPersonModePtr person;
  bool isFromMyHeader = false;

  std::shared_ptr<CallORMessage> callSomething;
  platform::View::Ptr containerView, headerView, actionStrip, shortcutView, detailView;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Button> exportButton;
  std::shared_ptr<platform::ImageView> avatarView;
  std::shared_ptr<platform::Label> nameLabel, titleLabel, concernedLabel;
  std::vector<colleague::Tile> tiles;

 private:
  std::shared_ptr<UserDetailViewController> self();
  double rowHeight() const;
  void buildHeader();
  void buildActionStrip();
  void buildShortcuts();
  void buildDetails();
  std::shared_ptr<platform::Button> createButton(const platform::Rect& frame, const std::string& image,
                                                 const std::optional<std::string>& title, int tag, int type);
  void askFollowedCount(const std::string& userId);

  void showCount(int tileTag, const std::string& text);

  // The card lives with its counts: their callback never outlives it. A
  // count that did not come leaves its tile empty.
  colleague::Counts counts_{[this](int tileTag, const platform::Result<std::string>& text) {
    if (text) showCount(tileTag, *text);
  }};
  std::vector<platform::View::Ptr> controls_;
  platform::SubscriptionSet actions_;
  bool onScreen_ = false;
};

}  // namespace nimbra::contacts
