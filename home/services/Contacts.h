#pragma once
// What the home and the module content need of contacts and person
// pickers: the person cards, the pickers and the person
// actions, implemented by the contacts subsystem and created by class name.
#include <memory>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra {
// The directory's person record (directory/QuelorPersonMode.h).
class QuelorPersonMode;
using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;
}  // namespace nimbra

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Contacts and person pickers
// ---------------------------------------------------------------------------
// The stand-alone person card ("UserViewController"), implemented by the
// contacts subsystem and created by class name. The module list pushes it
// onto the main screen's navigation controller for address-book rows on
// servers newer than 4.5.
class PersonCard {
 public:
  virtual ~PersonCard() = default;

  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The person's address: "detail" is the person's id; "group", "module",
  // "scope", "type", "subject" and "data" as the opener has them.
  virtual void setDictionary(const platform::Value& dictionary) = 0;
  // Asks the server for the person ("getuser") and fills the card.
  virtual void getUserInfomation() = 0;
};

namespace classname {
inline constexpr const char* kUserViewController = "UserViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Person picker and server browse list
// ---------------------------------------------------------------------------

// A person chosen in the person picker.
struct PickedPerson {
  std::string uId;
  std::string name;
};

// Implemented by the screens that open a picker (the item page, the workflow
// form); the contacts' pickers call it when the user confirms. `type` tells
// how the choice was confirmed (0 or 2).
class SelectedPersonDelegate {
 public:
  virtual ~SelectedPersonDelegate() = default;
  // From the person picker.
  virtual void selectedPerson(const std::vector<PickedPerson>& persons, int type) {}
  // From the browse list: rows with "id" and "show1".
  virtual void selectedCommon(const platform::Value& rows, int type) {}
};

// The person picker (contacts' BrowserView). The opener adds the picker's
// view to its own and makes it a child controller. The link's fields at ":"
// say how it picks: 3 "0" single selection with field 4 the preset id,
// otherwise field 4 the preset ids separated by ",".
class PersonPicker {
 public:
  virtual ~PersonPicker() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

// The server browse-and-select list (contacts' QuelorCommonCtrl), presented
// by its opener; it reads its request and options from the link's fields at
// "@@TYLLKFGF@@".
class BrowseList {
 public:
  virtual ~BrowseList() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

namespace classname {
inline constexpr const char* kBrowserView = "BrowserView";            // PersonPicker
inline constexpr const char* kQuelorCommonCtrl = "QuelorCommonCtrl";  // BrowseList
}  // namespace classname

// ---------------------------------------------------------------------------
// Contacts and person pickers
// ---------------------------------------------------------------------------

// The person actions of the contacts subsystem: call, SMS, chat, mail or a
// schedule entry with a colleague. Created by class name (kCallORMessage),
// one per people row.
class CallORMessage {
 public:
  static constexpr const char* kClassName = "CallORMessage";
  // What doSomethingWithString does with its text.
  enum Type { kCall = 1, kSMS = 2, kChat = 3, kMail = 4, kSchedule = 5 };

  virtual ~CallORMessage() = default;
  // The person the next action is for.
  virtual void setPersonMode(QuelorPersonModePtr person) = 0;
  // The screen whose navigation controller a chat is pushed on.
  virtual void setCurrentViewController(std::weak_ptr<platform::ViewController> controller) = 0;
  // Runs action `type` (1 to 5) with `text` (a number, login id, address or
  // name); the object answers an empty text itself.
  virtual void doSomethingWithString(const std::string& text, int type) = 0;
};

// ---------------------------------------------------------------------------
// Contacts: the person card inside the main screen
// ---------------------------------------------------------------------------
// The person card page ("UserView"), implemented by the contacts subsystem
// and created by class name. The main screen's router shows it for an
// address-book item (module "6", an item id of 1 or more); the stand-alone
// card is PersonCard above.
class PersonCardPage {
 public:
  virtual ~PersonCardPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The card's module, scope and, as the detail, the person's user id
  // (an unset part is set empty; the other parts are not used).
  virtual void setAddress(const ModuleAddress& address) = 0;
  // The person's dictionary, or null: the card then asks the server for the
  // person ("getuser" with the user id) before it builds itself.
  virtual void setUserData(const platform::Value& person) = 0;
  virtual void showView() = 0;
};

namespace classname {
inline constexpr const char* kUserView = "UserView";
// The work centre's address book and the colleague card it opens: plain
// view controllers (the card's person is set by its opener in contacts).
inline constexpr const char* kAddressbookViewController = "AddressbookViewController";
}  // namespace classname

}  // namespace nimbra::services
