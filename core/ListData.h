#pragma once
// One cached row of a module list (a row of the per-user LISTDATA table).
//
// `ID` is the table's own row number, `detail` the item id the server gave
// the row (the `detail` of the item's module address). All fields are texts;
// a new record has every field empty.
#include <string>

#include "platform/base/Archive.h"

namespace nimbra {

class ListData {
 public:
  std::string ID;
  std::string module;
  std::string scope;
  std::string detail;  // the item id; not archived
  std::string subject;
  std::string description;
  std::string isNew;
  std::string imageURL;
  std::string imagePath;
  std::string time;
  std::string syncLastTime;

  // Archived by key: "module", "scope", "id", "subject", "description",
  // "isnew", "imageurl", "imagepath", "time", "synclasttime".
  void encode(platform::Archive& archive) const;
  void decode(const platform::Archive& archive);

  bool operator==(const ListData&) const = default;
};

}  // namespace nimbra
