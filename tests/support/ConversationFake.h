#pragma once
// The chat screens' one-to-one conversation as the person cards open it:
// what it was given, for the test to read. Register it by class name with
// madeInto() (tests/support/Fakes.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/ChatConversation.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

class RecordingChatConversation : public platform::ViewController, public contacts::ChatConversation {
 public:
  std::string className() const override { return kClassName; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setToJID(const std::string& jid) override { toJID = jid; }
  void setCurrentlyUser(const std::string& loginId) override { currentlyUser = loginId; }
  void setIsRegister(bool on) override { isRegister = on; }
  void setChatType(const std::string& type) override { chatType = type; }
  void setGroupName(const std::string& name) override { groupName = name; }
  void setCreator(const std::string& loginId) override { creator = loginId; }
  void setMembersArr(const std::vector<std::string>& ids) override { members = ids; }
  void setAllUnreadCount(int count) override { allUnreadCount = count; }
  void setPersonListVC(std::weak_ptr<platform::ViewController> home) override { personListVC = std::move(home); }

  std::string toJID, currentlyUser, chatType;
  std::optional<bool> isRegister;
  // Rooms only: unset while the opener did not set them.
  std::optional<std::string> groupName, creator;
  std::optional<std::vector<std::string>> members;
  std::optional<int> allUnreadCount;
  std::weak_ptr<platform::ViewController> personListVC;
};

}  // namespace nimbra::test
