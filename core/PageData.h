#pragma once
// One cached module page (a row of the per-user PAGEDATA table). `ID` is the
// table's own row number. All fields are texts; a page that was not found
// has every field empty.
#include <string>

#include "platform/base/Archive.h"

namespace nimbra {

class PageData {
 public:
  std::string ID;
  std::string module;
  std::string scope;
  std::string detail;
  std::string contentURL;
  std::string content;
  std::string syncLastTime;

  // Archived by key: "module", "scope", "id", "detail", "contenturl",
  // "content", "synclasttime".
  void encode(platform::Archive& archive) const;
  void decode(const platform::Archive& archive);

  bool operator==(const PageData&) const = default;
};

}  // namespace nimbra
