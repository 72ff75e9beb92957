#pragma once
// What the person picker asks of the chat screens that open it for their
// own purposes (a broadcast's recipients, members for a group or a room,
// a forwarded text, a new discussion). The chat screens implement these;
// the picker holds the one that opened it and calls it on OK and on back.
//
// Every chat screen closes the picker itself (its removePopoveController)
// and clears the shared person selection when it does.
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
class ViewController;
}  // namespace platform

namespace nimbra {
class QuelorPersonMode;
}  // namespace nimbra

namespace nimbra::contacts {

using LoginIds = std::vector<std::string>;

// The broadcast composer: its recipients' login ids, which the picker
// appends to.
class BroadcastComposer {
 public:
  virtual ~BroadcastComposer() = default;
  virtual LoginIds& loginIdArr() = 0;
  // Slides the picker out; with the style "broadcast" it also redraws its
  // recipients.
  virtual void removePopoveController(bool animated, const std::string& style) = 0;
};

// The group information page and the group members page.
class GroupMembersPage {
 public:
  virtual ~GroupMembersPage() = default;
  // Adds those of the ids that are not members yet.
  virtual void addGroupLeaguers(const LoginIds& loginIds) = 0;
  virtual void removePopoveController() = 0;
};

// The one-to-one chat information page.
class SingleChatInfoPage {
 public:
  virtual ~SingleChatInfoPage() = default;
  // Makes (or reuses) a room of the partner and these people and opens it.
  virtual void creatChatRoom(const LoginIds& loginIds, const std::string& roomStyle) = 0;
  virtual void removePopoveController(bool animated) = 0;
};

// The conversation screen, forwarding a text.
class ConversationScreen {
 public:
  virtual ~ConversationScreen() = default;
  // The text the user chose to forward.
  virtual std::string pasteWord() const = 0;
  // The text's body form (emoticon names as their wire codes).
  virtual std::string getSendMsg(const std::string& text) const = 0;
  virtual void removePopoveController(bool animated) = 0;
};

// The chat drawer: closes the picker through the chat home.
class ChatDrawer {
 public:
  virtual ~ChatDrawer() = default;
  virtual void removePopove() = 0;
};

// What the discussion naming screen calls back on the picker hosting it.
class DiscussionHost {
 public:
  virtual ~DiscussionHost() = default;
  // Slides the naming screen out; the picker's choice and ticks stay.
  virtual void removePopoveController() = 0;
  // Closes the whole picker through the chat drawer.
  virtual void goBackPersonListVC() = 0;
};

// The screen that names a new discussion and creates it, made by class
// name (kDiscussTeamViewController) and hosted in the picker.
class DiscussionNaming {
 public:
  virtual ~DiscussionNaming() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // "room" or "group".
  virtual void setRoomStyle(const std::string& roomStyle) = 0;
  // The picker's own list of chosen login ids.
  virtual void setLoginIdArr(std::shared_ptr<LoginIds> loginIds) = 0;
  virtual void setBrowserVC(std::weak_ptr<DiscussionHost> picker) = 0;
  // The chat home.
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> personList) = 0;
};

// The chat home as host of its contacts tab: the tab hands it the names of
// its drop-down, reads and sets its keyboard flag, and sends it the people
// ticked and the person to chat with.
class ChatHomeContacts {
 public:
  virtual ~ChatHomeContacts() = default;
  // Builds the chat home's drop-down from `names`, in order; the chosen
  // row comes back through ChatContactsList::selectIndexRow().
  virtual void layoutPopoerView(const std::vector<std::string>& names) = 0;
  virtual bool showKeyboard() const = 0;
  virtual void setShowKeyboard(bool editing) = 0;
  // True while the selection bar is up: taps then tick people.
  virtual bool selectViewShow() const = 0;
  virtual void showSelectView() = 0;
  // Toggles `person` in the selection bar (`cell`: the row it was ticked in).
  virtual void addSelectedPerson(const std::shared_ptr<QuelorPersonMode>& person,
                                 const std::shared_ptr<platform::View>& cell) = 0;
  // Opens a one-to-one chat with `loginId`, unless the selection bar is up.
  virtual void chatWithPerosn(const std::string& loginId) = 0;
};

// The chat home's contacts tab ("LinkmanViewController"), made by class
// name. The chat home makes it once, sets itself as its delegate, places
// its view over its content area and calls viewDidAppear() itself.
class ChatContactsList {
 public:
  virtual ~ChatContactsList() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<ChatHomeContacts> chatHome) = 0;
  // The first call loads the lists (off the main thread) and builds them.
  virtual void viewDidAppear(bool animated) = 0;
  // The drop-down entry chosen: 0 everyone, 1 the own department, 2 the
  // subordinates, then the directory's groups in order.
  virtual void selectIndexRow(int index) = 0;
  // The selection changed: the rows redraw their ticks.
  virtual void reloadPersonTable() = 0;
  // The chat home closes the keyboard: the search field gives it up.
  virtual void resignSearch() = 0;
};

// The opener of the forward picker: it gets the login ids ticked there, in
// ticking order, when the user confirms.
class ForwardTargets {
 public:
  virtual ~ForwardTargets() = default;
  virtual void forwardToLoginIds(const LoginIds& loginIds) = 0;
};

namespace classname {
inline constexpr const char* kDiscussTeamViewController = "DiscussTeamViewController";
inline constexpr const char* kSelectForwardViewController = "SelectForwardViewController";
// The group choice the forward picker opens; made by name, absent until
// the chat screens register it.
inline constexpr const char* kSelectGroupTeamViewController = "SelectGroupTeamViewController";
inline constexpr const char* kLinkmanViewController = "LinkmanViewController";  // ChatContactsList
}  // namespace classname

}  // namespace nimbra::contacts
