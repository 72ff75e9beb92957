/*
 * Puts factories for two recording pages into the shared class registry, so code that asks it for
 * a page by either name gets one whose setters just store their argument. A test creates InfoPages
 * first, lets the code under test open a page, then reads the public fields of the newest entry in
 * rooms or singles. The registry is shared by the whole process, so InfoPages must outlive those
 * lookups and be gone before another test relies on the same names.
 */
#pragma once
// The information pages the drawer button opens, recording what the
// conversation set on them. Register them by class name for a test.
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "im/Conversation.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

class RecordingRoomPage : public platform::ViewController, public chat::RoomInformation {
 public:
  // Needs a shared_ptr to own the page already, as make_shared in InfoPages provides.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setConversation(std::shared_ptr<im::Conversation> c) override { held = std::move(c); }
  void setGroupName(const std::string& name) override { groupName = name; }
  void setCreator(const std::string& login) override { creator = login; }
  void setMembersArr(const std::vector<std::string>& ids) override { members = ids; }
  void setMessageVC(std::weak_ptr<chat::ConversationPageHost> c) override { conversation = std::move(c); }
  void setPersonListVC(std::weak_ptr<platform::ViewController> h) override { chatHome = std::move(h); }
  std::shared_ptr<im::Conversation> held;
  std::string groupName, creator;
  std::vector<std::string> members;
  // Weak, so recording the screen doesn't keep it alive; lock it to compare. held above is a
  // strong reference.
  std::weak_ptr<chat::ConversationPageHost> conversation;
  std::weak_ptr<platform::ViewController> chatHome;
};

class RecordingSinglePage : public platform::ViewController, public chat::SingleChatInformation {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setConversation(std::shared_ptr<im::Conversation> c) override { held = std::move(c); }
  void setPersonListVC(std::weak_ptr<platform::ViewController> h) override { chatHome = std::move(h); }
  void setMessageVC(std::weak_ptr<chat::ConversationPageHost> c) override { conversation = std::move(c); }
  // Loads nothing; the count lets a test check how often it was asked.
  void getChatwitherInfo() override { ++loads; }
  std::shared_ptr<im::Conversation> held;
  int loads = 0;
  std::weak_ptr<chat::ConversationPageHost> conversation;
  std::weak_ptr<platform::ViewController> chatHome;
};

// Registers both pages for the life of the object; the pages made are kept.
struct InfoPages {
  // Both factories capture this, so the object must stay at one address while registered: don't
  // copy or move it.
  InfoPages() {
    auto& classes = platform::ClassRegistry::shared();
    classes.registerFactory<chat::RoomInformation>(chat::classname::kGroupInfoViewController, [this] {
      rooms.push_back(std::make_shared<RecordingRoomPage>());
      return std::static_pointer_cast<chat::RoomInformation>(rooms.back());
    });
    classes.registerFactory<chat::SingleChatInformation>(chat::classname::kSingleChatInfoViewController, [this] {
      singles.push_back(std::make_shared<RecordingSinglePage>());
      return std::static_pointer_cast<chat::SingleChatInformation>(singles.back());
    });
  }
  ~InfoPages() {
    platform::ClassRegistry::shared().unregister(chat::classname::kGroupInfoViewController);
    platform::ClassRegistry::shared().unregister(chat::classname::kSingleChatInfoViewController);
  }
  std::vector<std::shared_ptr<RecordingRoomPage>> rooms;
  std::vector<std::shared_ptr<RecordingSinglePage>> singles;
};

}  // namespace nimbra::test
