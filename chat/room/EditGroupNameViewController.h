#pragma once
// The one-field page on which a room gets a new name. It sends nothing
// itself: the name goes to the room page that opened it (RoomRenameHost),
// which checks it and hands it to the chat engine. Confirming returns to
// the room's own conversation, under its new name (the room page closes
// with this page); a refused name, or one that cannot be sent now (the
// chat is offline), stays with its reason shown; back returns to the room
// page. Return only puts the keyboard away.
//
// The room page makes it once and hands it fresh values before every push,
// so an edit abandoned with back is lost.
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

// What the renaming page asks of the room page.
class RoomRenameHost {
 public:
  virtual ~RoomRenameHost() = default;
  // The new name as typed: false when it is the current name (nothing
  // sent), the reason in words when it is refused.
  virtual platform::Result<bool> changeRoomName(const std::string& typed) = 0;
  // The renaming is over: back to the room's own conversation, which shows
  // the new name (the room page closes).
  virtual void leaveAfterRename() = 0;
};

class EditGroupNameViewController final : public platform::ViewController,
                                          public NavigationBarViewDelegate,
                                          public platform::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "EditGroupNameViewController";
  std::string className() const override { return kClassName; }

  void setGroupInfoVC(std::weak_ptr<RoomRenameHost> host) { host_ = std::move(host); }
  void setChatType(const std::string& type) { chatType_ = type; }
  void setGroupName(const std::string& name) { groupName_ = name; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The confirm control.
  void rightDrawerButtonPress();
  void goGroupInfoVC();

  // NavigationBarViewDelegate
  void clickBackt() override { goGroupInfoVC(); }
  void clickSelect() override { rightDrawerButtonPress(); }
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;
  // TextFieldDelegate
  void textFieldDidBeginEditing(platform::TextField&) override { isKeyShow = true; }
  void textFieldDidEndEditing(platform::TextField&) override { isKeyShow = false; }
  bool textFieldShouldReturn(platform::TextField& field) override;

  std::shared_ptr<platform::TextField> textField;
  std::shared_ptr<NavigationBarView> navView;
  bool isKeyShow = false;
  // The reason a name was refused, as last shown.
  std::string refusal;

 private:
  void goBackRootView();
  // A tap under the title bar puts the keyboard away.
  void tappedAt(platform::Point p);
  std::weak_ptr<RoomRenameHost> host_;
  platform::Subscription tap_;
  std::string chatType_, groupName_;
};

}  // namespace nimbra::chat
