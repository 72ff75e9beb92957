#pragma once
// A colleague as the person cards show and export one: the "getuser"
// answer (read by PersonServer::readPerson), or the dictionary a list row
// hands the card page, read once into these fields. Nothing past the
// reader looks a person up by key.
//
// Every value is text, and a missing one is "". The server writes a few
// fields ("id", "sex") as whole numbers: those read as their digits; a
// value of any other kind (a fraction, true, a list, an object, null)
// reads as "", as a missing one would.
#include <string>

#include "platform/base/Value.h"

namespace nimbra::contacts {

struct Person {
  // Which fallback picture a person without a photo gets ("sex": "0" or
  // "1"; anything else picks none).
  enum class Sex { Unknown, Man, Woman };

  std::string displayName{};  // "lastname": the name a card shows
  std::string name{};         // "name": shown when "lastname" is empty; the personnel card's only name
  std::string duty{};         // "jobtitle"
  std::string subCompany{};   // "subcom"
  std::string department{};   // "dept"
  std::string supervisor{};   // "manager": the direct supervisor
  std::string workMode{};     // "status"
  std::string office{};       // "location": the office location
  std::string officePhone{};  // "telephone"
  std::string mobile{};       // "mobile"
  std::string email{};        // "email"
  // The photo references; the first non-empty one, in this order, counts.
  std::string image{};           // "image"
  std::string messengerPhoto{};  // "msgerurl"
  std::string headerPhoto{};     // "headerpic"
  Sex sex = Sex::Unknown;        // "sex"
  std::string id{};              // "id": the person's user id

  // "lastname", or "name" when that is empty.
  const std::string& shownName() const { return displayName.empty() ? name : displayName; }
  // The first non-empty of "image", "msgerurl" and "headerpic"; "" for none.
  const std::string& photoReference() const;

  bool operator==(const Person&) const = default;
};

// A dictionary read as a person. Anything but an object, and an object
// with none of the keys, is a person with no values (a card shows it
// empty): whether that is a person at all is the caller's to judge.
Person personOf(const platform::Value& dictionary);

}  // namespace nimbra::contacts
