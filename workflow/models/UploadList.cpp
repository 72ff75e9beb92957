/*
 * Keeps the opinion's uploads in order, with at most one entry per key, and writes them as the
 * text the form takes. add() and replace() both look for an existing key before appending, which
 * is what keeps keys unique.
 */
#include "workflow/models/UploadList.h"

#include <algorithm>

namespace nimbra::workflow {

std::string UploadList::entryText(const Entry& entry) {
  return "nimbra:upload:" + entry.key + ";" + entry.fileName;
}

void UploadList::add(const std::string& key, const std::string& fileName) {
  for (Entry& entry : entries_)
    if (entry.key == key) {
      entry.fileName = fileName;
      return;
    }
  entries_.push_back({key, fileName});
}

void UploadList::replace(const std::string& oldKey, const std::string& key, const std::string& fileName) {
  if (!oldKey.empty() && oldKey != key) {
    auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == oldKey; });
    if (old != entries_.end()) {
      // The new key may already be listed (an answer repeated): one entry.
      (void)remove(key);
      // remove() may have erased an entry, which shifts those behind it and invalidates `old`, so
      // it is looked up again. It is still there because the keys differ: replacing a by c in [c,
      // a, b] gives [c, b].
      old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == oldKey; });
      *old = {key, fileName};
      return;
    }
  }
  add(key, fileName);
}

bool UploadList::remove(const std::string& key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool UploadList::contains(const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

std::string UploadList::text() const {
  std::string text;
  for (const Entry& entry : entries_) {
    if (!text.empty()) text += ",";
    text += entryText(entry);
  }
  return text;
}

}  // namespace nimbra::workflow
