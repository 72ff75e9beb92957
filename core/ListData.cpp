/*
 * Saves a list row to a keyed archive as texts and restores it; the two methods must use the same
 * key for each field, or that field is lost on the way back.
 */
#include "core/ListData.h"

namespace nimbra {

void ListData::encode(platform::Archive& archive) const {
  archive.encode("module", module);
  archive.encode("scope", scope);
  archive.encode("id", ID);
  archive.encode("subject", subject);
  archive.encode("description", description);
  archive.encode("isnew", isNew);
  archive.encode("imageurl", imageURL);
  archive.encode("imagepath", imagePath);
  archive.encode("time", time);
  archive.encode("synclasttime", syncLastTime);
}

// Leaves `detail` as it was, so a row with an item id, decoded into a new record, no longer
// compares equal to its source.
void ListData::decode(const platform::Archive& archive) {
  module = archive.decodeString("module");
  scope = archive.decodeString("scope");
  ID = archive.decodeString("id");
  subject = archive.decodeString("subject");
  description = archive.decodeString("description");
  isNew = archive.decodeString("isnew");
  imageURL = archive.decodeString("imageurl");
  imagePath = archive.decodeString("imagepath");
  time = archive.decodeString("time");
  syncLastTime = archive.decodeString("synclasttime");
}

}  // namespace nimbra
