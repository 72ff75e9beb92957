#pragma once
// The naming of a new discussion group ("DiscussTeamViewController"): the
// person picker opened from the chat drawer's "Create Groups" slides it in
// over itself once people are ticked. The user names the group (or takes
// the default name), OK asks the chat server for the group with the people
// picked, and once it exists its conversation is pushed on this screen's
// own stack inside the picker's layer; back from that conversation closes
// the whole picker.
//
// A thin controller over DiscussTeamModel (the name, the members, the
// conversation opened). The screen waits for its own request with the
// engine (it is the request's waiter while it lives), whoever opened it.
// A failure shows the engine's reason and leaves the name and the
// picker's ticks as they were.
//
// Main thread only.
#include <memory>
#include <string>

#include "chat/ChatScreens.h"
#include "chat/newroom/models/NewRoomModels.h"
#include "contacts/ContactsServices.h"
#include "im/MessageData.h"
#include "im/MessageDelegate.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

class DiscussTeamViewController : public platform::ViewController,
                                  public contacts::DiscussionNaming,
                                  public DiscussionNamingScreen,
                                  public im::RoomRequestWaiter,
                                  public NavigationBarViewDelegate,
                                  public platform::TextFieldDelegate {
 public:
  using Ptr = std::shared_ptr<DiscussTeamViewController>;

  // A screen over the process's chat engine, or over `chat` (tests).
  static Ptr create(std::shared_ptr<im::MessageData> chat = nullptr);
  static void registerClass();
  explicit DiscussTeamViewController(std::shared_ptr<im::MessageData> chat);
  std::string className() const override { return contacts::classname::kDiscussTeamViewController; }

  // ---- contacts::DiscussionNaming (what the picker sets) ------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setRoomStyle(const std::string& roomStyle) override { roomStyle_ = roomStyle; }
  void setLoginIdArr(std::shared_ptr<contacts::LoginIds> loginIds) override { loginIdArr_ = std::move(loginIds); }
  void setBrowserVC(std::weak_ptr<contacts::DiscussionHost> picker) override { browserVC_ = std::move(picker); }
  void setPersonListVC(std::weak_ptr<platform::ViewController> personList) override {
    personListVC_ = std::move(personList);
  }

  // ---- the view ----------------------------------------------------------------------------
  void viewDidLoad() override;

  // ---- actions ------------------------------------------------------------------------------
  // OK: asks for the group (nothing while a request is out).
  void rightDrawerButtonPress();
  // Back before OK: the picker again, its ticks kept.
  void goPersonListVC();
  // DiscussionNamingScreen: back from the group's conversation closes the
  // picker's layer.
  void goBackPersonListVC() override;

  // ---- the group's end, from the engine ------------------------------------------------
  void roomRequestCreated(const std::string& roomJid) override { startCreatGroupChat(roomJid); }
  void roomRequestEnded(const std::string& reason) override;
  void startCreatGroupChat(const std::string& roomJid);

  // NavigationBarViewDelegate
  void clickBackt() override { goPersonListVC(); }
  void clickSelect() override;
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;
  // TextFieldDelegate
  void textFieldDidBeginEditing(platform::TextField&) override { isKeyShow_ = true; }
  void textFieldDidEndEditing(platform::TextField&) override { isKeyShow_ = false; }
  bool textFieldShouldReturn(platform::TextField& field) override;

  // ---- for tests -----------------------------------------------------------------------------
  const DiscussTeamModel& model() const { return model_; }
  const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
  const std::shared_ptr<platform::ProgressHUD>& loadinghud() const { return loadinghud_; }
  const std::shared_ptr<NavigationBarView>& navView() const { return navView_; }
  bool isKeyShow() const { return isKeyShow_; }
  std::shared_ptr<platform::ViewController> openedConversation() const { return messageVC_.lock(); }

 private:
  Ptr self();
  void closeKeyboard();
  void startRoomChat(const std::string& roomJid);

  std::shared_ptr<im::MessageData> chat_;
  std::string roomStyle_;
  std::shared_ptr<contacts::LoginIds> loginIdArr_;
  std::weak_ptr<contacts::DiscussionHost> browserVC_;
  std::weak_ptr<platform::ViewController> personListVC_;
  DiscussTeamModel model_{"", ""};
  bool isKeyShow_ = false;

  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TextField> textField_;
  std::shared_ptr<platform::ProgressHUD> loadinghud_;
  std::weak_ptr<platform::ViewController> messageVC_;
  platform::Subscription backgroundTap_;
  // This screen waits for its request while it keeps this.
  platform::Subscription creation_;
};

}  // namespace nimbra::chat
