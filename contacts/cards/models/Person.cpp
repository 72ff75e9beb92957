/*
 * Reads a loosely typed dictionary into a Person of plain text fields, passing each key through
 * one helper that settles what counts as a value. photoReference then picks among the photo fields
 * filled here.
 */
#include "contacts/cards/models/Person.h"

namespace nimbra::contacts {

using platform::Value;

namespace {

std::string text(const Value& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return "";
}

}  // namespace

const std::string& Person::photoReference() const {
  for (const std::string* reference : {&image, &messengerPhoto, &headerPhoto})
    if (!reference->empty()) return *reference;
  // All three are empty here, so this member serves as the "" to return; a temporary would dangle.
  // The reference lasts only as long as the Person.
  return headerPhoto;
}

Person personOf(const Value& dictionary) {
  Person p;
  if (!dictionary.is_object()) return p;
  p.displayName = text(dictionary, "lastname");
  p.name = text(dictionary, "name");
  p.duty = text(dictionary, "jobtitle");
  p.subCompany = text(dictionary, "subcom");
  p.department = text(dictionary, "dept");
  p.supervisor = text(dictionary, "manager");
  p.workMode = text(dictionary, "status");
  p.office = text(dictionary, "location");
  p.officePhone = text(dictionary, "telephone");
  p.mobile = text(dictionary, "mobile");
  p.email = text(dictionary, "email");
  p.image = text(dictionary, "image");
  p.messengerPhoto = text(dictionary, "msgerurl");
  p.headerPhoto = text(dictionary, "headerpic");
  const std::string sex = text(dictionary, "sex");
  // Compared as text, so the number 0 and the string "0" both give Man.
  p.sex = sex == "0" ? Person::Sex::Man : sex == "1" ? Person::Sex::Woman : Person::Sex::Unknown;
  p.id = text(dictionary, "id");
  return p;
}

}  // namespace nimbra::contacts
