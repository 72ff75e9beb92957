#pragma once
// The device address book as vCard files: one vCard 4.0 file per contact
// under <Library>/Contacts/ ("<identifier>.vcf").
//
// Access: on the phone the first request shows the owner a prompt and the
// answer is remembered. Here no one is asked: the answer comes from one
// setting,
//   Grant   the client may add contacts;
//   Deny    it may not (also the answer under tests, where it starts out).
// The setting starts from $NIMBRA_CONTACTS_ACCESS ("grant" or "deny"; deny
// when unset or unknown) and goes back to it between tests. Until a request
// has been answered the status is NotDetermined; afterwards it is the
// answer given. A request answers on a queue of its own, never on the
// thread that asked.
//
// Records are written as RFC 6350 text: CRLF line ends, lines folded at 75
// octets (never inside a UTF-8 sequence), text values escaped ("\\", ",",
// ";" and line breaks). Each save replaces its file atomically. The reader
// takes any vCard 3.0 or 4.0 text of one contact (LF or CRLF, folded or
// not) and refuses what is no vCard, saying why.
//
// Safe to use from any thread (one lock for the files).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

enum class ContactsAnswer { Grant, Deny };
// The values the phone's address book reports (3 is authorised).
enum class ContactsAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class ContactsAccess {
 public:
  using Reply = std::function<void(bool granted)>;

  static ContactsAuthorizationStatus authorizationStatus();
  // Asks for access to the address book; `reply` runs once, on the
  // contacts queue, where it is also released.
  static void requestAccess(Reply reply);

  static void setAnswer(ContactsAnswer answer);
  static ContactsAnswer answer();
  // The answer named by a text ("grant", "deny"), nullopt for any other.
  static std::optional<ContactsAnswer> answerNamed(const std::string& name);
  static int requestCount();
  // Waits (real time) until every request made so far has been answered.
  static bool waitIdle(double timeout = 10.0);
};

// Labels of phone numbers and addresses, as the phone names them.
inline constexpr const char* kContactLabelMobile = "mobile";
inline constexpr const char* kContactLabelMain = "main";
inline constexpr const char* kContactLabelWork = "work";
inline constexpr const char* kContactLabelOther = "other";

struct ContactValue {
  std::string label;
  std::string value;
  bool operator==(const ContactValue&) const = default;
};

struct ContactRecord {
  // Made by the address book when the record is added ("" before).
  std::string identifier;
  // Unset: the record has no first name.
  std::optional<std::string> firstName;
  std::vector<ContactValue> phones;
  std::vector<ContactValue> emails;
  std::string jobTitle;
  std::string organization;
  std::string department;
  bool operator==(const ContactRecord&) const = default;
};

class AddressBook {
 public:
  // A vCard file larger than this is refused unread.
  static constexpr size_t kMaxCardBytes = 256 * 1024;

  // <Library>/Contacts
  static std::string folder();

  // The record as a vCard 4.0 text.
  static std::string vCardOf(const ContactRecord& record);
  // One contact read from a vCard text; an error saying why when the text
  // is not one vCard. (What records() reads each file with; also the fuzz
  // target's entry.)
  static Result<ContactRecord> readVCard(std::string_view text);

  // Keeps the record to be written by the next save(); gives it an
  // identifier when it has none. Refused without access.
  [[nodiscard]] Result<void> addRecord(ContactRecord& record);
  // Writes every record added since the last save, each to its own file.
  // Refused without access; an error names the first file that could not
  // be written (the records after it stay pending).
  [[nodiscard]] Result<void> save();
  bool hasUnsavedChanges() const { return !pending_.empty(); }

  // Every contact file of the folder that reads, by file name; files that
  // do not read are left out.
  static std::vector<ContactRecord> records();

 private:
  std::vector<ContactRecord> pending_;
};

}  // namespace platform
