#pragma once
// The chat home's two tables and its search bar: the recent chats (one row
// per stored conversation, the search bar as the table's header) and the
// user's rooms (all, groups or discussions as the home's room choice
// says). A thin layer of cells and callbacks over RecentChats; the chat
// home makes it and holds it, and it holds the home weakly.
#include <memory>
#include <string>

#include "im/home/ChatHomeHost.h"
#include "im/home/RecentChats.h"
#include "platform/base/Subscription.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace nimbra::im {

class ChatHomeTables final : public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public platform::SearchBarDelegate,
                             public std::enable_shared_from_this<ChatHomeTables> {
 public:
  using Ptr = std::shared_ptr<ChatHomeTables>;
  // Cell views, found again by tag when a cell is reused.
  static constexpr int kAvatarTag = 100;
  static constexpr int kNameTag = 200;
  static constexpr int kMessageTag = 300;
  static constexpr int kTimeTag = 600;
  static constexpr int kSeparatorTag = 2000;
  static constexpr const char* kCellIdentifier = "RosterCell";
  static constexpr const char* kBroadcastImage = "recente_borastcast.png";

  ChatHomeTables(platform::TableView::Ptr latelyTable, platform::TableView::Ptr groupTable,
                 std::shared_ptr<platform::SearchBar> searchBar, std::weak_ptr<ChatHomeHost> host,
                 std::shared_ptr<MessageData> chat);
  // Makes the tables' data source and delegate and the search bar's
  // delegate, for the shared chat manager unless another is given.
  static Ptr attach(platform::TableView::Ptr latelyTable, platform::TableView::Ptr groupTable,
                    std::shared_ptr<platform::SearchBar> searchBar, std::weak_ptr<ChatHomeHost> host,
                    std::shared_ptr<MessageData> chat = nullptr);

  // The two tables of a content area `width` × `height` (clear, without
  // separators; the room table hidden) and the search bar, 40 high, at the
  // head of the recent one.
  struct Views {
    platform::TableView::Ptr latelyTable, groupTable;
    std::shared_ptr<platform::SearchBar> searchBar;
  };
  static Views makeViews(double width, double height);

  RecentChats& model() { return model_; }
  // The conversation screen opened last (null before the first).
  std::shared_ptr<platform::ViewController> messageVC() const { return messageVC_; }

  // The chat manager put the full recent list back (a message came, a
  // conversation was read): with a search text in the bar the list is
  // searched again, so the rows shown are always what the bar says. At
  // most once a frame (kSearchAgainAfter on the platform's clock): a burst
  // of texts is searched again when its frame is over, once, with the
  // table reloaded then; without a search text the table reloads at once.
  void recentReloaded();
  static constexpr double kSearchAgainAfter = 1.0 / 60;

  // The tap recogniser's action on the recent table: the search keyboard
  // goes away.
  void theTableHandTap();

  // ---- table data source and delegate ----------------------------------------
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  // Rows are not deleted one by one: the drawer clears the whole history.
  bool canEditRow(platform::TableView&, const platform::IndexPath&) override { return false; }
  platform::TableViewCellEditingStyle editingStyleForRow(platform::TableView&, const platform::IndexPath&) override {
    return platform::TableViewCellEditingStyle::None;
  }
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return RecentChats::kRowHeight; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;

  // ---- search bar ----------------------------------------------------------------
  void searchBarTextDidBeginEditing(platform::SearchBar&) override;
  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar&) override;
  void searchBarTextDidEndEditing(platform::SearchBar&) override;

 private:
  platform::TableViewCell::Ptr dequeueCell(platform::TableView& t);
  void fillRecent(platform::TableViewCell& cell, const LatelyRow& row);
  void fillRoom(platform::TableViewCell& cell, const RoomRecord& room);
  void open(const ChatTarget& target);
  void closeKeyboard();
  void reloadRecent();
  void searchAgain();

  std::weak_ptr<platform::TableView> latelyTable_, groupTable_;
  std::weak_ptr<platform::SearchBar> searchBar_;
  std::weak_ptr<ChatHomeHost> host_;
  RecentChats model_;
  std::shared_ptr<platform::ViewController> messageVC_;
  // When the list was last searched again, and whether another search is
  // due at the end of the frame.
  double searchedAgainAt_ = -1;
  bool searchAgainDue_ = false;
};

}  // namespace nimbra::im
