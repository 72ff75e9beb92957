/*
 * Carries out OK and back for the picker by branching on the purpose read from selectStyle. A page
 * is answered through the delegate with the chosen people, while the chat purposes work on login
 * ids and call the opener that matches. Forwarding takes two rounds: ok() only asks for
 * confirmation, and alertDismissed() does the sending. Openers are locked at the moment of use,
 * and one that is gone is passed over without a message.
 */
#include "contacts/picker/models/PersonPickerAnswers.h"

#include <algorithm>

#include "core/Registry.h"
#include "core/Services.h"
#include "directory/PersonLists.h"
#include "platform/base/Localization.h"

namespace nimbra::contacts {

PickerPurpose purposeOf(const std::optional<std::string>& style) {
  if (!style) return PickerPurpose::Page;
  if (*style == "broadcast") return PickerPurpose::Broadcast;
  if (*style == "message") return PickerPurpose::Message;
  if (*style == "addPerson") return PickerPurpose::AddPerson;
  if (*style == "singleChatAddPerson") return PickerPurpose::SingleChatAddPerson;
  if (*style == "forward") return PickerPurpose::Forward;
  return PickerPurpose::Page;
}

// Null entries are dropped, so the result can be shorter than the input; a missing id or name
// becomes an empty string.
std::vector<services::PickedPerson> pickedPeople(const PersonList& people) {
  std::vector<services::PickedPerson> out;
  for (const auto& person : people)
    if (person) out.push_back({person->uId().value_or(""), person->name().value_or("")});
  return out;
}

std::optional<std::string> chatDomain(const std::string& address) {
  const size_t at = address.find('@');
  if (at == std::string::npos) return std::nullopt;
  // The slash is looked for only after the "@". In "user@domain/resource" they stand at 11 and 4,
  // so 6 characters from position 5 are taken.
  const size_t slash = address.find('/', at + 1);
  std::string domain = address.substr(at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1);
  if (domain.empty()) return std::nullopt;
  return domain;
}

void PersonPickerAnswers::answerPage(int type) {
  const auto people = pickedPeople(*choice_.chosen());
  if (auto to = delegate.lock()) to->selectedPerson(people, type);
}

void PersonPickerAnswers::ok() {
  // Runs before any check, so people are recorded even when this OK ends early at the keyboard or
  // at an empty set of login ids.
  for (const auto& person : *choice_.chosen())
    if (person) PersonLists::sharedInstance()->insertPerson(person, 2);

  const auto purpose = this->purpose();
  if (purpose == PickerPurpose::Page) {
    // With the search keyboard up, this OK only puts it away and the choice stays; the next one
    // answers the page.
    if (host_.closeGroupsKeyboard()) return;
    for (const auto& person : *choice_.chosen())
      if (person) person->setIsClicked(std::string("1"));
    choice_.selection()->clearSelect();
    answerPage(0);
    return;
  }
  // A chat purpose reaches people through their login ids alone.
  const LoginIds& loginIds = *choice_.loginIds();
  // Only chat purposes are stopped here; a page can be answered with nobody chosen.
  if (loginIds.empty()) {
    host_.showHud(platform::localizedString("Please select a staff"), kEmptyChoiceHudOffset);
    return;
  }
  switch (purpose) {
    case PickerPurpose::Broadcast:
      if (auto composer = opener.broadcastVC.lock()) {
        // A reference to the composer's own list, so new ids are appended in place. Ids already
        // there are skipped: a, b plus b, c gives a, b, c.
        auto& recipients = composer->loginIdArr();
        for (const auto& id : loginIds)
          if (std::find(recipients.begin(), recipients.end(), id) == recipients.end()) recipients.push_back(id);
        composer->removePopoveController(true, "broadcast");
      }
      return;
    case PickerPurpose::Message:
      host_.openNamingScreen();
      return;
    case PickerPurpose::AddPerson: {
      auto page = opener.groupInfoVC.lock();
      // The group info page comes first; the members page is used only when that one is gone.
      if (!page) page = opener.groupMembersVC.lock();
      if (!page) return;
      page->addGroupLeaguers(loginIds);
      page->removePopoveController();
      return;
    }
    case PickerPurpose::SingleChatAddPerson:
      if (auto page = opener.singleChatInfoVC.lock()) page->creatChatRoom(loginIds, "room");
      return;
    case PickerPurpose::Forward:
      // Nothing is sent yet, and the picker stays open until the answer arrives.
      host_.askToForward();
      return;
    case PickerPurpose::Page:
      return;
  }
}

void PersonPickerAnswers::back() {
  // Chat purposes return from inside the switch and leave the choice untouched; only Page goes on
  // to the code below it.
  switch (purpose()) {
    case PickerPurpose::Broadcast:
      if (auto composer = opener.broadcastVC.lock()) composer->removePopoveController(true, "");
      return;
    case PickerPurpose::Message:
      if (auto drawer = opener.rightSideVC.lock()) drawer->removePopove();
      return;
    case PickerPurpose::AddPerson: {
      auto page = opener.groupInfoVC.lock();
      if (!page) page = opener.groupMembersVC.lock();
      if (page) page->removePopoveController();
      return;
    }
    case PickerPurpose::SingleChatAddPerson:
      if (auto page = opener.singleChatInfoVC.lock()) page->removePopoveController(true);
      return;
    case PickerPurpose::Forward:
      if (auto screen = opener.messageVC.lock()) screen->removePopoveController(true);
      return;
    case PickerPurpose::Page:
      break;
  }
  if (host_.closeGroupsKeyboard()) return;
  for (const auto& person : *choice_.chosen())
    if (person) person->setIsClicked(std::nullopt);
  // The page gets its copy of the people before the selection is cleared.
  answerPage(2);
  choice_.selection()->clearSelect();
}

void PersonPickerAnswers::alertDismissed(int tag, int buttonIndex) {
  if (tag != kForwardAlertTag || buttonIndex != 1) return;
  forward();
}

void PersonPickerAnswers::forward() {
  auto screen = opener.messageVC.lock();
  if (!screen) return;
  auto chat = services::Registry::get<services::ChatEngine>();
  const auto own = chat ? chat->ownChatAddress() : std::nullopt;
  // A domain can only come from an existing chat engine, so past the check below chat is known to
  // be set.
  const auto domain = own ? chatDomain(*own) : std::nullopt;
  // Without an own chat address there is no domain to address anybody
  // with: a send would go to "login@" and vanish. Say so instead.
  if (!domain) {
    host_.showHud(platform::localizedString("No chat connection to forward"), kEmptyChoiceHudOffset);
    return;
  }
  const std::string text = screen->pasteWord();
  const std::string body = screen->getSendMsg(text);
  // Each login id gets a send of its own, with the same text and body. The picker closes only
  // after the last one.
  for (const auto& loginId : *choice_.loginIds()) chat->forwardText(loginId + "@" + *domain, text, body);
  screen->removePopoveController(true);
}

}  // namespace nimbra::contacts
