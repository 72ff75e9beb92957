#include "platform/device/Keychain.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"

namespace platform {

namespace {

std::mutex gMutex;

// The file as this process last read or wrote it, with its path and stamp:
// while the file keeps that stamp it is not read and parsed again (a
// calendar mirror's thousands of pairs of ids would cost a parse of the
// whole file at each look-up and each batch). Under gMutex.
struct Kept {
  std::string path;
  std::optional<fs::FileStamp> stamp;
  Value root;
};
Kept& kept() {
  static auto* made = new Kept;
  return *made;
}

// The file: {"items": [{"service", "account", "accessible", "data"}, ...]},
// as kept while it is unchanged. A change made to it is kept only once
// writeAll() has written it.
Value& readAll() {
  Kept& k = kept();
  const std::string file = Keychain::path();
  const auto stamp = fs::fileStamp(file);
  if (k.path == file && k.stamp && k.stamp == stamp) return k.root;
  k.path = file;
  // Taken before the read: a change racing in after it reads again.
  k.stamp = stamp;
  auto root = plist::readOwnedFile(file);
  k.root = root && root->is_object() ? std::move(*root) : Value::object();
  // A file set aside as unreadable is no more: the next look reads again.
  if (!root) k.stamp.reset();
  return k.root;
}

bool writeAll(const Value& root) {
  Kept& k = kept();
  const std::string file = Keychain::path();
  // Until written, the changed root is not what the file holds.
  k.stamp.reset();
  (void)fs::makeDir(fs::parentDir(file));  // a missing folder fails the write below
  auto xml = plist::toXml(root);
  if (!xml) return false;
  fs::FileStamp written;
  if (!fs::writeFileAtomic(file, *xml, 0600, &written)) return false;
  if (&root == &k.root && k.path == file) k.stamp = written;
  return true;
}

Value& itemList(Value& root) {
  auto it = root.find("items");
  if (it == root.end() || !it->is_array()) root["items"] = Value::array();
  return root["items"];
}

Value toEntry(const Keychain::Item& item) {
  Value entry = Value::object();
  entry["service"] = item.service;
  entry["account"] = item.account;
  entry["accessible"] = item.accessible;
  entry["data"] = plist::dataValue(item.data);
  return entry;
}

Keychain::Item fromEntry(const Value& entry) {
  Keychain::Item item;
  item.service = stringOf(entry, "service");
  item.account = stringOf(entry, "account");
  item.accessible = stringOf(entry, "accessible");
  auto it = entry.find("data");
  if (it != entry.end()) item.data = plist::dataOf(*it).value_or(Bytes{});
  return item;
}

bool matches(const Value& entry, const std::string& service, const std::string& account) {
  return entry.is_object() && stringOf(entry, "service") == service &&
         stringOf(entry, "account") == account;
}

}  // namespace

std::string Keychain::path() { return fs::join(fs::libraryDir(), "keychain.plist"); }

bool Keychain::add(const Item& item) {
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  Value& list = itemList(root);
  for (const auto& entry : list) {
    if (matches(entry, item.service, item.account)) return false;
  }
  list.push_back(toEntry(item));
  return writeAll(root);
}

bool Keychain::set(const Item& item) {
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  Value& list = itemList(root);
  for (auto& entry : list) {
    if (matches(entry, item.service, item.account)) {
      entry = toEntry(item);
      return writeAll(root);
    }
  }
  list.push_back(toEntry(item));
  return writeAll(root);
}

bool Keychain::setAll(const std::vector<Item>& items) {
  if (items.empty()) return true;
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  Value& list = itemList(root);
  // Where each item is now, so that a batch costs one pass over the file.
  std::map<std::pair<std::string, std::string>, size_t> at;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object()) at.emplace(std::make_pair(stringOf(list[i], "service"), stringOf(list[i], "account")), i);
  for (const Item& item : items) {
    auto [it, added] = at.emplace(std::make_pair(item.service, item.account), list.size());
    if (added) list.push_back(toEntry(item));
    else list[it->second] = toEntry(item);
  }
  return writeAll(root);
}

std::optional<Keychain::Item> Keychain::find(const std::string& service,
                                             const std::string& account) {
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  for (const auto& entry : itemList(root)) {
    if (matches(entry, service, account)) return fromEntry(entry);
  }
  return std::nullopt;
}

bool Keychain::remove(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  Value& list = itemList(root);
  bool removed = false;
  for (size_t i = list.size(); i-- > 0;) {
    if (matches(list[i], service, account)) {
      list.erase(i);
      removed = true;
    }
  }
  if (!removed) return false;
  return writeAll(root);
}

std::vector<Keychain::Item> Keychain::items() {
  std::lock_guard<std::mutex> lock(gMutex);
  Value& root = readAll();
  std::vector<Item> out;
  for (const auto& entry : itemList(root)) {
    if (entry.is_object()) out.push_back(fromEntry(entry));
  }
  return out;
}

}  // namespace platform
