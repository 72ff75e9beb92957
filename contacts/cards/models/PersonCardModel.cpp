/*
 * Decides what a person card shows and what its actions do, leaving views and the opening of links
 * to the caller. PersonCardModel keeps its data in a shared State that the fetch callback holds
 * weakly; a serial and the id asked about decide whether a reply still counts. The link builders
 * serve both contactLink and decideAction, which also joins the chat address helpers into one
 * outcome. Apart from the model, the functions keep no state between calls.
 */
#include "contacts/cards/models/PersonCardModel.h"

#include <utility>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::contacts {

CardPhoto photoOf(const Person& person, const std::string& module, const std::string& scope) {
  CardPhoto photo;
  const std::string& reference = person.photoReference();
  if (reference.rfind("http", 0) == 0) {
    photo.kind = CardPhoto::Kind::Web;
    photo.web = reference;
  } else if (!reference.empty()) {
    photo.kind = CardPhoto::Kind::Server;
    photo.server = Session::current().getHeadUrlWithString(reference);
    photo.server->add("module", module).add("scope", scope);
  } else if (person.sex != Person::Sex::Unknown) {
    photo.kind = CardPhoto::Kind::Bundle;
    photo.bundle = person.sex == Person::Sex::Man ? kManPicture : kWomanPicture;
  }
  return photo;
}

CardMetrics metricsFor(const std::string& clientLanguage) {
  if (clientLanguage == "zh-Hans" || clientLanguage == "zh-Hant") return {50, 14, 60};
  return {75, 12, 90};
}

// ---- contact links ----------------------------------------------------------------

std::string dialCharacters(std::string_view value) {
  // The full-width separators are three UTF-8 bytes each, so the scan compares substrings at a
  // byte offset rather than single characters.
  static const std::string_view kSeparators[] = {",", ";", "/", "\xEF\xBC\x8C" /* ， */,
                                                 "\xEF\xBC\x9B" /* ； */, "\xE3\x80\x81" /* 、 */};
  // The first number is the first piece between separators that has a dial
  // character in it.
  std::string number;
  for (size_t i = 0; i < value.size();) {
    size_t separator = 0;
    for (std::string_view s : kSeparators)
      if (value.substr(i, s.size()) == s) separator = s.size();
    if (separator) {
      // A separator ends the scan only once a dial character was found, so "n/a; 555" passes two
      // separators and gives "555".
      if (!number.empty()) break;
      i += separator;
      continue;
    }
    const char c = value[i++];
    // Other bytes, such as spaces, hyphens and letters, are dropped without ending the number.
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') number += c;
  }
  return number;
}

std::optional<std::string> dialLink(const char* scheme, std::string_view value) {
  std::string number = dialCharacters(value);
  if (number.empty()) return std::nullopt;
  return std::string(scheme) + "://" + number;
}

std::optional<std::string> mailLink(std::string_view value) {
  const std::string address = platform::trimBlanks(value);
  if (address.empty()) return std::nullopt;
  return "mailto://" + platform::url::escapeComponent(address);
}

std::optional<std::string> contactLink(ContactLink link, const Person& person) {
  switch (link) {
    case ContactLink::DialOffice: return dialLink("tel", person.officePhone);
    case ContactLink::DialMobile: return dialLink("tel", person.mobile);
    case ContactLink::Sms: return dialLink("sms", person.mobile);
    case ContactLink::Mail: return mailLink(person.email);
  }
  return std::nullopt;
}

// ---- the person a card shows ----------------------------------------------------

struct PersonCardModel::State {
  PersonServer server;
  std::string userId;
  std::optional<Person> person;
  // The fetch out (0: none), and whom it asked about.
  uint64_t call = 0;
  uint64_t serial = 0;
  // Whom the fetch asked about, kept apart from userId, which may change while the request is out.
  std::string asked;

  void cancel() {
    // Counted off first: the cancelled call still ends, but unheard.
    ++serial;
    // The call id is zeroed before the server is told, so a callback run inside cancel already
    // finds fetching() false. With no fetch out, the server is handed 0.
    PersonServer::cancel(std::exchange(call, 0));
  }
};

PersonCardModel::PersonCardModel() : state_(std::make_shared<State>()) {}

// A fetch still out when the card goes is heard by nobody: its state went.
PersonCardModel::~PersonCardModel() = default;

// Does not cancel: a fetch out for another id goes on, and its reply is dropped when it arrives.
// Until then fetching() stays true.
void PersonCardModel::setUserId(const std::string& userId) { state_->userId = userId; }

const std::string& PersonCardModel::userId() const { return state_->userId; }

void PersonCardModel::setPerson(const Person& person) {
  state_->cancel();
  state_->person = person;
}

void PersonCardModel::clearPerson() { state_->person.reset(); }

const std::optional<Person>& PersonCardModel::person() const { return state_->person; }

bool PersonCardModel::fetching() const { return state_->call != 0; }

void PersonCardModel::cancel() { state_->cancel(); }

// The serial is advanced by the cancel and again here, so from 3 the new fetch gets 5 and an older
// callback holding 3 no longer matches. The callback locks the State while it runs, so the data
// stays alive even if the listener destroys the model.
void PersonCardModel::fetch(Listener listener) {
  state_->cancel();
  const uint64_t serial = ++state_->serial;
  state_->asked = state_->userId;
  std::weak_ptr<State> weak = state_;
  auto ended = std::make_shared<bool>(false);
  const uint64_t call = state_->server.getUser(
      state_->asked, [weak, serial, ended, listener = std::move(listener)](platform::Result<Person> person) {
        *ended = true;
        auto state = weak.lock();
        // Only the fetch asked last counts.
        if (!state || state->serial != serial) return;
        // Cleared before the id check, so a reply dropped for the wrong person still ends the
        // fetching state.
        state->call = 0;
        // The card shows someone else by now.
        if (state->asked != state->userId) return;
        Outcome outcome;
        if (person) {
          state->person = std::move(person.value());
          outcome.kind = Outcome::Kind::Fill;
        } else if (person.error().is(platform::Error::Code::Cancelled)) {
          outcome.kind = Outcome::Kind::Silent;
        } else {
          // A failure the server road could not mend (an expired session
          // was renewed there already) is no person: the user reads why.
          outcome.kind = Outcome::Kind::Failure;
          outcome.words = person.error().message();
        }
        // Called last, with the person stored and the call cleared, so the listener may read
        // person() or start another fetch.
        if (listener) listener(outcome);
      });
  // A call that ended at once has been heard already.
  if (!*ended) state_->call = call;
}

// ---- chat addresses -----------------------------------------------------------------

std::optional<ChatAddress> parseChatAddress(const std::string& jid) {
  const size_t at = jid.find('@');
  if (at == std::string::npos) return std::nullopt;
  const size_t slash = jid.find('/', at);
  if (slash == std::string::npos) return std::nullopt;
  ChatAddress a{jid.substr(0, at), jid.substr(at + 1, slash - at - 1), jid.substr(slash + 1)};
  if (a.user.empty() || a.domain.empty() || a.resource.empty()) return std::nullopt;
  return a;
}

std::string peerAddress(const std::string& loginId, const ChatAddress& own) {
  return loginId + "@" + own.domain + "/" + own.resource;
}

// Matches the exact lower-case text anywhere in the setting: "x|true" offers chat, "x|false" does
// not.
bool chatOffered(const std::string& orginOrlithServer) {
  return orginOrlithServer.find("|true") != std::string::npos;
}

// ---- person actions -------------------------------------------------------------------

ActionOutcome decideAction(int type, const std::string& text, const ActionState& state) {
  ActionOutcome out;
  const std::string value = platform::trimBlanks(text);
  auto message = [&out](const char* key) {
    out.kind = ActionOutcome::Kind::Message;
    out.text = key;
    return out;
  };
  if (value.empty()) return message(kNoSetting);
  switch (type) {
    case 1:
    case 2: {
      auto link = dialLink(type == 1 ? "tel" : "sms", value);
      // Text can be non-blank and still hold no dial character, as "n/a" does.
      if (!link) return message(kNoSetting);
      // A call is confirmed first; an SMS link is opened directly.
      out.kind = type == 1 ? ActionOutcome::Kind::Confirm : ActionOutcome::Kind::Open;
      out.text = *link;
      return out;
    }
    case 3: {
      // With no own id the check is skipped; otherwise two empty ids would match and the person
      // would pass for the user.
      if (!state.ownUserId.empty() && state.personUserId == state.ownUserId) return message(kNotForYourself);
      if (!chatOffered(state.chatSetting)) return message(kNoChatOnServer);
      // Before the chat session was ever started there is no own address
      // to take the domain and resource from.
      auto own = parseChatAddress(state.ownAddress);
      if (!own) return message(kChatNotConnected);
      out.kind = ActionOutcome::Kind::Chat;
      out.loginId = value;
      out.peer = peerAddress(value, *own);
      out.ownUser = own->user;
      return out;
    }
    case 4: {
      out.kind = ActionOutcome::Kind::Open;
      // The dereference relies on the blank check at the top: a trimmed, non-empty value always
      // gives mailLink an address.
      out.text = *mailLink(value);
      return out;
    }
    case 5:
      out.kind = ActionOutcome::Kind::Schedule;
      out.name = value;
      // The id comes from the state and may be empty; only the name has been checked.
      out.userId = state.personUserId;
      return out;
    default:
      return out;
  }
}

}  // namespace nimbra::contacts
