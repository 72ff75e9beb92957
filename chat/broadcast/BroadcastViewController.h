#pragma once
// The broadcast composer ("BroadcastViewController"), which the chat
// drawer makes once and shows over the chat home: a text, the recipients
// as a paged grid of avatars (the user first) with an add tile that opens
// the person picker and a delete tile that toggles the delete marks, and
// the OK mark that sends. A thin screen over BroadcastModel (recipients,
// edit mode, the send decision) and the room page's grid of people
// (MemberGrid and its views), ten recipients to a page.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "chat/broadcast/models/BroadcastModel.h"
#include "chat/parts/PickerLayer.h"
#include "chat/parts/MemberGridView.h"
#include "contacts/ContactsServices.h"
#include "im/MessageData.h"
#include "im/home/BroadcastScreen.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

class BroadcastViewController : public platform::ViewController,
                                public im::BroadcastScreen,
                                public contacts::BroadcastComposer,
                                public NavigationBarViewDelegate,
                                public platform::TextViewDelegate {
 public:
  static constexpr int kRecipientsPerPage = 10;
  static constexpr double kTextHeight = 180;

  static void registerClass();
  // A composer over the process's chat engine, or over `chat` (tests).
  static std::shared_ptr<BroadcastViewController> create(std::shared_ptr<im::MessageData> chat = nullptr);

  std::string className() const override { return kClassName; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- im::BroadcastScreen ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setRightSideVC(std::weak_ptr<contacts::ChatDrawer> drawer) override { rightSideVC_ = std::move(drawer); }
  void setLoginIdArr(const std::vector<std::string>& loginIds) override { model_.setLoginIdArr(loginIds); }

  // ---- contacts::BroadcastComposer (the picker) ----
  contacts::LoginIds& loginIdArr() override { return model_.loginIdArr(); }
  void removePopoveController(bool animated, const std::string& style) override;

  // ---- the title bar ----
  void clickBackt() override;
  void clickSelect() override { rightDrawerButtonPress(); }
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;

  // ---- the text ----
  void textViewDidBeginEditing(platform::TextView&) override { isKeyShow_ = true; }
  void textViewDidEndEditing(platform::TextView&) override { isKeyShow_ = false; }
  bool textViewShouldChangeText(platform::TextView& view, platform::TextRange range,
                                const std::string& replacement) override;

  // ---- the grid ----
  void loadMembersView();
  void buttonSelect(int tag);
  void deletePerson(int index);
  void addGroupMembers();

  // Sends the text (or says why not).
  void rightDrawerButtonPress();

  // ---- for tests ----
  BroadcastModel& model() { return model_; }
  const std::shared_ptr<platform::TextView>& myTextView() const { return myTextView_; }
  // The recipient panel: its pages, indicator, tiles and delete marks.
  const std::shared_ptr<MemberGridView>& gridView() const { return gridView_; }
  const std::shared_ptr<NavigationBarView>& navView() const { return navView_; }
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return alert_; }
  PickerLayer* pickerLayer() const { return layer_.get(); }

 protected:
  explicit BroadcastViewController(std::shared_ptr<im::MessageData> chat) : chat_(std::move(chat)) {}

 private:
  void showMarks();
  void closeKeyboard();
  void say(const std::string& message);

  std::shared_ptr<im::MessageData> chat_;
  BroadcastModel model_;
  std::weak_ptr<contacts::ChatDrawer> rightSideVC_;
  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TextView> myTextView_;
  std::shared_ptr<MemberGridView> gridView_;
  std::unique_ptr<PickerLayer> layer_;
  std::shared_ptr<platform::AlertView> alert_;
  bool isKeyShow_ = false;
};

}  // namespace nimbra::chat
