#pragma once
// Keyed archives of records: a record writes its fields by key into an
// Archive and reads them back from one. The archive is a JSON object, kept
// in files written atomically.
//
//   struct Person {
//     std::string name; long long id = 0;
//     void encode(Archive& a) const { a.encode("name", name); a.encode("id", id); }
//     void decode(const Archive& a) { name = a.decodeString("name"); id = a.decodeInt64("id"); }
//   };
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {

class Archive;

template <class T>
concept Archivable = std::default_initializable<T> && requires(T t, const T ct, Archive& a,
                                                               const Archive& ca) {
  ct.encode(a);
  t.decode(ca);
};

class Archive {
 public:
  Archive() : object_(Value::object()) {}
  explicit Archive(Value object);

  void encode(const std::string& key, const std::string& value) { object_[key] = value; }
  void encode(const std::string& key, const char* value) { object_[key] = std::string(value ? value : ""); }
  void encode(const std::string& key, bool value) { object_[key] = value; }
  void encode(const std::string& key, int value) { object_[key] = static_cast<std::int64_t>(value); }
  void encode(const std::string& key, long value) { object_[key] = static_cast<std::int64_t>(value); }
  void encode(const std::string& key, long long value) { object_[key] = static_cast<std::int64_t>(value); }
  void encode(const std::string& key, unsigned long long value) { object_[key] = static_cast<std::uint64_t>(value); }
  void encode(const std::string& key, double value) { object_[key] = value; }
  // Lists and dictionaries from the server, kept as they are.
  void encodeValue(const std::string& key, const Value& value) { object_[key] = value; }
  // Stored as {"$data": "<Base64>"}.
  void encode(const std::string& key, const Bytes& value);
  void encode(const std::string& key, const std::optional<std::string>& value) {
    if (value) object_[key] = *value; else object_.erase(key);
  }

  template <Archivable T>
  void encodeObject(const std::string& key, const T& record) {
    object_[key] = archive(record);
  }
  template <Archivable T>
  void encodeObject(const std::string& key, const std::shared_ptr<T>& record) {
    if (record) object_[key] = archive(*record); else object_[key] = nullptr;
  }
  template <Archivable T>
  void encodeObjects(const std::string& key, const std::vector<T>& records) {
    Value list = Value::array();
    for (const auto& r : records) list.push_back(archive(r));
    object_[key] = std::move(list);
  }
  template <Archivable T>
  void encodeObjects(const std::string& key, const std::vector<std::shared_ptr<T>>& records) {
    Value list = Value::array();
    for (const auto& r : records) list.push_back(r ? archive(*r) : Value(nullptr));
    object_[key] = std::move(list);
  }

  [[nodiscard]] bool contains(const std::string& key) const;
  // Readers never throw: a missing or mistyped member gives `fallback`.
  // Strings read numbers as their text; numbers read numeric strings.
  std::string decodeString(const std::string& key, const std::string& fallback = "") const;
  [[nodiscard]] std::optional<std::string> decodeOptionalString(const std::string& key) const;
  std::int64_t decodeInt64(const std::string& key, std::int64_t fallback = 0) const;
  int decodeInt(const std::string& key, int fallback = 0) const;
  double decodeDouble(const std::string& key, double fallback = 0) const;
  [[nodiscard]] bool decodeBool(const std::string& key, bool fallback = false) const;
  Value decodeValue(const std::string& key) const;  // null when missing
  [[nodiscard]] std::optional<Bytes> decodeBytes(const std::string& key) const;

  template <Archivable T>
  [[nodiscard]] std::optional<T> decodeObject(const std::string& key) const {
    auto it = object_.find(key);
    if (it == object_.end() || !it->is_object()) return std::nullopt;
    return unarchive<T>(*it);
  }
  template <Archivable T>
  std::vector<T> decodeObjects(const std::string& key) const {
    std::vector<T> out;
    auto it = object_.find(key);
    if (it == object_.end() || !it->is_array()) return out;
    for (const auto& item : *it)
      if (item.is_object()) out.push_back(unarchive<T>(item));
    return out;
  }
  template <Archivable T>
  std::vector<std::shared_ptr<T>> decodeSharedObjects(const std::string& key) const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& r : decodeObjects<T>(key)) out.push_back(std::make_shared<T>(std::move(r)));
    return out;
  }

  const Value& value() const { return object_; }
  std::string toJson() const;

  // One record <-> its archive object.
  template <Archivable T>
  static Value archive(const T& record) {
    Archive a;
    record.encode(a);
    return std::move(a.object_);
  }
  template <Archivable T>
  static T unarchive(const Value& object) {
    T record{};
    record.decode(Archive(object));
    return record;
  }

  // The archive's text; parse() gives nullopt for text that is not a JSON object.
  [[nodiscard]] static std::optional<Archive> parse(std::string_view text);
  // Writes the archive atomically, readable by its owner only unless
  // `mode` says otherwise.
  [[nodiscard]] Result<void> saveToFile(const std::string& path, unsigned mode = fs::kPrivateFileMode) const;
  [[nodiscard]] static std::optional<Archive> loadFromFile(const std::string& path);

 private:
  Value object_;
};

// Whole-file helpers for one record, a list of records, or a Value.
template <Archivable T>
[[nodiscard]] Result<void> archiveToFile(const T& record, const std::string& path) {
  return Archive(Archive::archive(record)).saveToFile(path);
}
template <Archivable T>
[[nodiscard]] std::optional<T> unarchiveFromFile(const std::string& path) {
  auto a = Archive::loadFromFile(path);
  if (!a) return std::nullopt;
  return Archive::unarchive<T>(a->value());
}

}  // namespace platform
