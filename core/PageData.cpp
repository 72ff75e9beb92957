/*
 * Copies a page's seven texts to and from an archive; each value is found by its key, so the two
 * methods may list the fields in different orders, but a key must be spelled alike in both.
 */
#include "core/PageData.h"

namespace nimbra {

void PageData::encode(platform::Archive& archive) const {
  archive.encode("module", module);
  archive.encode("scope", scope);
  archive.encode("id", ID);
  archive.encode("detail", detail);
  archive.encode("contenturl", contentURL);
  archive.encode("content", content);
  archive.encode("synclasttime", syncLastTime);
}

// Every field is assigned, so nothing of the page's earlier contents stays.
void PageData::decode(const platform::Archive& archive) {
  ID = archive.decodeString("id");
  module = archive.decodeString("module");
  scope = archive.decodeString("scope");
  detail = archive.decodeString("detail");
  contentURL = archive.decodeString("contenturl");
  content = archive.decodeString("content");
  syncLastTime = archive.decodeString("synclasttime");
}

}  // namespace nimbra
