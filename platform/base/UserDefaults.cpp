#include "platform/base/UserDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/Ids.h"
#include "platform/base/PropertyList.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace platform {

namespace {

// The member of the property list that names the files of the large
// values, as { key: file name }. Reserved: no value can be set under it.
constexpr const char* kValueFilesKey = "platform.valueFiles";
// A data value's file holds its bytes as they are (no Base64, nothing to
// parse); any other value's file is its JSON text, which reads back several
// times faster than a property list of the same value (a directory tree of
// 100,000 people: about a second against eight). A value JSON cannot carry
// (data or a number that is not finite inside it) is kept as a property
// list, as older versions kept every large value.
constexpr const char* kDataExtension = "data";
constexpr const char* kJsonExtension = "json";
constexpr const char* kPlistExtension = "plist";

std::string standardPath() {
  return fs::join(fs::preferencesDir(), Device::bundleIdentifier() + ".plist");
}

// "<folder>/name.plist" keeps its large values in "<folder>/name.values/".
std::string valuesFolder(const std::string& path) {
  std::string stem = path;
  if (fs::extension(stem) == kPlistExtension) stem.resize(stem.size() - 1 - std::char_traits<char>::length(kPlistExtension));
  return stem + ".values";
}

// How large a value is once stored, and whether the file can carry it at
// all. The XML text of a large value is kept, so that it is made once.
struct Measure {
  bool carried = false;
  size_t size = 0;
  std::shared_ptr<const std::string> xml;
};

// What a value's XML text holds at least, counted until it passes `limit`;
// `json` is cleared when JSON cannot carry the value as it is (data, a
// number that is not finite, a text that is not UTF-8).
size_t xmlLowerBound(const Value& value, size_t limit, bool& json) {
  switch (value.type()) {
    case Value::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (!isValidUtf8(text)) json = false;
      return text.size() + 17;  // <string></string>
    }
    case Value::value_t::array: {
      size_t size = 15;  // <array></array>
      for (const auto& element : value) {
        if (size > limit) break;
        size += xmlLowerBound(element, limit, json);
      }
      return size;
    }
    case Value::value_t::object: {
      size_t size = 11;  // <dict></dict>
      for (auto it = value.begin(); it != value.end() && size <= limit; ++it) {
        if (!isValidUtf8(it.key())) json = false;
        size += it.key().size() + 11 + xmlLowerBound(it.value(), limit, json);  // <key></key>
      }
      return size;
    }
    case Value::value_t::binary: json = false; return value.get_binary().size() / 3 * 4;
    case Value::value_t::number_float:
      if (!std::isfinite(value.get<double>())) json = false;
      return 13;  // <real></real>
    default: return 7;
  }
}

// Whether JSON can carry the whole value as it is.
bool jsonCarries(const Value& value) {
  bool json = true;
  (void)xmlLowerBound(value, SIZE_MAX, json);
  return json;
}

Measure measure(const Value& value, bool keepXml) {
  if (value.is_binary()) return {true, (value.get_binary().size() + 2) / 3 * 4, nullptr};
  bool json = true;
  const size_t bound = xmlLowerBound(value, UserDefaults::kOutOfLineBytes, json);
  // Clearly large: it goes to a file of its own, as JSON when JSON carries
  // it, so its XML is never made.
  if (bound > UserDefaults::kOutOfLineBytes && json && jsonCarries(value)) return {true, bound, nullptr};
  auto xml = plist::toXml(value);
  if (!xml) return {};
  Measure m{true, xml->size(), nullptr};
  if (keepXml && m.size > UserDefaults::kOutOfLineBytes && !jsonCarries(value))
    m.xml = std::make_shared<const std::string>(std::move(*xml));
  return m;
}

// A key XML can carry (valid UTF-8, no control characters).
bool keyCarried(const std::string& key) { return plist::toXml(Value{{key, 0}}).ok(); }

std::shared_ptr<const Value> readValueFile(const std::string& file) {
  if (fs::extension(file) == kDataExtension) {
    auto bytes = fs::readFile(file);
    if (!bytes) return nullptr;
    return std::make_shared<const Value>(Value::binary(Bytes(bytes->begin(), bytes->end())));
  }
  if (fs::extension(file) == kJsonExtension) {
    auto text = fs::readFile(file);
    if (!text) return nullptr;
    Value value = parseJson(*text);
    if (value.is_discarded()) return nullptr;
    return std::make_shared<const Value>(std::move(value));
  }
  auto value = plist::readFile(file);
  if (!value) return nullptr;
  return std::make_shared<const Value>(std::move(*value));
}

// The folder of large values, readable by its owner only.
void makeValuesFolder(const std::string& folder) {
  if (!fs::isDirectory(folder) && fs::makeDir(folder)) ::chmod(folder.c_str(), 0700);
}


}  // namespace

struct UserDefaults::Store {
  struct Entry {
    // Null for a large value not read from its file yet: a list naming
    // large values is read in a moment, each value when first asked for.
    std::shared_ptr<const Value> value;
    // Position in the property list: a changed key keeps its place.
    uint64_t order = 0;
    // False for a text read from an older file that XML cannot carry: kept
    // in memory, left out of the file so that it cannot stop every write.
    bool carried = true;
    bool large = false;
    // The large value's own file, once written; its XML until then.
    std::string file;
    std::shared_ptr<const std::string> xml;
  };

  // Serialises writing and reading the files; taken before `mutex`, and
  // never held while waiting for another object's.
  std::mutex writeMutex;
  // Guards the fields below; held only to read or change memory.
  mutable std::mutex mutex;
  std::string path;
  std::unordered_map<std::string, Entry> entries;
  uint64_t nextOrder = 0;
  // Keys changed in memory and not yet in the file.
  std::unordered_set<std::string> dirty;
  bool writeQueued = false;
  // Why the last write of the file failed; cleared by one that landed.
  std::optional<Error> lastWriteError;
  bool closed = false;
  // The file as this object last wrote or read it.
  std::optional<fs::FileStamp> stamp;
  // The value files that this file names.
  std::set<std::string> committedFiles;

  std::shared_ptr<const Value> find(const std::string& key) {
    for (int attempt = 0;; ++attempt) {
      std::string file, target;
      {
        std::lock_guard lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) return nullptr;
        if (it->second.value) return it->second.value;
        file = it->second.file;
        target = path;
      }
      // Read without holding the lock: other keys stay readable meanwhile.
      auto value = readValueFile(fs::join(valuesFolder(target), file));
      if (value) {
        std::lock_guard lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) return nullptr;
        if (it->second.file == file && !it->second.value) it->second.value = value;
        return it->second.value ? it->second.value : value;
      }
      // Its file is gone: another writer replaced the value since the list
      // was read. The list names the new one.
      if (attempt > 0) return nullptr;
      std::lock_guard w(writeMutex);
      refreshLocked(false);
    }
  }

  // Sets (or with nullopt removes) the entry of a key in memory and
  // schedules the write; with `mutex` held. The last write's failure, if
  // it failed.
  static Result<void> put(const std::shared_ptr<Store>& self, const std::string& key, std::optional<Entry> entry) {
    auto it = self->entries.find(key);
    if (!entry) {
      if (it == self->entries.end()) return self->lastOutcome();
      self->entries.erase(it);
    } else if (it != self->entries.end()) {
      entry->order = it->second.order;
      it->second = std::move(*entry);
    } else {
      entry->order = self->nextOrder++;
      self->entries.emplace(key, std::move(*entry));
    }
    self->dirty.insert(key);
    if (!self->writeQueued) {
      self->writeQueued = true;
      schedule(self);
    }
    return self->lastOutcome();
  }

  // With `mutex` held.
  Result<void> lastOutcome() const {
    if (lastWriteError) return *lastWriteError;
    return success();
  }

  // Both with writeMutex held.
  Result<void> writeLocked();
  void refreshLocked(bool force);

  Result<void> write() {
    std::lock_guard w(writeMutex);
    return writeLocked();
  }

  static void schedule(const std::shared_ptr<Store>& self) {
    // Changes made before the job starts all go in its one write.
    BackgroundWriter::shared().post([weak = std::weak_ptr<Store>(self)]() -> Result<void> {
      // A failure shows at the next change or synchronize().
      if (auto store = weak.lock()) (void)store->write();
      return success();
    });
  }
};

namespace {

using Store = UserDefaults::Store;

struct Registry {
  std::mutex mutex;
  std::vector<std::weak_ptr<Store>> stores;
  pid_t owner = 0;
};

Registry& registry() {
  static auto* r = new Registry;  // outlives the flush at exit
  return *r;
}

std::vector<std::shared_ptr<Store>> liveStores() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::shared_ptr<Store>> live;
  for (const auto& weak : r.stores)
    if (auto s = weak.lock()) live.push_back(std::move(s));
  return live;
}

void enroll(const std::shared_ptr<Store>& store) {
  static std::once_flag once;
  std::call_once(once, [] {
    // What the flush at exit uses is made now, so that it is destroyed after
    // the flush has run, not before.
    (void)plist::toXml(Value{{"k", Value::array({1, -1, 1.5, true, "t", Value::binary({1})})}});
    (void)makeUuid();
    (void)BackgroundWriter::shared();
    registry().owner = ::getpid();
    std::atexit([] {
      // A child made by fork() leaves its parent's changes to the parent.
      if (::getpid() == registry().owner) UserDefaults::flushAll();
    });
  });
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.stores, [](const std::weak_ptr<Store>& s) { return s.expired(); });
  r.stores.push_back(store);
}

// Before an object reads the file, every other object on it in this process
// writes its pending changes.
void flushOthers(const Store* self, const std::string& path) {
  for (const auto& other : liveStores()) {
    if (other.get() == self) continue;
    {
      std::lock_guard lock(other->mutex);
      if (other->path != path) continue;
    }
    // Also when nothing is left pending: a write that has taken the changes
    // may still be under way, and this waits for it to land.
    (void)other->write();  // its own synchronize() reports a failure
  }
}

}  // namespace

Result<void> Store::writeLocked() {
  struct Item {
    std::string key;
    Entry entry;
  };
  {
    std::lock_guard lock(mutex);
    writeQueued = false;
    if (closed || dirty.empty()) return success();
  }
  // Another process wrote the file since we read it: its changes are taken
  // in first, with ours over them key by key, so that writing our memory
  // does not bring back what it removed or undo what it set.
  refreshLocked(false);

  std::vector<Item> items;
  std::unordered_set<std::string> taken;
  std::string target;
  {
    std::lock_guard lock(mutex);
    if (closed || dirty.empty()) return success();
    target = path;
    taken.swap(dirty);
    items.reserve(entries.size());
    for (const auto& [key, entry] : entries) items.push_back({key, entry});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.entry.order < b.entry.order; });

  const std::string folder = valuesFolder(target);
  struct Fresh {
    std::string key, file;
    std::shared_ptr<const Value> value;
  };
  std::vector<Fresh> fresh;
  auto fail = [&](Error error) -> Result<void> {
    for (const auto& f : fresh) (void)fs::remove(fs::join(folder, f.file));  // named by no file: unused
    std::lock_guard lock(mutex);
    dirty.merge(taken);
    lastWriteError = error;
    return error;
  };

  Value root = Value::object();
  Value files = Value::object();
  std::set<std::string> named;
  for (auto& [key, entry] : items) {
    if (!entry.carried) continue;
    if (!entry.large) {
      root[key] = *entry.value;
      continue;
    }
    if (entry.file.empty()) {
      const bool data = entry.value->is_binary();
      const bool json = !data && !entry.xml && jsonCarries(*entry.value);
      std::string xml;
      std::string_view bytes;
      if (data) {
        const auto& b = entry.value->get_binary();
        bytes = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
      } else if (entry.xml) {
        bytes = *entry.xml;
      } else if (!json) {
        auto made = plist::toXml(*entry.value);
        if (!made) continue;  // measured as carried when stored; cannot happen
        xml = std::move(*made);
        bytes = xml;
      }
      // Owner only; when it cannot be made, the write below fails.
      makeValuesFolder(folder);
      const std::string file =
          makeUuid() + "." + (data ? kDataExtension : json ? kJsonExtension : kPlistExtension);
      // Owner only, like the list: a large value may be a login reply.
      auto written =
          json ? fs::writeFileAtomicStreaming(
                     fs::join(folder, file), [&](const fs::ChunkWriter& write) { return writeJson(*entry.value, write); },
                     0600)
               : fs::writeFileAtomic(fs::join(folder, file), bytes, 0600, nullptr);
      if (!written) return fail(written.error());
      fresh.push_back({key, file, entry.value});
      entry.file = file;
    }
    files[key] = entry.file;
    named.insert(entry.file);
  }
  if (!files.empty()) root[kValueFilesKey] = std::move(files);

  auto xml = plist::toXml(root);
  if (!xml) return fail(xml.error());
  fs::FileStamp written;
  // Owner only: the defaults hold the last login reply with its session key.
  if (auto landed = fs::writeFileAtomic(target, *xml, 0600, &written); !landed) return fail(landed.error());

  std::vector<std::string> stale;
  {
    std::lock_guard lock(mutex);
    stamp = written;
    lastWriteError.reset();
    for (const auto& f : fresh) {
      auto it = entries.find(f.key);
      if (it != entries.end() && it->second.value == f.value) {
        it->second.file = f.file;
        it->second.xml.reset();
      }
    }
    for (const auto& file : committedFiles)
      if (!named.count(file)) stale.push_back(file);
    committedFiles = std::move(named);
  }
  // Only now that the list no longer names them.
  for (const auto& file : stale) (void)fs::remove(fs::join(folder, file));
  return success();
}

void Store::refreshLocked(bool force) {
  std::string target;
  std::unordered_map<std::string, std::shared_ptr<const Value>> known;  // by file name; null: not read yet
  const auto now = [&] {
    std::lock_guard lock(mutex);
    target = path;
    return fs::fileStamp(target);
  }();
  {
    std::lock_guard lock(mutex);
    if (!force && now == stamp) return;
    for (const auto& [key, entry] : entries)
      if (!entry.file.empty()) known.emplace(entry.file, entry.value);
  }

  std::unordered_map<std::string, Entry> read;
  std::set<std::string> named;
  uint64_t order = 0;
  // A file that cannot be read is set aside rather than overwritten by the
  // next change: the defaults start empty and nothing is lost.
  auto root = plist::readOwnedFile(target);
  if (root && root->is_object()) {
    Value files;
    if (auto it = root->find(kValueFilesKey); it != root->end()) {
      files = std::move(*it);
      root->erase(it);
    }
    for (auto& [key, value] : root->items()) {
      const Measure m = measure(value, false);
      Entry entry;
      entry.order = order++;
      entry.carried = m.carried && keyCarried(key);
      // A list written by an older version holds its large values inside;
      // they move to files of their own at the next write.
      entry.large = m.carried && m.size > UserDefaults::kOutOfLineBytes;
      entry.value = std::make_shared<const Value>(std::move(value));
      read[key] = std::move(entry);
    }
    const std::string folder = valuesFolder(target);
    if (files.is_object()) {
      for (const auto& [key, name] : files.items()) {
        if (!name.is_string() || !fs::isSafeName(name.get_ref<const std::string&>())) continue;
        const std::string& file = name.get_ref<const std::string&>();
        // Files are never rewritten under the same name: a name already
        // read is the same value. Others are read when asked for.
        auto it = known.find(file);
        std::shared_ptr<const Value> value = it != known.end() ? it->second : nullptr;
        if (!value && !fs::exists(fs::join(folder, file))) continue;  // gone: the key reads as absent
        Entry entry;
        entry.order = order++;
        entry.carried = keyCarried(key);
        entry.large = true;
        entry.file = file;
        entry.value = std::move(value);
        read[key] = std::move(entry);
        named.insert(file);
      }
    }
  }

  std::lock_guard lock(mutex);
  // Changes not yet written win over what the file says.
  for (const auto& key : dirty) {
    auto mine = entries.find(key);
    if (mine == entries.end()) {
      read.erase(key);
      continue;
    }
    Entry entry = mine->second;
    auto there = read.find(key);
    entry.order = there != read.end() ? there->second.order : order++;
    read[key] = std::move(entry);
  }
  entries = std::move(read);
  nextOrder = order;
  stamp = now;
  committedFiles = std::move(named);
}

// ---------------------------------------------------------------------------

UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults* shared = [] {
    auto* d = new UserDefaults(standardPath());
    registerResetHook([d] { d->reopen(standardPath()); });
    return d;
  }();
  return *shared;
}

UserDefaults::UserDefaults(std::string path) : store_(std::make_shared<Store>()) {
  store_->path = std::move(path);
  flushOthers(store_.get(), store_->path);
  enroll(store_);
  std::lock_guard w(store_->writeMutex);
  store_->refreshLocked(true);
}

UserDefaults::~UserDefaults() {
  std::lock_guard w(store_->writeMutex);
  (void)store_->writeLocked();  // nobody is left to tell
  std::lock_guard lock(store_->mutex);
  store_->closed = true;
}

const std::string& UserDefaults::path() const { return store_->path; }

void UserDefaults::reopen(std::string path) {
  std::lock_guard w(store_->writeMutex);
  std::string old;
  {
    std::lock_guard lock(store_->mutex);
    old = store_->path;
  }
  // Changes of a sandbox whose folder is gone are dropped with it, rather
  // than writing the folder back.
  if (path == old || fs::isDirectory(fs::parentDir(old))) (void)store_->writeLocked();
  {
    std::lock_guard lock(store_->mutex);
    store_->path = std::move(path);
    store_->entries.clear();
    store_->dirty.clear();
    store_->committedFiles.clear();
    store_->stamp.reset();
    store_->lastWriteError.reset();
    store_->nextOrder = 0;
  }
  store_->refreshLocked(true);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return textOf(*v);
  return std::nullopt;
}

long long UserDefaults::integerForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return 0;
  // Unsigned first: is_number_integer() is true for unsigned numbers too, and
  // one above 2^63 read as signed would come back negative.
  if (v->is_number_unsigned()) {
    const auto u = v->get<unsigned long long>();
    return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
  }
  if (v->is_number_integer()) return v->get<long long>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return LLONG_MAX;
    if (d <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(d);
  }
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) return longLongValue(v->get_ref<const std::string&>());
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) return doubleValue(v->get_ref<const std::string&>());
  return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return boolValue(v->get_ref<const std::string&>());
  return false;
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v) return std::nullopt;
  return plist::dataOf(*v);
}

std::optional<Value> UserDefaults::arrayForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v || !v->is_array()) return std::nullopt;
  return *v;
}

std::optional<Value> UserDefaults::dictionaryForKey(const std::string& key) const {
  auto v = store_->find(key);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}

namespace {

Error refused(const std::string& key, const char* why) {
  return Error(Error::Code::RefusedInput, "the setting \"" + key + "\" cannot be stored: " + why);
}

}  // namespace

Result<void> UserDefaults::store(const std::string& key, std::optional<Value> value) {
  if (key == kValueFilesKey) return refused(key, "the name is reserved");
  Store::Entry entry;
  if (value) {
    // A key or value the file cannot carry (a control character in a text)
    // is refused here; kept in memory it would make every later write fail.
    if (!keyCarried(key)) return refused(key, "its name holds a character a property list cannot carry");
    Measure m = measure(*value, true);
    if (!m.carried) return refused(key, "it holds a text a property list cannot carry");
    entry.large = m.size > kOutOfLineBytes;
    entry.xml = std::move(m.xml);
    entry.value = std::make_shared<const Value>(std::move(*value));
  }
  std::lock_guard lock(store_->mutex);
  return store_->put(store_, key, value ? std::optional<Store::Entry>(std::move(entry)) : std::nullopt);
}

Result<void> UserDefaults::storeStreamed(const std::string& key, bool data, const Producer& produce) {
  if (key == kValueFilesKey) return refused(key, "the name is reserved");
  if (!keyCarried(key)) return refused(key, "its name holds a character a property list cannot carry");
  std::string target;
  {
    std::lock_guard lock(store_->mutex);
    target = store_->path;
  }
  // The value goes to its file now, on the caller's thread (background
  // work: it is large): it is never held here, and the list that names it
  // is written later like any change.
  const std::string folder = valuesFolder(target);
  makeValuesFolder(folder);
  const std::string file = makeUuid() + "." + (data ? kDataExtension : kJsonExtension);
  if (auto written = fs::writeFileAtomicStreaming(fs::join(folder, file), produce, 0600); !written) {
    (void)fs::remove(fs::join(folder, file));  // nothing of it may be left; the write's failure is told
    return written;
  }
  Store::Entry entry;
  entry.large = true;
  entry.file = file;
  std::lock_guard lock(store_->mutex);
  if (store_->path != target) {
    // The defaults were pointed at another file meanwhile.
    (void)fs::remove(fs::join(folder, file));  // named by no list: unused either way
    return Error(Error::Code::Cancelled, "the defaults moved to another file while \"" + key + "\" was written");
  }
  return store_->put(store_, key, std::move(entry));
}

Result<void> UserDefaults::setObject(const Value& value, const std::string& key) {
  if (value.is_null() || value.is_discarded()) return store(key, std::nullopt);
  return store(key, value);
}

Result<void> UserDefaults::setString(const std::string& value, const std::string& key) {
  return store(key, Value(value));
}
Result<void> UserDefaults::setInteger(long long value, const std::string& key) {
  return store(key, Value(static_cast<int64_t>(value)));
}
Result<void> UserDefaults::setDouble(double value, const std::string& key) { return store(key, Value(value)); }
Result<void> UserDefaults::setBool(bool value, const std::string& key) { return store(key, Value(value)); }
Result<void> UserDefaults::setData(const Bytes& value, const std::string& key) {
  return store(key, plist::dataValue(value));
}
Result<void> UserDefaults::removeObjectForKey(const std::string& key) { return store(key, std::nullopt); }
Result<void> UserDefaults::setObjectStreaming(const std::string& key, const Producer& produce) {
  return storeStreamed(key, false, produce);
}
Result<void> UserDefaults::setDataStreaming(const std::string& key, const Producer& produce) {
  return storeStreamed(key, true, produce);
}

namespace {

// Writes what `store` has pending and reads its file again when another
// writer changed it; on the background writer's thread.
Result<void> synchronizeStore(const std::shared_ptr<Store>& store) {
  std::string path;
  {
    std::lock_guard lock(store->mutex);
    path = store->path;
  }
  flushOthers(store.get(), path);
  std::lock_guard w(store->writeMutex);
  Result<void> written = store->writeLocked();
  store->refreshLocked(false);
  return written;
}

}  // namespace

void UserDefaults::synchronize(BackgroundWriter::Done done) {
  BackgroundWriter::shared().post([store = store_] { return synchronizeStore(store); }, std::move(done));
}

Result<void> UserDefaults::synchronizeAndWait() {
  return BackgroundWriter::shared().perform([store = store_] { return synchronizeStore(store); });
}

void UserDefaults::reload() {
  flushOthers(store_.get(), path());
  std::lock_guard w(store_->writeMutex);
  (void)store_->writeLocked();  // what could not be written stays in memory
  store_->refreshLocked(true);
}

Value UserDefaults::dictionaryRepresentation() const {
  std::vector<std::pair<uint64_t, std::pair<std::string, std::shared_ptr<const Value>>>> items;
  {
    std::lock_guard lock(store_->mutex);
    items.reserve(store_->entries.size());
    for (const auto& [key, entry] : store_->entries) items.push_back({entry.order, {key, entry.value}});
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Value all = Value::object();
  for (const auto& [order, item] : items) {
    auto value = item.second ? item.second : store_->find(item.first);
    if (value) all[item.first] = *value;
  }
  return all;
}

bool UserDefaults::waitForWrites(double timeout) { return BackgroundWriter::shared().flush(timeout); }

void UserDefaults::flushAll() {
  for (const auto& store : liveStores()) (void)store->write();  // at exit nobody is left to tell
}

}  // namespace platform
