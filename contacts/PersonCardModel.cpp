/*
 * Turns a person's server record into what a card shows and can do: a name, a photo source, dial,
 * SMS and mail links, and the outcome of a tap on a field. It also builds the request that fetches
 * the record and sorts its reply. The functions are free and keep no state; photoOf and
 * personRequest draw on the shared MobileData. Record fields are read through personValue, so a
 * missing field travels on as an empty string and the later steps test for emptiness. decideAction
 * returns a decision and opens nothing itself.
 */
#include "contacts/PersonCardModel.h"

#include "core/FailureWords.h"
#include "core/MobileData.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::contacts {

using platform::Value;

// Anything unusable ends as "": a person that is not an object, an absent key, a null, a boolean,
// a fraction or a nested value. Callers therefore cannot tell a missing field from an empty one.
// The integer 7 comes back as "7".
std::string personValue(const Value& person, const char* key) {
  if (!person.is_object()) return "";
  auto it = person.find(key);
  if (it == person.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  // The server writes some fields ("sex", "id") as numbers.
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return "";
}

std::string displayName(const Value& person) {
  std::string name = personValue(person, "lastname");
  return name.empty() ? personValue(person, "name") : name;
}

// The first of the three keys with a non-empty value supplies the reference, and the later ones
// are not looked at, even if that reference turns out to be of another kind.
CardPhoto photoOf(const Value& person, const std::string& module, const std::string& scope) {
  CardPhoto photo;
  std::string reference;
  for (const char* key : {"image", "msgerurl", "headerpic"})
    if (reference = personValue(person, key); !reference.empty()) break;
  // rfind with position 0 can match only at the very start, so this is a prefix test; "https"
  // passes as well. Such a reference is used unchanged, while any other goes through
  // getHeadUrlWithString.
  if (reference.rfind("http", 0) == 0) {
    photo.kind = CardPhoto::Kind::Web;
    photo.web = reference;
  } else if (!reference.empty()) {
    photo.kind = CardPhoto::Kind::Server;
    photo.server = MobileData::sharedInstance().getHeadUrlWithString(reference);
    photo.server->add("module", module).add("scope", scope);
  } else {
    // Consulted only when no reference was found. A numeric 0 in the record arrives here as "0".
    // Any other value, including a missing one, leaves the photo at its default kind.
    const std::string sex = personValue(person, "sex");
    if (sex == "0" || sex == "1") {
      photo.kind = CardPhoto::Kind::Bundle;
      photo.bundle = sex == "0" ? kManPicture : kWomanPicture;
    }
  }
  return photo;
}

// The match is exact: any code other than these two, the empty one included, takes the second set.
CardMetrics metricsFor(const std::string& clientLanguage) {
  if (clientLanguage == "zh-Hans" || clientLanguage == "zh-Hant") return {50, 14, 60};
  return {75, 12, 90};
}

// ---- contact links ----------------------------------------------------------------

std::string dialCharacters(std::string_view value) {
  // The full-width separators take three bytes each in UTF-8, so they are compared as strings and
  // not as single characters.
  static const std::string_view kSeparators[] = {",", ";", "/", "\xEF\xBC\x8C" /* ， */,
                                                 "\xEF\xBC\x9B" /* ； */, "\xE3\x80\x81" /* 、 */};
  // The first number is the first piece between separators that has a dial
  // character in it.
  std::string number;
  // "Tel 12-34 / 56" gives "1234": letters, blanks and the dash are skipped, and the slash ends
  // the walk because digits have been collected. In "/ 56" the slash comes first, is stepped over,
  // and the result is "56".
  for (size_t i = 0; i < value.size();) {
    size_t separator = 0;
    for (std::string_view s : kSeparators)
      if (value.substr(i, s.size()) == s) separator = s.size();
    if (separator) {
      if (!number.empty()) break;
      i += separator;
      continue;
    }
    const char c = value[i++];
    // The bytes of a multi-byte UTF-8 character are all above the ASCII range, so walking byte by
    // byte picks no stray digit out of other scripts.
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
  // Trimmed before the test, so a field of blanks counts as no address.
  const std::string address = platform::trimBlanks(value);
  if (address.empty()) return std::nullopt;
  return "mailto://" + platform::url::escapeComponent(address);
}

std::optional<std::string> contactLink(ContactLink link, const Value& person) {
  switch (link) {
    case ContactLink::DialOffice: return dialLink("tel", personValue(person, "telephone"));
    case ContactLink::DialMobile: return dialLink("tel", personValue(person, "mobile"));
    case ContactLink::Sms: return dialLink("sms", personValue(person, "mobile"));
    case ContactLink::Mail: return mailLink(personValue(person, "email"));
  }
  // Reached only by a value outside the four listed.
  return std::nullopt;
}

// ---- the person request -----------------------------------------------------------

ServerRequest personRequest(const std::string& userId) {
  MobileData& data = MobileData::sharedInstance();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "getuser").addSessionKey().add("userid", userId);
  return data.requestWith(std::move(url));
}

PersonReply readPersonReply(const ServerReply& reply, const std::string& askedId, const std::string& shownId) {
  PersonReply out;
  // Tested before success or failure, so a late reply for a person no longer shown changes nothing
  // and reports no error.
  if (askedId != shownId) return out;  // Drop
  if (reply.cancelled()) {
    out.kind = PersonReply::Kind::Silent;
    return out;
  }
  if (!reply.ok()) {
    // A failure the server road could not mend (an expired session was
    // renewed there already) is no person: the user reads why.
    out.kind = PersonReply::Kind::Failure;
    out.words = failureWords(reply);
    return out;
  }
  const Value& person = *reply.result;
  // An empty object is treated as a bad reply; filling from it would blank the card without a word
  // to the user.
  if (!person.is_object() || person.empty()) {
    out.kind = PersonReply::Kind::Failure;
    out.words = failureWords(ServerFailure::BadReply, "", "");
    return out;
  }
  out.kind = PersonReply::Kind::Fill;
  out.person = person;
  return out;
}

// ---- chat addresses -----------------------------------------------------------------

std::optional<ChatAddress> parseChatAddress(const std::string& jid) {
  const size_t at = jid.find('@');
  if (at == std::string::npos) return std::nullopt;
  // The slash is sought after the "@", so one in the user part does not split the address.
  // "li@d/r" gives user "li", domain "d" and resource "r"; "li@d/r/s" keeps "r/s" as the resource.
  const size_t slash = jid.find('/', at);
  if (slash == std::string::npos) return std::nullopt;
  ChatAddress a{jid.substr(0, at), jid.substr(at + 1, slash - at - 1), jid.substr(slash + 1)};
  if (a.user.empty() || a.domain.empty() || a.resource.empty()) return std::nullopt;
  return a;
}

// Assumes the peer shares the own domain and resource: "wang" with own "li@d/r" gives "wang@d/r".
std::string peerAddress(const std::string& loginId, const ChatAddress& own) {
  return loginId + "@" + own.domain + "/" + own.resource;
}

bool chatOffered(const std::string& orginOrlithServer) {
  return orginOrlithServer.find("|true") != std::string::npos;
}

// ---- person actions -------------------------------------------------------------------

ActionOutcome decideAction(int type, const std::string& text, const ActionState& state) {
  ActionOutcome out;
  const std::string value = platform::trimBlanks(text);
  // Fills the outcome and returns it, so each refusal below is one return statement.
  auto message = [&out](const char* key) {
    out.kind = ActionOutcome::Kind::Message;
    out.text = key;
    return out;
  };
  // The cases below rely on a non-empty value; case 4 dereferences its link without a test because
  // of it.
  if (value.empty()) return message(kNoSetting);
  switch (type) {
    case 1:
    case 2: {
      auto link = dialLink(type == 1 ? "tel" : "sms", value);
      // A non-empty text can still lack dial characters, as "none" does.
      if (!link) return message(kNoSetting);
      out.kind = type == 1 ? ActionOutcome::Kind::Confirm : ActionOutcome::Kind::Open;
      out.text = *link;
      return out;
    }
    case 3: {
      // The order of the three checks decides which message the user reads when several apply. An
      // unknown own id skips this first one.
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
      out.text = *mailLink(value);
      return out;
    }
    case 5:
      out.kind = ActionOutcome::Kind::Schedule;
      out.name = value;
      out.userId = state.personUserId;
      return out;
    // An unknown type returns the outcome with its default kind.
    default:
      return out;
  }
}

}  // namespace nimbra::contacts
