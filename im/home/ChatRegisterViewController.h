#pragma once
// The chat history: the stored conversations in four tabs by kind (single
// chats, groups, discussions, broadcasts), each reopened read-only. The
// chat drawer shows it in a navigation controller of its own in the chat
// home's container; its back control closes it through the drawer. A thin
// screen over ChatHistory.
#include <memory>
#include <vector>

#include "contacts/ContactsServices.h"
#include "im/home/ChatHistory.h"
#include "im/home/ItemBarLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::im {

class ChatRegisterViewController final : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public itemBarlableDelegate,
                                         public NavigationBarViewDelegate {
 public:
  static constexpr double kRowHeight = 62.5;
  static constexpr int kAvatarTag = 100;
  static constexpr int kNameTag = 200;
  static constexpr int kMessageTag = 300;
  static constexpr int kLeftLineTag = 100;   // in the tab strip
  static constexpr int kRightLineTag = 200;  // in the tab strip

  explicit ChatRegisterViewController(std::shared_ptr<MessageData> chat = nullptr);
  std::string className() const override { return "ChatRegisterViewController"; }

  // The drawer that made the list; the back control closes through it.
  void setRightSideVC(std::weak_ptr<contacts::ChatDrawer> drawer) { rightSideVC_ = std::move(drawer); }

  void viewDidLoad() override;
  // The path of the recent-chat store, as the chat manager computes it.
  std::string latelySqlitePath();
  // Fills the list with the conversations of `kind` and reloads the table.
  void loadChatRegisterList(int kind);
  void resetItemLabel(int index);
  void removePopoveController();

  // ---- tabs, title bar, table ------------------------------------------------
  void itemBarlable(const std::shared_ptr<im::itemBarlable>& label, int tag) override;
  void clickBackt() override { removePopoveController(); }
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(listArr.size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  bool canEditRow(platform::TableView&, const platform::IndexPath&) override { return false; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  std::shared_ptr<NavigationBarView> navView;
  platform::View::Ptr headView;
  std::vector<std::shared_ptr<im::itemBarlable>> itemArray;
  std::shared_ptr<platform::ImageView> activeView;
  platform::TableView::Ptr myTableView;
  std::vector<LatelyRow> listArr;
  int theSelect = 0;
  std::shared_ptr<platform::ViewController> messageVC;

 private:
  std::shared_ptr<MessageData> chat_;
  std::weak_ptr<contacts::ChatDrawer> rightSideVC_;
};

}  // namespace nimbra::im
