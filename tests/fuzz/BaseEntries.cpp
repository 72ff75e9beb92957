// Entry functions of the platform/base parsers.
#include <cmath>

#include "platform/base/Archive.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

// Depth of a value without recursion, so the check itself cannot overflow.
int depthOf(const Value& root) {
  // Only arrays and objects count: a bare number has depth 0, {"a":[1]} has depth 2. The stack
  // holds pointers into the value, which must stay unchanged during the walk.
  int deepest = 0;
  std::vector<std::pair<const Value*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    // The entry is copied, not referenced, because pop_back() destroys it and the pushes below may
    // move the storage.
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d);
    for (const auto& child : *v) stack.push_back({&child, d + 1});
  }
  return deepest;
}

}  // namespace

int propertyList(const uint8_t* data, size_t size) {
  prepareProcess();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = platform::plist::parse(bytes);
  if (value) {
    NIMBRA_FUZZ_CHECK(depthOf(*value) <= platform::plist::kMaxDepth + 1);
    // What we write must read back to what we wrote.
    auto xml = platform::plist::toXml(*value);
    // A value that cannot be written as XML is no failure; the round trip is only demanded of what
    // toXml accepts.
    if (xml) {
      auto again = platform::plist::parse(*xml);
      NIMBRA_FUZZ_CHECK(again.ok());
      auto xml2 = platform::plist::toXml(*again);
      // The two texts are compared, so the writer has to be stable: the value read back must be
      // written byte for byte the same.
      NIMBRA_FUZZ_CHECK(xml2.ok() && *xml2 == *xml);
    }
  }
  // The user defaults over a file holding these bytes: never aborts, and a
  // file it cannot read is set aside, not overwritten.
  const std::string dir = platform::fs::join(platform::fs::libraryDir(), "fuzz-defaults");
  (void)platform::fs::remove(dir);  // a leftover only costs the next run a rewrite
  (void)platform::fs::makeDir(dir);  // the write below checks it
  const std::string path = platform::fs::join(dir, "defaults.plist");
  NIMBRA_FUZZ_CHECK(platform::fs::writeFileAtomic(path, std::string(bytes)));
  {
    // The inner scope ends the life of the defaults object before its folder is removed.
    platform::UserDefaults defaults(path);
    (void)defaults.dictionaryRepresentation();
    // Asked only when the parser refused the bytes: the original must then sit unchanged beside
    // the file under the ".unreadable" name. This comes before the write below, which gives the
    // path new content.
    if (!value) NIMBRA_FUZZ_CHECK(platform::fs::readFile(path + ".unreadable").value_or("") == bytes);
    NIMBRA_FUZZ_CHECK(defaults.setString("key", "fuzz"));
    NIMBRA_FUZZ_CHECK(defaults.synchronizeAndWait());
    // The value comes first in setString and the key second, so "key" is what is stored under
    // "fuzz".
    NIMBRA_FUZZ_CHECK(defaults.stringForKey("fuzz").value_or("") == "key");
  }
  (void)platform::fs::remove(dir);  // a leftover only costs the next run a rewrite
  return 0;
}

int jsonReply(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Value reply = platform::parseJson(text);
  // Text the parser refuses gives a discarded value, which is a valid outcome for arbitrary input.
  if (reply.is_discarded()) return 0;
  NIMBRA_FUZZ_CHECK(depthOf(reply) <= platform::kMaxJsonDepth);
  Value copy = reply;
  NIMBRA_FUZZ_CHECK(copy == reply);
  const std::string dumped = copy.dump();
  // Values are compared, not texts: dump() does not keep the input's spacing, so the text may
  // differ while the meaning is the same.
  NIMBRA_FUZZ_CHECK(platform::parseJson(dumped) == reply);
  if (reply.is_object()) {
    for (const auto& [key, member] : reply.items()) {
      (void)platform::stringOf(reply, key);
      (void)platform::textOf(member);
    }
  }
  return 0;
}

namespace {
// Serves as the nested object inside Record, both alone and in a list. The keys in encode and
// decode must match, or the round trip loses the field.
struct Leaf {
  std::string name;
  long long id = 0;
  void encode(platform::Archive& a) const {
    a.encode("name", name);
    a.encode("id", id);
  }
  void decode(const platform::Archive& a) {
    name = a.decodeString("name");
    id = a.decodeInt64("id");
  }
};
// Mixes the kinds of field an archive can carry, so one input reaches many of the decoders. A new
// field needs the same key in encode and decode.
struct Record {
  std::string text;
  std::optional<std::string> note;
  int count = 0;
  double amount = 0;
  bool flag = false;
  std::optional<platform::Bytes> blob;
  std::vector<Leaf> leaves;
  std::optional<Leaf> head;
  Value extra;
  void encode(platform::Archive& a) const {
    a.encode("text", text);
    a.encode("note", note);
    a.encode("count", count);
    a.encode("amount", amount);
    a.encode("flag", flag);
    // An empty blob or head writes no key at all, and decoding must then give an empty optional
    // again, not an empty value.
    if (blob) a.encode("blob", *blob);
    a.encodeObjects("leaves", leaves);
    if (head) a.encodeObject("head", *head);
    a.encodeValue("extra", extra);
  }
  void decode(const platform::Archive& a) {
    text = a.decodeString("text");
    note = a.decodeOptionalString("note");
    count = a.decodeInt("count");
    amount = a.decodeDouble("amount");
    flag = a.decodeBool("flag");
    blob = a.decodeBytes("blob");
    leaves = a.decodeObjects<Leaf>("leaves");
    head = a.decodeObject<Leaf>("head");
    extra = a.decodeValue("extra");
  }
};
}  // namespace

int archive(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = platform::Archive::parse(text);
  if (!parsed) return 0;
  // The input chooses which keys exist and what types they have, so a field may meet a missing or
  // wrongly typed value. Decoding has to cope with that; the comparison starts from the record it
  // produced, not from the input.
  Record record = platform::Archive::unarchive<Record>(parsed->value());
  (void)parsed->decodeInt64("id");
  (void)parsed->decodeDouble("id");
  // A decoded record archives and reads back to the same record.
  platform::Archive again(platform::Archive::archive(record));
  auto back = platform::Archive::parse(again.toJson());
  NIMBRA_FUZZ_CHECK(back.has_value());
  Record second = platform::Archive::unarchive<Record>(back->value());
  NIMBRA_FUZZ_CHECK(second.text == record.text && second.note == record.note &&
                    second.count == record.count && second.flag == record.flag &&
                    second.blob == record.blob && second.leaves.size() == record.leaves.size());
  // NaN is unequal to itself, so two NaN amounts have to be accepted explicitly.
  NIMBRA_FUZZ_CHECK(second.amount == record.amount ||
                    (std::isnan(second.amount) && std::isnan(record.amount)));
  return 0;
}

int base64(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Bytes survive the way out and back.
  const std::string encoded = platform::base64Encode(bytes);
  auto decoded = platform::base64Decode(encoded);
  // Holds for every input, the empty one included, since any bytes can be encoded.
  NIMBRA_FUZZ_CHECK(decoded && platform::stringFromBytes(*decoded) == bytes);
  // Text that decodes is the one way of writing its bytes.
  if (auto strict = platform::base64Decode(bytes))
    NIMBRA_FUZZ_CHECK(platform::base64Encode(*strict) == bytes);
  return 0;
}

int url(const uint8_t* data, size_t size) {
  Fields fields(data, size);
  // The fields are taken in a fixed order: URL, value, name, base. Changing the order gives every
  // saved input a different meaning.
  const std::string text = fields.next();
  if (auto parsed = platform::url::parse(text)) {
    (void)parsed->queryItems();
    (void)parsed->effectivePort();
    // What parses rebuilds into a text that parses to the same URL.
    const std::string rebuilt = parsed->toString();
    auto again = platform::url::parse(rebuilt);
    NIMBRA_FUZZ_CHECK(again.has_value());
    NIMBRA_FUZZ_CHECK(again->toString() == rebuilt);
    // Equal text is not enough: the parts are compared one by one to show that the rebuilt URL is
    // also split in the same places.
    NIMBRA_FUZZ_CHECK(again->scheme == parsed->scheme && again->host == parsed->host &&
                      again->port == parsed->port && again->path == parsed->path &&
                      again->query == parsed->query && again->fragment == parsed->fragment &&
                      again->user == parsed->user);
  }
  const std::string value = fields.next();
  // The results are dropped; these calls only have to survive arbitrary bytes in each encoding.
  for (auto encoding : {platform::TextEncoding::Utf8, platform::TextEncoding::Gb18030,
                        platform::TextEncoding::Latin1}) {
    (void)platform::url::unescape(value, encoding, true);
    (void)platform::url::escapeUrl(value, encoding, true);
    (void)platform::url::escapeUrl(value, encoding, false);
  }
  // A component escaped and unescaped is the same text.
  if (platform::isValidUtf8(value)) {
    // Asked only of valid UTF-8, because unescape is called here without naming another encoding.
    auto back = platform::url::unescape(platform::url::escapeComponent(value));
    NIMBRA_FUZZ_CHECK(back && *back == value);
  }
  const std::string name = fields.next();
  const std::string base = fields.next();
  const std::string query = platform::url::buildQuery({{name, value}});
  const std::string appended = platform::url::appendQuery(base, {{name, value}});
  // A base with "?" or "#" already has a query or a fragment, which changes where the added pair
  // lands, so the check is limited to bases without them.
  if (auto p = platform::url::parse(appended); p && base.find_first_of("#?") == std::string::npos &&
                                               platform::isValidUtf8(name) && platform::isValidUtf8(value)) {
    auto items = p->queryItems();
    // The pair is looked for at the end of the list because it was appended last.
    NIMBRA_FUZZ_CHECK(!items.empty() && items.back().first == name && items.back().second == value);
  }
  (void)query;
  return 0;
}

}  // namespace nimbra::fuzz
