#pragma once
// How a failed comparison of two contacts::Person values prints: each
// field that has a value, by the server's key it is read from, so a
// failure names the field that differs.
#include <ostream>
#include <string>
#include <utility>

#include "contacts/cards/models/Person.h"

namespace nimbra::contacts {

inline void PrintTo(const Person& p, std::ostream* os) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"lastname", &p.displayName}, {"name", &p.name},          {"jobtitle", &p.duty},
      {"subcom", &p.subCompany},    {"dept", &p.department},    {"manager", &p.supervisor},
      {"status", &p.workMode},      {"location", &p.office},    {"telephone", &p.officePhone},
      {"mobile", &p.mobile},        {"email", &p.email},        {"image", &p.image},
      {"msgerurl", &p.messengerPhoto}, {"headerpic", &p.headerPhoto}, {"id", &p.id}};
  *os << "{";
  const char* comma = "";
  for (const auto& [key, value] : fields) {
    if (value->empty()) continue;
    *os << comma << key << ": \"" << *value << "\"";
    comma = ", ";
  }
  if (p.sex != Person::Sex::Unknown) *os << comma << "sex: " << (p.sex == Person::Sex::Man ? "man" : "woman");
  *os << "}";
}

}  // namespace nimbra::contacts
