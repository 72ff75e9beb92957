#pragma once
// The chat drawer: the right-hand panel beside the chat home, a short menu
// to create a group, send a broadcast, browse and clear the chat history
// and silence chat notifications. The screens it opens appear in the chat
// home's container and close themselves through removePopove.
//
// Clearing the history removes the three stores of the user's chats: the
// conversations ("log"), the recent chats ("Lately") and their pictures
// ("photo"); a store that is already gone counts as cleared, and the user
// hears "Delete Success" only when all three are gone, else why not.
#include <memory>
#include <string>
#include <vector>

#include "contacts/ContactsServices.h"
#include "home/services/Chat.h"
#include "im/MessageData.h"
#include "im/home/BroadcastScreen.h"
#include "im/home/ChatHomeHost.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::im {

class RightSideDrawerViewController final : public platform::ViewController,
                                            public services::ChatPanel,
                                            public contacts::ChatDrawer,
                                            public platform::TableViewDataSource,
                                            public platform::TableViewDelegate,
                                            public platform::AlertViewDelegate {
 public:
  static constexpr int kIconTag = 1000;
  static constexpr int kTitleTag = 2000;
  static constexpr int kClearAlertTag = 10000;
  static constexpr double kRowHeight = 45;
  // "receiveState" in the user defaults: "off" silences chat notifications.
  static constexpr const char* kReceiveState = "receiveState";

  explicit RightSideDrawerViewController(std::shared_ptr<MessageData> chat = nullptr);
  std::string className() const override { return services::classname::kRightSideDrawerViewController; }
  // Makes the drawer available by its class name.
  static void registerClass();

  // ---- services::ChatPanel, contacts::ChatDrawer -----------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  // The chat home: it must be a ChatHomeHost (anything else opens nothing).
  void setPersonListVC(std::shared_ptr<platform::ViewController> chatHome) override;
  void setPersonListHost(std::weak_ptr<ChatHomeHost> host) { personListVC_ = std::move(host); }
  void removePopove() override;

  // "false" removes the Broadcast row; any other value changes nothing.
  void setBroadcastManage(const std::string& value);
  // The action of the row titled `title`.
  void didselectString(const std::string& title);
  // Remove one store file each: the path as the chat manager computes it
  // (folders made, an older flat file moved there first). A file that is
  // not there counts as removed.
  platform::Result<void> removeMessageSqlitePath();
  platform::Result<void> deleteLatelySqlitePath();
  platform::Result<void> deletePhotosSqlitePath();

  void viewDidLoad() override;
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(titleArray.size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  bool canEditRow(platform::TableView&, const platform::IndexPath&) override { return false; }
  void willDisplayCell(platform::TableView&, platform::TableViewCell& cell, const platform::IndexPath&) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void willDismissWithButtonIndex(platform::AlertView& alert, int index) override;

  platform::TableView::Ptr tableView;
  std::vector<std::string> titleArray;
  std::vector<platform::Image::Ptr> iconArray;
  std::vector<std::shared_ptr<platform::ImageView>> imageArray;
  std::vector<std::shared_ptr<platform::Label>> lableArray;
  std::shared_ptr<BroadcastScreen> broadcastVC;
  // The alerts shown last (the clearing question, its outcome).
  platform::AlertView::Ptr clearAlert, resultAlert;

 private:
  void fillTitles();
  void clearHistory();
  std::shared_ptr<MessageData> chat_;
  std::weak_ptr<ChatHomeHost> personListVC_;
  platform::Subscription broadcastSetting_;
};

}  // namespace nimbra::im
