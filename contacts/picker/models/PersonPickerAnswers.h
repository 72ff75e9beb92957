#pragma once
// What the person picker does on OK and on back, by who opened it: a
// server page or the schedule form get the chosen people back through
// SelectedPersonDelegate; a chat screen sets a purpose (`selectStyle`) and
// a back reference to itself and gets the chosen login ids (a broadcast's
// recipients, a group's new members, a room, a forwarded text, a new
// discussion). No views here: the picker's screen shows the HUD, the
// confirmation and the naming screen it is asked for.
#include <memory>
#include <optional>
#include <string>

#include "contacts/ContactsServices.h"
#include "contacts/picker/models/PersonPickerModel.h"
#include "home/services/Contacts.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::contacts {

enum class PickerPurpose { Page, Broadcast, Message, AddPerson, SingleChatAddPerson, Forward };
// "broadcast", "message", "addPerson", "singleChatAddPerson", "forward";
// anything else (or none) answers a page.
PickerPurpose purposeOf(const std::optional<std::string>& selectStyle);

// The chat screen that opened the picker. Held weakly: the opener hosts
// the picker and closes it.
struct ChatOpener {
  std::weak_ptr<BroadcastComposer> broadcastVC;
  std::weak_ptr<ChatDrawer> rightSideVC;
  std::weak_ptr<GroupMembersPage> groupInfoVC, groupMembersVC;
  std::weak_ptr<SingleChatInfoPage> singleChatInfoVC;
  std::weak_ptr<ConversationScreen> messageVC;
  std::weak_ptr<platform::ViewController> personListVC;
};

// What the answers need of the picker's screen.
class PickerAnswerHost {
 public:
  virtual ~PickerAnswerHost() = default;
  // Whether the groups tab's search keyboard was up; it is put away.
  virtual bool closeGroupsKeyboard() = 0;
  // A text-only HUD for 2 s, `yOffset` below the centre.
  virtual void showHud(const std::string& text, double yOffset) = 0;
  // The discussion naming screen, slid in over the picker.
  virtual void openNamingScreen() = 0;
  // "Send it to the people chosen?" with "NO" and "YES"; the answer comes
  // back through PersonPickerAnswers::alertDismissed.
  virtual void askToForward() = 0;
};

class PersonPickerAnswers {
 public:
  static constexpr int kForwardAlertTag = 1000;
  static constexpr double kEmptyChoiceHudOffset = 200;
  static constexpr double kSelectedButtonHudOffset = 150;

  PersonPickerAnswers(PickerChoice& choice, PickerAnswerHost& host) : choice_(choice), host_(host) {}

  std::optional<std::string> selectStyle;
  std::string roomStyle;
  ChatOpener opener;
  std::weak_ptr<services::SelectedPersonDelegate> delegate;

  PickerPurpose purpose() const { return purposeOf(selectStyle); }

  // OK: every chosen person is recorded as recently picked (the groups
  // tab's "Current"), then the purpose acts.
  void ok();
  // Back: the page gets the choice with type 2; a chat screen is asked to
  // close the picker.
  void back();
  // The forward confirmation: button 1 ("YES") sends, anything else
  // leaves the picker as it is.
  void alertDismissed(int tag, int buttonIndex);

 private:
  void answerPage(int type);
  void forward();

  PickerChoice& choice_;
  PickerAnswerHost& host_;
};

// The chosen people as a page's answer takes them.
std::vector<services::PickedPerson> pickedPeople(const PersonList& people);
// The domain of a chat address "user@domain/resource" (none without "@").
std::optional<std::string> chatDomain(const std::string& address);

}  // namespace nimbra::contacts
