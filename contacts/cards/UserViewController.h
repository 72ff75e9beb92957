#pragma once
// The full-screen "Personnel information" card the module list pushes for
// an address-book row: a round photo with the name, eleven rows (phones
// and mail, supervisor, duty, department, sub-company, work mode, office),
// "Export to mobile" and, when the server offers chat and the person is
// someone else, a button that opens a one-to-one chat, starting the chat
// session first when it is not online. Pushed on the client's own stack,
// it starts at the window's top: its title bar stands under a status strip
// of its own, as every screen's, and so does the chat it opens.
#include <cstdint>
#include <memory>
#include <string>

#include "contacts/ChatConversation.h"
#include "contacts/cards/models/PersonCardModel.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::contacts {

class UserViewController : public platform::ViewController,
                           public services::PersonCard,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public NavigationBarViewDelegate {
 public:
  std::string className() const override { return "UserViewController"; }

  // services::PersonCard
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& dictionary) override;
  void getUserInfomation() override;

  void setStyle(const std::string& style) { style_ = style; }
  const platform::Value& dictionary() const { return dictionary_; }
  // The person the latest fetch brought; no values from the view's load
  // until then.
  const Person& dataDictionary() const { return dataDictionary_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // NavigationBarViewDelegate
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

  // Table
  int numberOfRows(platform::TableView&, int) override { return 11; }
  double heightForRow(platform::TableView&, const platform::IndexPath& path) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  // Actions
  void exportPersonInfo();
  void prepareChat();
  void startWeixinChat();

  // What the card shows: the strip (null before systems from 7 on) and
  // the title bar under it.
  platform::View::Ptr statusStrip;
  std::shared_ptr<NavigationBarView> navView;
  std::shared_ptr<platform::ImageView> manView;
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::Button> exportBtn, chatBtn;
  std::shared_ptr<platform::TableView> myTableVew;
  std::shared_ptr<platform::ProgressHUD> loadinghud;
  std::shared_ptr<ChatConversation> messageVC;

 private:
  void fetched(const PersonCardModel::Outcome& outcome);
  void changeManView();
  void openLink(ContactLink link);
  void chatFailed(const std::string& words);
  void startChat();
  std::shared_ptr<UserViewController> self();

  platform::Value dictionary_ = platform::Value::object();
  Person dataDictionary_;
  std::string style_;
  // Whom the card is for ("detail") and its person request.
  PersonCardModel person_;
  // A chat start waits for the session, at most the request time-out; a
  // notification that comes after the wait ended opens nothing.
  uint64_t chatTimeout_ = 0;
  bool waitingForChat_ = false;
  platform::SubscriptionSet actions_;
  platform::Subscription chatObserver_, chatFailureObserver_;
};

}  // namespace nimbra::contacts
