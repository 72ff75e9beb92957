/*
 * Keeps contacts as vCard files, one per contact, in a folder under the library directory, and
 * plays the part of the system's permission prompt with an answer set beforehand. A record that is
 * added waits in memory until save() turns it into folded, escaped text and writes its file;
 * reading goes the other way, unfolding the text, splitting each line and filling a record. Adding
 * and saving need the status Authorized, which a request for access sets, so the request comes
 * first. The permission state and the contact files have a mutex each, and replies to requests go
 * through a serial queue.
 */
#include "platform/device/Contacts.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/Ids.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace platform {

namespace {

// ---- access -----------------------------------------------------------------

struct AccessState {
  // Guards the three fields below; the reset hook takes it too.
  std::mutex mutex;
  ContactsAnswer answer = ContactsAnswer::Deny;
  // Stays NotDetermined until requestAccess() settles it; setAnswer() and a reset put it back.
  ContactsAuthorizationStatus status = ContactsAuthorizationStatus::NotDetermined;
  int requests = 0;
};

// An unset variable and an unknown name both mean Deny, so access is granted only when the
// variable names it.
ContactsAnswer answerFromEnvironment() {
  const char* env = std::getenv("NIMBRA_CONTACTS_ACCESS");
  if (!env) return ContactsAnswer::Deny;
  return ContactsAccess::answerNamed(env).value_or(ContactsAnswer::Deny);
}

// Made on first use and never deleted, so the pointer held by the reset hook stays valid for the
// life of the process.
AccessState& accessState() {
  static AccessState* s = [] {
    auto* made = new AccessState;
    made->answer = answerFromEnvironment();
    registerResetHook([made] {
      std::lock_guard lock(made->mutex);
      // The environment is read again here, so a reset follows a variable changed since the start
      // and drops an answer given to setAnswer().
      made->answer = answerFromEnvironment();
      made->status = ContactsAuthorizationStatus::NotDetermined;
      made->requests = 0;
    });
    return made;
  }();
  return *s;
}

SerialQueue& accessQueue() {
  static SerialQueue* q = new SerialQueue("contacts-access");
  return *q;
}

// One lock for the contact files.
std::mutex& filesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// ---- writing ----------------------------------------------------------------

// A text value of RFC 6350 (3.4): backslash, comma, semicolon and line
// breaks escaped; a CR of a CRLF goes with its LF.
std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ',': out += "\\,"; break;
      case ';': out += "\\;"; break;
      case '\n': out += "\\n"; break;
      case '\r':
        // This break leaves only the switch: nothing is written for the CR, and the LF writes the
        // single \n on the next turn. A lone CR writes its own.
        if (i + 1 < text.size() && text[i + 1] == '\n') break;
        out += "\\n";
        break;
      default: out += c;
    }
  }
  return out;
}

// A content line folded at 75 octets (3.2), never inside a UTF-8 sequence.
void appendFolded(std::string& out, const std::string& line) {
  // A line of 200 ASCII octets is cut at 75 and 149: the output lines hold 75 octets, then a blank
  // and 74, then a blank and 51.
  constexpr size_t kLimit = 75;
  size_t pos = 0;
  size_t room = kLimit;
  while (line.size() - pos > room) {
    // The cut is the first octet of the next line. It moves back while it stands on a UTF-8
    // continuation byte, so the next line starts with a whole character.
    size_t cut = pos + room;
    while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // Without this pos would not advance and the loop would never end.
    if (cut == pos) cut = pos + room;  // no lead byte in reach: not UTF-8, cut anyway
    out.append(line, pos, cut - pos);
    out += "\r\n ";
    pos = cut;
    room = kLimit - 1;  // the leading blank counts
  }
  out.append(line, pos, std::string::npos);
  out += "\r\n";
}

// A label as a TYPE parameter: the phone's "mobile" is vCard's "cell";
// anything but letters, digits and "-" is dropped.
std::string typeOf(const std::string& label) {
  // labelOf() turns "cell" back into the mobile label, so the label survives a write and a read.
  if (label == kContactLabelMobile) return "cell";
  std::string type;
  for (char c : label)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') type += c;
  // "Home Fax" becomes "homefax"; a label with no usable character becomes the other label, so
  // TYPE is never written empty.
  return type.empty() ? std::string(kContactLabelOther) : toLower(type);
}

// ---- reading ----------------------------------------------------------------

std::string unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // Only n and N stand for a line break; any other escaped character loses its backslash and
    // stays itself.
    out += (next == 'n' || next == 'N') ? '\n' : next;
  }
  return out;
}

// The components of a compound value (N, ORG) at unescaped semicolons.
std::vector<std::string> components(std::string_view value) {
  // Starting with one part means the result is never empty, even for an empty value; readVCard()
  // relies on this when it takes the first part of ORG.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The escape pair is copied whole, so an escaped semicolon does not split here: "a\;b;c"
      // gives "a;b" and "c".
      parts.back() += value[i];
      parts.back() += value[++i];
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  // Unescaping has to wait until the split is done, or escaped semicolons would look like
  // separators.
  for (auto& p : parts) p = unescapeText(p);
  return parts;
}

// One unfolded line taken apart. The value stays escaped because compound values must be split
// before they are unescaped.
struct ContentLine {
  std::string name;                 // upper case, without a group
  std::vector<std::string> types;   // TYPE values, lower case
  std::string valueType;            // VALUE, lower case
  std::string value;                // raw (still escaped)
};

// "group.NAME;PARAM=a,"b";X=1:value"; nullopt for a line without a colon.
std::optional<ContentLine> parseLine(std::string_view line) {
  ContentLine out;
  size_t i = 0;
  while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
  if (i == line.size()) return std::nullopt;
  std::string name(line.substr(0, i));
  // "item1.TEL" is read as "TEL".
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  out.name = toUpper(name);
  // Each turn takes one parameter and stops at the next semicolon, at the colon before the value,
  // or at the end of the line.
  while (i < line.size() && line[i] == ';') {
    ++i;
    size_t start = i;
    while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
    const std::string param = toUpper(line.substr(start, i - start));
    std::vector<std::string> values;
    if (i < line.size() && line[i] == '=') {
      ++i;
      std::string current;
      bool quoted = false;
      // Inside quotes a semicolon, colon or comma is plain text. A quote that is never closed runs
      // to the end of the line, which then counts as having no value.
      while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
        if (line[i] == '"') {
          quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
          values.push_back(current);
          current.clear();
        } else {
          current += line[i];
        }
        ++i;
      }
      values.push_back(current);
    } else if (!param.empty()) {
      // vCard 2.1's bare type ("TEL;CELL:…").
      values.push_back(param);
    }
    // A bare type is known by its single value being equal to its own name. Types add up, so
    // "TYPE=home,cell" and "TYPE=home;TYPE=cell" give the same list.
    if (param == "VALUE" && !values.empty()) out.valueType = toLower(values.front());
    else if (param == "TYPE" || (values.size() == 1 && values.front() == param))
      for (const auto& v : values) out.types.push_back(toLower(v));
  }
  if (i == line.size()) return std::nullopt;
  out.value = std::string(line.substr(i + 1));
  return out;
}

// "cell" wins wherever it stands in the list; otherwise the first type that says more than the
// four generic ones is the label. So "voice,home" gives "home", and "pref" alone gives the other
// label.
std::string labelOf(const std::vector<std::string>& types) {
  for (const auto& t : types)
    if (t == "cell") return kContactLabelMobile;
  for (const auto& t : types)
    if (t != "pref" && t != "voice" && t != "internet" && t != "text") return t;
  return kContactLabelOther;
}

}  // namespace

// ---- ContactsAccess ------------------------------------------------------------

std::optional<ContactsAnswer> ContactsAccess::answerNamed(const std::string& name) {
  if (name == "grant") return ContactsAnswer::Grant;
  if (name == "deny") return ContactsAnswer::Deny;
  return std::nullopt;
}

// An earlier grant lapses here: addRecord() and save() refuse until requestAccess() is called
// again.
void ContactsAccess::setAnswer(ContactsAnswer answer) {
  std::lock_guard lock(accessState().mutex);
  accessState().answer = answer;
  // A changed setting is a changed mind: the next request asks again.
  accessState().status = ContactsAuthorizationStatus::NotDetermined;
}

ContactsAnswer ContactsAccess::answer() {
  std::lock_guard lock(accessState().mutex);
  return accessState().answer;
}

ContactsAuthorizationStatus ContactsAccess::authorizationStatus() {
  std::lock_guard lock(accessState().mutex);
  return accessState().status;
}

int ContactsAccess::requestCount() {
  std::lock_guard lock(accessState().mutex);
  return accessState().requests;
}

// The outcome is fixed and the status set before this returns; only the reply is queued. A
// setAnswer() made in between does not change what that reply is told.
void ContactsAccess::requestAccess(Reply reply) {
  bool granted;
  {
    std::lock_guard lock(accessState().mutex);
    ++accessState().requests;
    granted = accessState().answer == ContactsAnswer::Grant;
    accessState().status =
        granted ? ContactsAuthorizationStatus::Authorized : ContactsAuthorizationStatus::Denied;
  }
  // Queued after the lock is released, so a reply can call back into ContactsAccess without
  // blocking on the mutex. An empty reply still counts as a request.
  accessQueue().async([granted, reply = std::move(reply)] {
    if (reply) reply(granted);
  });
}

bool ContactsAccess::waitIdle(double timeout) { return accessQueue().waitIdle(timeout); }

// ---- AddressBook ----------------------------------------------------------------

std::string AddressBook::folder() { return fs::join(fs::libraryDir(), "Contacts"); }

// The name is written both as FN and as the second component of N, the given name. It is escaped
// first, so a semicolon in it cannot shift the components.
std::string AddressBook::vCardOf(const ContactRecord& record) {
  const std::string name = escapeText(record.firstName.value_or(""));
  std::string out;
  appendFolded(out, "BEGIN:VCARD");
  appendFolded(out, "VERSION:4.0");
  if (!record.identifier.empty()) appendFolded(out, "UID:urn:uuid:" + escapeText(record.identifier));
  appendFolded(out, "FN:" + name);
  appendFolded(out, "N:;" + name + ";;;");
  for (const auto& phone : record.phones)
    appendFolded(out, "TEL;VALUE=text;TYPE=" + typeOf(phone.label) + ":" + escapeText(phone.value));
  for (const auto& mail : record.emails)
    appendFolded(out, "EMAIL;TYPE=" + typeOf(mail.label) + ":" + escapeText(mail.value));
  appendFolded(out, "TITLE:" + escapeText(record.jobTitle));
  // The semicolon between the two is left unescaped as the separator: "A;B" and "C" are written as
  // "A\;B;C", which components() splits back into the same two.
  appendFolded(out, "ORG:" + escapeText(record.organization) + ";" + escapeText(record.department));
  appendFolded(out, "END:VCARD");
  return out;
}

// Unfolds the text into lines, then walks them through three states: before, inside and after the
// card. Properties it does not know are ignored, and a missing VERSION is accepted, but a card
// must begin, end and be the only one.
Result<ContactRecord> AddressBook::readVCard(std::string_view text) {
  if (text.size() > kMaxCardBytes) return Error(Error::Code::RefusedInput, "the contact file is too large");
  // Unfold: a line break followed by a blank or a tab continues the line.
  std::vector<std::string> lines;
  std::string current;
  bool started = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CRLF is taken as one break, so the test below looks at the first character of the next
      // line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
        // The break and one blank are dropped and the current line goes on: "FN:An", a break and "
        // na" give "FN:Anna".
        ++i;
        continue;
      }
      if (started || !current.empty()) lines.push_back(std::move(current));
      current.clear();
      started = false;
      continue;
    }
    current += c;
    started = true;
  }
  // The last line may end without a break.
  if (!current.empty()) lines.push_back(std::move(current));

  ContactRecord record;
  // Both names are held until the end, so the choice between them does not depend on the order of
  // N and FN in the file.
  std::optional<std::string> formatted, given;
  enum { Before, Inside, After } where = Before;
  for (const std::string& raw : lines) {
    if (raw.empty()) continue;
    auto line = parseLine(raw);
    if (!line) {
      // A line without a colon is an error only inside the card; around it such lines are passed
      // over.
      if (where == Inside) return Error(Error::Code::BadReply, "a line of the contact has no value");
      continue;
    }
    if (where == Before) {
      if (line->name != "BEGIN" || toUpper(line->value) != "VCARD") return Error(Error::Code::BadReply, "not a vCard");
      where = Inside;
      continue;
    }
    if (where == After) {
      if (line->name == "BEGIN") return Error(Error::Code::BadReply, "more than one contact in the file");
      continue;
    }
    if (line->name == "END") {
      if (toUpper(line->value) != "VCARD") return Error(Error::Code::BadReply, "an unexpected END in the contact");
      where = After;
    } else if (line->name == "BEGIN") {
      return Error(Error::Code::BadReply, "a contact inside a contact");
    } else if (line->name == "VERSION") {
      if (line->value != "4.0" && line->value != "3.0" && line->value != "2.1")
        return Error(Error::Code::BadReply, "an unknown vCard version \"" + line->value + "\"");
    } else if (line->name == "UID") {
      std::string uid = unescapeText(line->value);
      // Takes off the nine characters of the prefix that vCardOf() writes; a UID in another form
      // is kept whole.
      if (uid.rfind("urn:uuid:", 0) == 0) uid.erase(0, 9);
      record.identifier = uid;
    } else if (line->name == "FN") {
      formatted = unescapeText(line->value);
    } else if (line->name == "N") {
      auto parts = components(line->value);
      if (parts.size() > 1) given = parts[1];
    } else if (line->name == "TEL") {
      std::string value = unescapeText(line->value);
      // With VALUE=uri or no VALUE, "tel:+1555" is read as "+1555". With VALUE=text, as vCardOf()
      // writes it, the number is kept exactly as it stands.
      if (line->valueType == "uri" || (line->valueType.empty() && value.rfind("tel:", 0) == 0))
        if (value.rfind("tel:", 0) == 0) value.erase(0, 4);
      record.phones.push_back({labelOf(line->types), value});
    } else if (line->name == "EMAIL") {
      record.emails.push_back({labelOf(line->types), unescapeText(line->value)});
    } else if (line->name == "TITLE") {
      record.jobTitle = unescapeText(line->value);
    } else if (line->name == "ORG") {
      auto parts = components(line->value);
      record.organization = parts[0];
      if (parts.size() > 1) record.department = parts[1];
    }
  }
  if (where == Before) return Error(Error::Code::BadReply, "not a vCard");
  if (where == Inside) return Error(Error::Code::BadReply, "the contact has no END");
  // The given name goes before the formatted one. When both are empty or missing, firstName stays
  // unset, so an empty name that was saved reads back as unset.
  if (given && !given->empty()) record.firstName = *given;
  else if (formatted && !formatted->empty()) record.firstName = *formatted;
  return record;
}

// Only queues a copy; nothing reaches the disk before save(). A missing identifier is filled into
// the caller's own record, so the caller knows it at once.
Result<void> AddressBook::addRecord(ContactRecord& record) {
  if (ContactsAccess::authorizationStatus() != ContactsAuthorizationStatus::Authorized)
    return Error(Error::Code::RefusedInput, "no access to the contacts");
  if (record.identifier.empty()) record.identifier = toLower(makeUuid());
  pending_.push_back(record);
  return {};
}

// Writes the records in the order they were added. A failure stops the run with that record and
// the later ones still pending, so another save() takes up where this one ended. A record whose
// identifier already has a file replaces it.
Result<void> AddressBook::save() {
  if (ContactsAccess::authorizationStatus() != ContactsAuthorizationStatus::Authorized)
    return Error(Error::Code::RefusedInput, "no access to the contacts");
  std::lock_guard lock(filesMutex());
  while (!pending_.empty()) {
    const ContactRecord& record = pending_.front();
    const std::string name = record.identifier + ".vcf";
    // The identifier becomes part of a path, so it is checked before the folder is touched.
    if (!fs::isSafeName(name)) return Error(Error::Code::RefusedInput, "a contact identifier that names no file: " + record.identifier);
    auto made = fs::makeDir(folder());
    if (!made) return made.error();
    auto written = fs::writeFileAtomic(fs::join(folder(), name), vCardOf(record));
    if (!written) return written.error();
    // Removed only once written, and last, because record refers to this element.
    pending_.erase(pending_.begin());
  }
  return {};
}

// A file that is too large, cannot be read or does not parse is left out, so one bad file does not
// hide the rest.
std::vector<ContactRecord> AddressBook::records() {
  std::vector<ContactRecord> out;
  std::lock_guard lock(filesMutex());
  for (const std::string& name : fs::list(folder())) {
    if (fs::extension(name) != "vcf") continue;
    const std::string path = fs::join(folder(), name);
    // Tested before reading, so an oversized file is not loaded. A size that cannot be had counts
    // as 0 and leaves the decision to the read.
    if (fs::fileSize(path).value_or(0) > static_cast<long long>(kMaxCardBytes)) continue;
    auto text = fs::readFile(path);
    if (!text) continue;
    auto record = readVCard(*text);
    if (record) out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace platform
