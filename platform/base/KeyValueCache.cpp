#include "platform/base/KeyValueCache.h"

#include <cmath>
#include <fstream>
#include <set>

#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace platform {

// One file per entry, named by the MD5 of the key, holding
// {"key", "kind" (string|value|data), "expires", "value"}.

struct KeyValueCache::Shared {
  std::mutex mutex;
  double defaultTimeout;
  // The reason the last write that landed failed; cleared by one that
  // succeeded.
  std::optional<Error> lastFailure;
};

KeyValueCache::KeyValueCache(std::string folder, double defaultTimeout)
    : folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
  shared_->defaultTimeout = defaultTimeout;
  // Made again by every write, which reports when it cannot.
  (void)fs::makeDir(folder_);
}

double KeyValueCache::defaultTimeoutInterval() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->defaultTimeout;
}

void KeyValueCache::setDefaultTimeoutInterval(double seconds) {
  std::lock_guard lock(shared_->mutex);
  shared_->defaultTimeout = seconds;
}

std::string KeyValueCache::fileFor(const std::string& key) const {
  return fs::join(folder_, md5Hex(key) + ".kv");
}

double KeyValueCache::expiryFor(std::optional<double> timeout) const {
  double expires = Clock::now() + timeout.value_or(defaultTimeoutInterval());
  // JSON has no infinity: an endless lifetime is stored as a far future.
  if (std::isnan(expires)) expires = Clock::now();
  if (expires > 1e300) expires = 1e300;
  return expires;
}

Result<void> KeyValueCache::write(const std::string& key, const std::string& kind, Value payload,
                                  std::optional<double> timeout, Done done) {
  Value entry = {{"key", key}, {"kind", kind}, {"expires", expiryFor(timeout)}, {"value", std::move(payload)}};
  // Entries hold the server's replies, and with them session keys: only the
  // owner may read them (the writer makes the missing folders 0700).
  BackgroundWriter::shared().write(
      fileFor(key), entry.dump(-1, ' ', false, Value::error_handler_t::replace), fs::kPrivateFileMode,
      [shared = shared_, done = std::move(done)](Result<void> written) {
        {
          std::lock_guard lock(shared->mutex);
          if (written) shared->lastFailure.reset();
          else shared->lastFailure = written.error();
        }
        if (done) done(std::move(written));
      });
  std::lock_guard lock(shared_->mutex);
  if (shared_->lastFailure) return *shared_->lastFailure;
  return success();
}

Result<void> KeyValueCache::setObjectStreaming(
    const std::string& key, const std::function<bool(const std::function<bool(std::string_view)>& write)>& writeValue,
    std::optional<double> timeout) {
  // The same envelope as write(), with the value's text in place.
  Value head = {{"key", key}, {"kind", "value"}, {"expires", expiryFor(timeout)}};
  std::string opening = head.dump(-1, ' ', false, Value::error_handler_t::replace);
  opening.pop_back();  // the closing brace
  opening += ",\"value\":";
  const std::string path = fileFor(key);
  // On the writer's thread, after the writes handed over before it: an
  // older value of the key cannot land over this one.
  return BackgroundWriter::shared().perform([&]() -> Result<void> {
    return fs::writeFileAtomicStreaming(path, [&](const fs::ChunkWriter& write) {
      return write(opening) && writeValue(write) && write("}");
    }, fs::kPrivateFileMode);
  });
}

std::optional<Value> KeyValueCache::readLive(const std::string& key) const {
  const std::string path = fileFor(key);
  auto& writer = BackgroundWriter::shared();
  const bool onDisk = !writer.pending(path);
  auto text = writer.read(path);
  if (!text) return std::nullopt;
  // An entry an earlier version wrote readable by all is closed on sight;
  // it may never be written again. Reading it does not depend on that.
  if (onDisk) (void)fs::restrictToOwner(path);
  Value entry = parseJson(*text);
  // A damaged file, a hash collision or an expired entry all read as absent.
  if (!entry.is_object() || entry.value("key", Value()) != Value(key) ||
      !entry.contains("expires") || !entry["expires"].is_number()) {
    return std::nullopt;
  }
  if (entry["expires"].get<double>() <= Clock::now()) {
    // An expired file left behind still reads as absent.
    writer.remove(path);
    return std::nullopt;
  }
  return entry;
}

namespace {

// Reads an entry's envelope and hands the events of its "value" member on
// to another handler as they come.
class EntryReader : public nlohmann::json_sax<Value> {
 public:
  explicit EntryReader(nlohmann::json_sax<Value>& value) : value_(value) {}

  std::string entryKey, kind;
  std::optional<double> expires;
  bool sawValue = false;

  bool null() override { return scalar([&] { return value_.null(); }, Value()); }
  bool boolean(bool v) override { return scalar([&] { return value_.boolean(v); }, Value(v)); }
  bool number_integer(number_integer_t v) override {
    return scalar([&] { return value_.number_integer(v); }, Value(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar([&] { return value_.number_unsigned(v); }, Value(v));
  }
  bool number_float(number_float_t v, const string_t& s) override {
    return scalar([&] { return value_.number_float(v, s); }, Value(v));
  }
  bool string(string_t& v) override {
    if (forwarding()) return forward(value_.string(v), false);
    return scalar([] { return true; }, Value(v));
  }
  bool binary(binary_t& v) override {
    if (forwarding()) return forward(value_.binary(v), false);
    return true;
  }
  bool start_object(size_t n) override {
    if (forwarding()) return forward(value_.start_object(n), true);
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (forwarding()) return value_.key(k);
    if (depth_ == 1) member_ = k;
    return true;
  }
  bool end_object() override {
    if (inner_ > 0) return close(value_.end_object());
    --depth_;
    return true;
  }
  bool start_array(size_t n) override {
    if (forwarding()) return forward(value_.start_array(n), true);
    ++depth_;
    return true;
  }
  bool end_array() override {
    if (inner_ > 0) return close(value_.end_array());
    --depth_;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Inside the envelope, at its "value" member, or below it.
  bool forwarding() const { return inner_ > 0 || (depth_ == 1 && member_ == "value"); }

  bool forward(bool ok, bool opens) {
    if (inner_ == 0) sawValue = true;
    if (opens) ++inner_;
    return ok;
  }
  bool close(bool ok) {
    --inner_;
    return ok;
  }

  template <typename Forward>
  bool scalar(Forward forwardIt, const Value& v) {
    if (forwarding()) return forward(forwardIt(), false);
    if (depth_ != 1) return true;
    if (member_ == "key" && v.is_string()) entryKey = v.get<std::string>();
    else if (member_ == "kind" && v.is_string()) kind = v.get<std::string>();
    else if (member_ == "expires" && v.is_number()) expires = v.get<double>();
    return true;
  }

  nlohmann::json_sax<Value>& value_;
  int depth_ = 0, inner_ = 0;
  std::string member_;
};

}  // namespace

bool KeyValueCache::readObjectStreaming(const std::string& key, nlohmann::json_sax<Value>& events) const {
  const std::string path = fileFor(key);
  auto& writer = BackgroundWriter::shared();
  EntryReader entry(events);
  if (auto waiting = writer.pending(path)) {
    // Not on disk yet: read from the copy the writer holds.
    if (!*waiting || !Value::sax_parse(**waiting, &entry) || !entry.sawValue) return false;
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    (void)fs::restrictToOwner(path);  // as readLive does
    if (!Value::sax_parse(file, &entry) || !entry.sawValue) return false;
  }
  // A hash collision, another kind or an expired entry all read as absent.
  if (entry.entryKey != key || entry.kind != "value" || !entry.expires) return false;
  if (*entry.expires <= Clock::now()) {
    writer.remove(path);
    return false;
  }
  return true;
}

bool KeyValueCache::hasObjectForKey(const std::string& key) const { return readLive(key).has_value(); }

Result<void> KeyValueCache::setString(const std::string& value, const std::string& key,
                                      std::optional<double> timeout, Done done) {
  return write(key, "string", value, timeout, std::move(done));
}

Result<void> KeyValueCache::setObject(const Value& value, const std::string& key, std::optional<double> timeout,
                                      Done done) {
  if (value.is_binary()) {
    const auto& b = value.get_binary();
    return setData(Bytes(b.begin(), b.end()), key, timeout, std::move(done));
  }
  return write(key, "value", value, timeout, std::move(done));
}

Result<void> KeyValueCache::setData(const Bytes& value, const std::string& key, std::optional<double> timeout,
                                    Done done) {
  return write(key, "data", base64Encode(value), timeout, std::move(done));
}

std::optional<std::string> KeyValueCache::stringForKey(const std::string& key) const {
  auto entry = readLive(key);
  if (!entry) return std::nullopt;
  const Value& v = (*entry)["value"];
  if (!v.is_string() || (*entry)["kind"] == "data") return std::nullopt;
  return v.get<std::string>();
}

std::optional<Value> KeyValueCache::objectForKey(const std::string& key) const {
  auto entry = readLive(key);
  if (!entry) return std::nullopt;
  if ((*entry)["kind"] == "data") {
    auto bytes = base64Decode(textOf((*entry)["value"]));
    if (!bytes) return std::nullopt;
    return Value::binary(std::move(*bytes));
  }
  return (*entry)["value"];
}

std::optional<Bytes> KeyValueCache::dataForKey(const std::string& key) const {
  auto entry = readLive(key);
  if (!entry || (*entry)["kind"] != "data") return std::nullopt;
  return base64Decode(textOf((*entry)["value"]));
}

std::optional<double> KeyValueCache::expiryForKey(const std::string& key) const {
  auto entry = readLive(key);
  if (!entry) return std::nullopt;
  return (*entry)["expires"].get<double>();
}

void KeyValueCache::removeObjectForKey(const std::string& key) {
  // Gone from the disk before this returns, with any write of it still
  // pending: entries are often derived from data about to change (a
  // database's rows), and one left behind by a crash would be read instead
  // of that data at the next start. Removal is best effort: a file that
  // cannot go (a read-only folder) cannot have been written since either.
  (void)BackgroundWriter::shared().removeNow(fileFor(key));
}

void KeyValueCache::clearCache() {
  auto& writer = BackgroundWriter::shared();
  std::set<std::string> entries;
  for (const auto& name : fs::list(folder_))
    if (fs::extension(name) == "kv") entries.insert(fs::join(folder_, name));
  // Entries whose files have not landed yet go too.
  for (const auto& path : writer.pendingIn(folder_))
    if (fs::extension(path) == "kv") entries.insert(path);
  for (const auto& path : entries) writer.remove(path);  // best effort, as above
}

}  // namespace platform
