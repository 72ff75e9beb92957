/*
 * Stores each copy as a record and a bytes file that share an id, in a folder derived from the
 * account and the request. The record marks a copy as whole: keep writes it last, remove deletes
 * it first, and read starts from the records it finds. supersede and removeSent pick their targets
 * through read, matching on the document key. The object holds only its path, so every call works
 * on what the disk holds at that moment.
 */
#include "workflow/process/ProcessMediaHandIns.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"

namespace nimbra::workflow {

using platform::Value;

namespace {

// The id becomes a file name, so "/" and "." are refused and a path built from it stays inside the
// folder. The unsigned char parameter matters because isalnum is undefined for negative values.
bool plainId(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-';
         });
}

std::string part(const ModuleAddress::Part& p) { return p.value_or(""); }

}  // namespace

HandInFolder HandInFolder::of(const std::string& server, const std::string& login, const ModuleAddress& address,
                              const std::string& page) {
  // The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise hash
  // alike.
  const std::string account = platform::md5Hex(server + '\n' + login);
  const std::string request = platform::md5Hex(part(address.group) + '\n' + part(address.module) + '\n' +
                                               part(address.scope) + '\n' + part(address.detail) +
                                               (page.empty() ? "" : '\n' + page));
  return HandInFolder(platform::fs::join(platform::fs::libraryDir(), "HandIns/" + account + "/" + request));
}

platform::Result<void> HandInFolder::keep(const HandIn& handIn) const {
  if (!plainId(handIn.id)) return platform::Error(platform::Error::Code::RefusedInput, "a hand-in needs a plain id");
  if (auto made = platform::fs::makeDir(path_); !made) return made;
  // The bytes first: a record always finds them.
  if (auto bytes = platform::fs::writeFileAtomic(platform::fs::join(path_, handIn.id + ".bin"), handIn.bytes); !bytes)
    return bytes;
  // The id is not in the record; read takes it back from the file name.
  const Value record{{"kind", static_cast<int>(handIn.kind)}, {"fileName", handIn.fileName},
                     {"contentType", handIn.contentType}, {"replaces", handIn.replaces},
                     {"pdfEditName", handIn.pdfEditName}, {"made", handIn.made},
                     {"document", handIn.document}, {"documentName", handIn.documentName}};
  return platform::fs::writeFileAtomic(platform::fs::join(path_, handIn.id + ".json"), record.dump());
}

platform::Result<void> HandInFolder::remove(const std::string& id) const {
  // keep refuses such an id, so there is nothing to delete and this counts as success.
  if (!plainId(id)) return platform::success();
  // The record first: bytes without one are never read.
  if (auto gone = platform::fs::remove(platform::fs::join(path_, id + ".json")); !gone) return gone;
  return platform::fs::remove(platform::fs::join(path_, id + ".bin"));
}

void HandInFolder::supersede(const HandIn& newest) const {
  for (const HandIn& kept : read())
    if (kept.id != newest.id && kept.document == newest.document) (void)remove(kept.id);
}

void HandInFolder::removeSent(const HandIn& sent) const {
  (void)remove(sent.id);
  // The comparison includes equal times. With a sent copy made at 20, copies of its document made
  // at 10 or 20 go, while one made at 30 stays because it holds later marks.
  for (const HandIn& older : read())
    if (older.document == sent.document && older.made <= sent.made) (void)remove(older.id);
}

std::vector<HandIn> HandInFolder::read() const {
  std::vector<HandIn> found;
  for (const std::string& name : platform::fs::list(path_)) {
    const std::string suffix = ".json";
    // The "<=" also drops a file named just ".json", which would give an empty id.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string id = name.substr(0, name.size() - suffix.size());
    if (!plainId(id)) continue;
    auto text = platform::fs::readFile(platform::fs::join(path_, name));
    auto bytes = platform::fs::readFile(platform::fs::join(path_, id + ".bin"));
    // A skipped pair is only left out of the result; its files stay on disk.
    if (!text || !bytes || bytes->empty()) continue;
    // With exceptions off, malformed text gives a value that fails the object check below.
    const Value record = Value::parse(*text, nullptr, false);
    if (!record.is_object()) continue;
    // A record without a kind reads as 0, which matches neither kind and is skipped.
    const int kind = record.value("kind", 0);
    if (kind != static_cast<int>(HandIn::Kind::Picture) && kind != static_cast<int>(HandIn::Kind::Document)) continue;
    // The values are positional, so they must follow the field order of HandIn.
    HandIn handIn{id,
                  static_cast<HandIn::Kind>(kind),
                  platform::stringOf(record, "fileName"),
                  platform::stringOf(record, "contentType"),
                  platform::stringOf(record, "replaces"),
                  platform::stringOf(record, "pdfEditName"),
                  record.contains("made") && record["made"].is_number() ? record["made"].get<double>() : 0,
                  std::move(*bytes),
                  platform::stringOf(record, "document"),
                  platform::stringOf(record, "documentName")};
    if (handIn.fileName.empty() || handIn.contentType.empty()) continue;
    found.push_back(std::move(handIn));
  }
  // Copies without a numeric time count as 0 and so come first.
  std::stable_sort(found.begin(), found.end(), [](const HandIn& a, const HandIn& b) { return a.made < b.made; });
  return found;
}

}  // namespace nimbra::workflow
