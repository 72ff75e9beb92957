#pragma once
// What the person cards decide without views: where a person's photo
// comes from, the layout metrics of the language,
// the contact links, the person a card shows with its one request (through
// contacts/cards/models/PersonServer), and the decisions of the person actions (call,
// SMS, chat, mail, schedule).
// The cards (UserView, UserViewController, CallORMessage) lay out views and
// act on these answers; tests drive them with tables.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/cards/models/Person.h"
#include "contacts/cards/models/PersonServer.h"
#include "core/ServerUrl.h"

namespace nimbra::contacts {

// ---- the person's photo -----------------------------------------------------------
// Where a card's photo comes from.
struct CardPhoto {
  enum class Kind { None, Web, Server, Bundle };
  Kind kind = Kind::None;
  std::string web;                  // Web: the reference unchanged
  std::optional<ServerUrl> server;  // Server: "downloadpic.do" with the reference, module and scope
  std::string bundle;               // Bundle: the picture's name
};
// The person's photo reference: one starting with "http" is loaded as it
// is, any other from the server's picture page; without one a man shows
// the man's picture, a woman the woman's, anyone else none.
CardPhoto photoOf(const Person& person, const std::string& module, const std::string& scope);

inline constexpr const char* kManPicture = "main_user_avatar.png";
inline constexpr const char* kWomanPicture = "icon_w.jpeg";

// Widths and size of the card's rows: Chinese titles are shorter.
struct CardMetrics {
  double titleWidth;
  double textSize;
  double valueColumn;
  bool operator==(const CardMetrics&) const = default;
};
CardMetrics metricsFor(const std::string& clientLanguage);

// ---- contact links ----------------------------------------------------------------
// The dial characters (digits, "+", "*", "#") of the first number in a
// value ("010-6123 4567, 010-7654" → "01061234567"); numbers are separated
// by commas, semicolons, slashes and their full-width forms.
std::string dialCharacters(std::string_view value);
// "tel://…" or "sms://…" with the dial characters; nullopt when there are
// none.
std::optional<std::string> dialLink(const char* scheme, std::string_view value);
// "mailto://…" with the trimmed address escaped as one component, so "?"
// and "&" in it add no headers; nullopt for a blank address.
std::optional<std::string> mailLink(std::string_view value);

enum class ContactLink { DialOffice, DialMobile, Sms, Mail };
// The link of a card's button for the person as shown now.
std::optional<std::string> contactLink(ContactLink link, const Person& person);

// ---- the person a card shows ----------------------------------------------------
// One card's person: whom the card is for, the person it shows, and the
// one request that fetches it (through the PersonServer it owns, with its
// call id and serial). Both person cards (UserView, UserViewController)
// own one; they lay out what it holds and show what a fetch ended with.
//
// Only the fetch asked last is heard, and only while the card is still
// for the person it asked about: a slow reply for a person tapped earlier
// never fills the card shown now. A person the host hands over ends any
// fetch still out. Main thread only.
class PersonCardModel {
 public:
  // How a fetch ended, for the card to show.
  struct Outcome {
    enum class Kind {
      Fill,     // person() is the fetched person now
      Failure,  // tell the user `words`; the card stays as it was
      Silent,   // cancelled from outside (a logout): nothing to say
    };
    Kind kind = Kind::Silent;
    std::string words;
  };
  using Listener = std::function<void(const Outcome&)>;

  PersonCardModel();
  ~PersonCardModel();
  PersonCardModel(const PersonCardModel&) = delete;
  PersonCardModel& operator=(const PersonCardModel&) = delete;

  // The card is for `userId` now; a reply about anyone else is dropped.
  void setUserId(const std::string& userId);
  const std::string& userId() const;
  // The host gave the person: shown as given, and a fetch still out ends
  // unheard. clearPerson(): the card has no person until a fetch brings one.
  void setPerson(const Person& person);
  void clearPerson();
  const std::optional<Person>& person() const;

  // Asks the server for the card's person (userId()). A fetch still out
  // ends unheard; `listener` hears once how this one ended, unless it is
  // dropped (another fetch, another person, a person handed over, the
  // model gone).
  void fetch(Listener listener);
  bool fetching() const;
  // Ends a fetch still out, unheard.
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// ---- chat addresses -----------------------------------------------------------------
struct ChatAddress {
  std::string user, domain, resource;
};
// "user@domain/resource"; nullopt unless all three parts are there.
std::optional<ChatAddress> parseChatAddress(const std::string& jid);
// The peer's address on the own domain and resource.
std::string peerAddress(const std::string& loginId, const ChatAddress& own);
// The server offers chat: its chat-server setting holds "|true".
bool chatOffered(const std::string& orginOrlithServer);

// ---- person actions -------------------------------------------------------------------
// What the action object knows when it decides.
struct ActionState {
  std::string ownUserId;     // the user's own person record's id
  std::string personUserId;  // the person acted on
  std::string chatSetting;   // the configuration's chat-server setting
  std::string ownAddress;    // the chat engine's own full address
};

struct ActionOutcome {
  enum class Kind {
    Nothing,
    Message,   // show `text` (a localisation key) and stop
    Confirm,   // ask "Sure you want to call"; OK opens `text`
    Open,      // open the link `text`
    Chat,      // open the conversation with `peer` as `ownUser`
    Schedule,  // preset `name` and `userId` for a new schedule entry
  };
  Kind kind = Kind::Nothing;
  std::string text;
  std::string loginId, peer, ownUser;
  std::string name, userId;
};
// The action `type` (1 call, 2 SMS, 3 chat, 4 mail, 5 schedule) on `text`.
ActionOutcome decideAction(int type, const std::string& text, const ActionState& state);

// Localisation keys of the actions' messages.
inline constexpr const char* kNoSetting = "NO Setting";
inline constexpr const char* kNotForYourself = "Not for yourself";
inline constexpr const char* kNoChatOnServer =
    "Temporary does not support the original WeChat, please update the new version";
inline constexpr const char* kChatNotConnected = "ChatNotConnected";
inline constexpr const char* kSureToCall = "Sure you want to call";

}  // namespace nimbra::contacts
