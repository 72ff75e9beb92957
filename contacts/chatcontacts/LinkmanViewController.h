#pragma once
// The chat home's contacts tab: colleagues in A-Z sections under a search
// bar, with the A-Z index, switched by the chat home's drop-down between
// everybody, the own department, the subordinates and each user group. A
// tap opens a chat with the person, or, while the chat home's selection
// bar is up, ticks the person for it. The lists, sections, search and taps
// are ChatContactsModel's; this lays them out and talks to the chat home.
#include <memory>
#include <string>

#include "contacts/chatcontacts/models/ChatContactsModel.h"
#include "contacts/ContactsServices.h"
#include "contacts/parts/PersonListTab.h"

namespace nimbra::contacts {

class LinkmanViewController : public PersonListTab, public ChatContactsList {
 public:
  std::string className() const override { return classname::kLinkmanViewController; }

  // ChatContactsList
  std::shared_ptr<platform::ViewController> viewController() override;
  void setDelegate(std::weak_ptr<ChatHomeContacts> chatHome) override { delegate_ = std::move(chatHome); }
  void viewDidAppear(bool animated) override;
  void selectIndexRow(int index) override;
  void reloadPersonTable() override;
  void resignSearch() override { closeKeyboard(); }

  void viewDidLoad() override;

  const ChatContactsModel& model() const { return model_; }
  // The first appearance's load has ended and the list is built.
  bool isLoaded() const { return loaded_; }

  // The table and the search bar.
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
  void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
  void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;

  // The row's check button (the same toggle as a row tap while the
  // selection bar is up).
  void buttonPressed(const platform::IndexPath& path);

  // The text of the HUD on one's own entry.
  static constexpr const char* kOwnEntryText = "Can't chat with yourself";

 protected:
  PersonListSections sectionsOf(const PersonList& people) override { return sectionsByInitials(people); }
  bool avatarPlaceholder() const override { return false; }
  void closeKeyboard() override;

 private:
  void openFirst();
  void loadGroups();
  void showModel();
  void toggle(const platform::IndexPath& path);
  ChatContactsSources sources() const;
  std::string ownLoginId() const;

  std::weak_ptr<ChatHomeContacts> delegate_;
  ChatContactsModel model_;
  bool isOpenFirst_ = true;
  bool loaded_ = false;
};

// Makes the tab available by class name ("LinkmanViewController") for the
// chat home. Called once at start.
void registerChatContactsClasses();

}  // namespace nimbra::contacts
