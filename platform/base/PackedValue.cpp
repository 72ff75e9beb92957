/*
 * Stores a tree of JSON-like values as nodes in one mapped buffer and reads it back from there.
 * Data comes in through Builder, either from a Value by recursion or from JSON text through
 * JsonReader, and finish() moves the buffer and key table into a PackedValue. Node is only an
 * owner pointer and a position, so each read decodes the bytes again, and key texts come from the
 * owner's table by number. Output goes through toValue(), or through JsonPieces, which collects
 * text and passes it on in chunks. A failed reservation is remembered in the builder and turns the
 * final result into null.
 */
#include "platform/base/PackedValue.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace platform {

// Layout: every node starts with its Kind as one byte.
//   Null                 -
//   Boolean              one byte, 0 or 1
//   Integer, Unsigned,   eight bytes, as the machine keeps them
//   Real
//   String, Binary       the length (LEB128), then the bytes
//   Array                the count (LEB128), then four bytes per element:
//                        the position of its node
//   Object               the count (LEB128), then eight bytes per member:
//                        the key's number, the position of its value
// Children are always written before their parent, anywhere before it.

namespace {

using Offset = PackedValue::Builder::Offset;

// The capacity kept beside the buffer is a multiple of this, so that it equals the length handed
// to mremap and munmap.
constexpr size_t kPage = 4096;

// Memory for the buffer straight from the kernel, grown with mremap: a
// buffer of tens of megabytes moves to its larger place without being
// copied, so it never stands in memory twice while it grows.
uint8_t* growMapping(uint8_t* data, size_t capacity, size_t wanted) {
  // Rounded up to whole pages: 4097 becomes 8192, 4096 stays. Callers do the same rounding
  // themselves when they record the new capacity, so the two calculations must stay alike.
  wanted = (wanted + kPage - 1) / kPage * kPage;
  void* moved = data ? ::mremap(data, capacity, wanted, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure an existing mapping is left as it was and still belongs to the caller, which must
  // keep its old pointer and capacity.
  return moved == MAP_FAILED ? nullptr : static_cast<uint8_t*>(moved);
}

// The capacity must be the full mapped length, not the bytes used. A null pointer is what finish()
// leaves behind in the builder, and is skipped.
void releaseMapping(uint8_t* data, size_t capacity) {
  if (data) ::munmap(data, capacity);
}

// Seven bits per byte, lowest first, with the top bit set on every byte but the last: 300 becomes
// AC 02. Returns the bytes written, at most 10 for a 64-bit value, which is the room callers
// reserve.
size_t putVarint(uint8_t* out, uint64_t value) {
  size_t n = 0;
  while (value >= 0x80) {
    out[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<uint8_t>(value);
  return n;
}

// Leaves `in` just past the number, where the text or the child table begins; some callers call it
// only for that step. It is given no end, so `in` must point at something putVarint() wrote.
uint64_t getVarint(const uint8_t*& in) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *in++;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

// Copied rather than read through a uint32_t pointer, because the tables follow a tag and a count
// of varying length and so may start at an odd address.
uint32_t getU32(const uint8_t* in) {
  uint32_t v;
  std::memcpy(&v, in, sizeof v);
  return v;
}

// Texts that XML and JSON readers take as they are: well-formed UTF-8
// without overlong forms, surrogates or code points above U+10FFFF.
bool validUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, and bytes
    // above F4 because they would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    // The lead byte and all its followers must fit: E2 82 at the end of the text has 2 bytes left
    // but needs 3, so it is refused before p[2] is read.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each follower adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to the
    // surrogate U+D800, and F4 90 80 80 to 0x110000.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += extra + 1;
  }
  return true;
}

// A text as Value::dump writes it (no escaping of non-ASCII, invalid UTF-8
// replaced).
void appendJsonString(std::string& out, std::string_view text) {
  if (!validUtf8(text)) {
    out += Value(std::string(text)).dump(-1, ' ', false, Value::error_handler_t::replace);
    return;
  }
  out += '"';
  // Start of the run not yet copied. Runs without escapes are appended whole: for a"b, the quote
  // at index 1 flushes a, adds the escape and moves this to 2, and the last flush adds b.
  size_t plain = 0;
  auto flushPlain = [&](size_t upTo) {
    out.append(text.data() + plain, upTo - plain);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    // Bytes of multi-byte characters are all 0x80 or more, so they stay in the run unchanged.
    if (!escape && c >= 0x20) continue;
    flushPlain(i);
    if (escape) {
      out += escape;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    }
    plain = i + 1;
  }
  flushPlain(text.size());
  out += '"';
}

// Writes a node tree as JSON text into one reused string and hands that on whenever it has grown
// large enough. Callers must finish with flush(), since node() leaves the last part in the string.
class JsonPieces {
 public:
  explicit JsonPieces(const std::function<bool(std::string_view)>& write) : write_(write) {}

  // Recurses once per nesting level. False means `write` refused a piece; each level then returns
  // at once, so nothing more is written.
  bool node(PackedValue::Node n) {
    switch (n.kind()) {
      case PackedValue::Kind::Object: {
        out_ += '{';
        for (size_t i = 0, count = n.size(); i < count; ++i) {
          if (i) out_ += ',';
          appendJsonString(out_, n.key(i));
          out_ += ':';
          if (!node(n[i])) return false;
        }
        out_ += '}';
        break;
      }
      case PackedValue::Kind::Array: {
        out_ += '[';
        for (size_t i = 0, count = n.size(); i < count; ++i) {
          if (i) out_ += ',';
          if (!node(n[i])) return false;
        }
        out_ += ']';
        break;
      }
      case PackedValue::Kind::String: appendJsonString(out_, n.string()); break;
      case PackedValue::Kind::Null: out_ += "null"; break;
      case PackedValue::Kind::Boolean: out_ += n.boolean() ? "true" : "false"; break;
      case PackedValue::Kind::Integer: out_ += std::to_string(n.integer()); break;
      case PackedValue::Kind::Unsigned: out_ += std::to_string(n.unsignedInteger()); break;
      // Real and Binary go through Value, so that they are formatted exactly as dump() formats
      // them.
      default: out_ += n.toValue().dump(-1, ' ', false, Value::error_handler_t::replace); break;
    }
    // Checked after each node, nested ones included, so a large list is handed on while it is
    // still being walked. A single text is never split, so a piece can be longer than kPiece.
    return out_.size() < kPiece || flush();
  }

  bool flush() {
    // An empty string is not handed on. The view passed to `write` is valid only during that call,
    // as the string is cleared and filled again afterwards.
    const bool ok = out_.empty() || write_(out_);
    out_.clear();
    return ok;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  // Held by reference, so the function must outlive this object.
  const std::function<bool(std::string_view)>& write_;
  std::string out_;
};

}  // namespace

// ---- Node -------------------------------------------------------------------

const uint8_t* PackedValue::Node::data() const { return owner_->data_ + at_; }

PackedValue::Kind PackedValue::Node::kind() const { return static_cast<Kind>(*data()); }

size_t PackedValue::Node::size() const {
  const uint8_t* p = data();
  const auto k = static_cast<Kind>(*p++);
  if (k != Kind::Array && k != Kind::Object) return 0;
  return static_cast<size_t>(getVarint(p));
}

// The index is not checked, and the node must be a list or a dictionary. A dictionary entry is
// eight bytes with the value's position in the second four, hence the extra 4.
PackedValue::Node PackedValue::Node::operator[](size_t index) const {
  const uint8_t* p = data();
  const auto k = static_cast<Kind>(*p++);
  getVarint(p);
  if (k == Kind::Array) return Node(owner_, getU32(p + 4 * index));
  return Node(owner_, getU32(p + 8 * index + 4));
}

// The view points into the owner's key table, not into the buffer, and stays valid as long as the
// owner does.
std::string_view PackedValue::Node::key(size_t index) const {
  const uint8_t* p = data() + 1;
  getVarint(p);
  return owner_->keys_[getU32(p + 8 * index)];
}

// A linear scan that compares texts, so each lookup costs time in proportion to the number of
// members. With {"a":1,"a":2} it gives 1, whereas toValue() keeps 2.
std::optional<PackedValue::Node> PackedValue::Node::find(std::string_view name) const {
  if (kind() != Kind::Object) return std::nullopt;
  for (size_t i = 0, count = size(); i < count; ++i)
    if (key(i) == name) return (*this)[i];
  return std::nullopt;
}

// Returns a view straight into the buffer without copying. It may hold zero bytes and has no
// terminator.
std::string_view PackedValue::Node::string() const {
  const uint8_t* p = data();
  const auto k = static_cast<Kind>(*p++);
  if (k != Kind::String && k != Kind::Binary) return {};
  const size_t length = static_cast<size_t>(getVarint(p));
  return {reinterpret_cast<const char*>(p), length};
}

bool PackedValue::Node::boolean() const { return kind() == Kind::Boolean && data()[1] != 0; }

// Numbers are read whatever kind they were kept as, converted as Value's
// get<>() converts them (JSON text gives a positive integer as unsigned);
// a real out of an integer's range is clamped.
namespace {
template <typename T>
T numberAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// For a kind that is not a number, `p` is not read, which matters for a Null node: it has no bytes
// after its tag. Integers are cast, so -1 read as unsigned gives 18446744073709551615.
template <typename Out>
Out numberOf(PackedValue::Kind kind, const uint8_t* p) {
  switch (kind) {
    case PackedValue::Kind::Integer: return static_cast<Out>(numberAt<int64_t>(p));
    case PackedValue::Kind::Unsigned: return static_cast<Out>(numberAt<uint64_t>(p));
    case PackedValue::Kind::Real: {
      const double d = numberAt<double>(p);
      if constexpr (std::is_integral_v<Out>) {
        // Out of range (or NaN) is clamped rather than undefined.
        if (!(d >= static_cast<double>(std::numeric_limits<Out>::min()))) return std::numeric_limits<Out>::min();
        // The largest int64_t rounds up to 2^63 as a double, which no longer fits the type, so
        // equality has to be clamped too.
        if (d >= static_cast<double>(std::numeric_limits<Out>::max())) return std::numeric_limits<Out>::max();
      }
      return static_cast<Out>(d);
    }
    default: return Out{};
  }
}
}  // namespace

int64_t PackedValue::Node::integer() const { return numberOf<int64_t>(kind(), data() + 1); }
uint64_t PackedValue::Node::unsignedInteger() const { return numberOf<uint64_t>(kind(), data() + 1); }
double PackedValue::Node::real() const { return numberOf<double>(kind(), data() + 1); }

// Copies the subtree by recursion, so the result does not depend on the PackedValue afterwards.
Value PackedValue::Node::toValue() const {
  switch (kind()) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return boolean();
    case Kind::Integer: return integer();
    case Kind::Unsigned: return unsignedInteger();
    case Kind::Real: return real();
    case Kind::String: return std::string(string());
    case Kind::Binary: {
      const std::string_view bytes = string();
      return Value::binary(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case Kind::Array: {
      Value list = Value::array();
      auto& elements = list.get_ref<Value::array_t&>();
      const uint8_t* p = data() + 1;
      const size_t count = static_cast<size_t>(getVarint(p));
      elements.reserve(count);
      // The table is read directly, so the count is decoded once instead of again for every
      // element as operator[] would do.
      for (size_t i = 0; i < count; ++i) elements.push_back(Node(owner_, getU32(p + 4 * i)).toValue());
      return list;
    }
    case Kind::Object: {
      Value object = Value::object();
      auto& members = object.get_ref<Value::object_t&>();
      const uint8_t* p = data() + 1;
      const size_t count = static_cast<size_t>(getVarint(p));
      members.reserve(count);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t keyNumber = getU32(p + 8 * i);
        Value value = Node(owner_, getU32(p + 8 * i + 4)).toValue();
        // A key given twice (only text read as JSON can have one) keeps
        // its first place and its last value, as a Value parsed from that
        // text does. Keys are compared by number: one text, one number.
        size_t earlier = 0;
        while (earlier < i && getU32(p + 8 * earlier) != keyNumber) ++earlier;
        // A new key is appended without a lookup, since the scan has just shown it is absent. A
        // repeated one is assigned through operator[], which finds the earlier member.
        if (earlier == i) members.emplace_back(owner_->keys_[keyNumber], std::move(value));
        else object[owner_->keys_[keyNumber]] = std::move(value);
      }
      return object;
    }
  }
  return nullptr;
}

// ---- Builder ----------------------------------------------------------------

PackedValue::Builder::Builder() = default;

// Frees only a buffer that was not handed over; after finish() the pointer is null.
PackedValue::Builder::~Builder() { releaseMapping(data_, capacity_); }

// Makes room for `bytes` and returns where to write, without moving size_: the caller adds what it
// really used. After one failure ok_ stays false and every later call gives null. Growth may move
// the buffer, so earlier pointers into it are no longer valid.
uint8_t* PackedValue::Builder::reserve(size_t bytes) {
  if (!ok_) return nullptr;
  // A node must start where a four-byte position can point.
  if (size_ > std::numeric_limits<uint32_t>::max() || bytes > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    return nullptr;
  }
  if (size_ + bytes > capacity_) {
    // At least doubling keeps the number of remappings small, and the first request maps 64 KiB
    // even for a one-byte node.
    const size_t wanted = std::max({size_ + bytes, capacity_ * 2, size_t(64) * 1024});
    uint8_t* grown = growMapping(data_, capacity_, wanted);
    if (!grown) {
      ok_ = false;
      return nullptr;
    }
    data_ = grown;
    capacity_ = (wanted + kPage - 1) / kPage * kPage;
  }
  return data_ + size_;
}

// Gives 0 on failure, which is also the position of the first node, so only ok() tells the two
// apart.
Offset PackedValue::Builder::put(const void* bytes, size_t size) {
  uint8_t* out = reserve(size);
  if (!out) return 0;
  std::memcpy(out, bytes, size);
  const auto at = static_cast<Offset>(size_);
  size_ += size;
  return at;
}

Offset PackedValue::Builder::null() {
  const uint8_t tag = static_cast<uint8_t>(Kind::Null);
  return put(&tag, 1);
}

Offset PackedValue::Builder::boolean(bool value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(Kind::Boolean), static_cast<uint8_t>(value ? 1 : 0)};
  return put(bytes, 2);
}

namespace {
// `put` is private, so this free function cannot name it; the member functions, which can, pass it
// in. T must be eight bytes wide, as the copy length is fixed.
template <typename T>
Offset putNumber(PackedValue::Builder& b, PackedValue::Kind kind, T value,
                 Offset (PackedValue::Builder::*put)(const void*, size_t)) {
  uint8_t bytes[9];
  bytes[0] = static_cast<uint8_t>(kind);
  std::memcpy(bytes + 1, &value, 8);
  return (b.*put)(bytes, 9);
}
}  // namespace

Offset PackedValue::Builder::integer(int64_t value) { return putNumber(*this, Kind::Integer, value, &Builder::put); }
Offset PackedValue::Builder::unsignedInteger(uint64_t value) {
  return putNumber(*this, Kind::Unsigned, value, &Builder::put);
}
Offset PackedValue::Builder::real(double value) { return putNumber(*this, Kind::Real, value, &Builder::put); }

Offset PackedValue::Builder::string(std::string_view text) {
  // Room for the tag, the longest possible length and the text. Only the part used is counted: a
  // text of 300 bytes has a two-byte length and takes 303.
  uint8_t* out = reserve(1 + 10 + text.size());
  if (!out) return 0;
  const auto at = static_cast<Offset>(size_);
  out[0] = static_cast<uint8_t>(Kind::String);
  const size_t head = 1 + putVarint(out + 1, text.size());
  if (!text.empty()) std::memcpy(out + head, text.data(), text.size());
  size_ += head + text.size();
  return at;
}

Offset PackedValue::Builder::binary(std::span<const uint8_t> bytes) {
  const Offset at = string(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A binary node differs from a string only in its tag, so the tag is overwritten. After a
  // failure the position means nothing and the buffer must not be touched.
  if (ok_) data_[at] = static_cast<uint8_t>(Kind::Binary);
  return at;
}

// Numbers follow the order of first use and index keys_. Since one text has one number, toValue()
// can detect a repeated key by comparing numbers.
uint32_t PackedValue::Builder::key(std::string_view name) {
  auto it = keyIndex_.find(std::string(name));
  if (it != keyIndex_.end()) return it->second;
  const auto number = static_cast<uint32_t>(keys_.size());
  keys_.emplace_back(name);
  keyIndex_.emplace(keys_.back(), number);
  return number;
}

// The positions are copied as they are, so three elements take 1 + 1 + 12 = 14 bytes. They must
// come from this builder.
Offset PackedValue::Builder::array(std::span<const Offset> elements) {
  uint8_t* out = reserve(1 + 10 + 4 * elements.size());
  if (!out) return 0;
  const auto at = static_cast<Offset>(size_);
  out[0] = static_cast<uint8_t>(Kind::Array);
  size_t n = 1 + putVarint(out + 1, elements.size());
  if (!elements.empty()) std::memcpy(out + n, elements.data(), 4 * elements.size());
  size_ += n + 4 * elements.size();
  return at;
}

Offset PackedValue::Builder::object(std::span<const Member> members) {
  // Members are copied as raw bytes, and the readers expect the key number at byte 0 and the
  // value's position at byte 4 of each entry.
  static_assert(sizeof(Member) == 8);
  uint8_t* out = reserve(1 + 10 + 8 * members.size());
  if (!out) return 0;
  const auto at = static_cast<Offset>(size_);
  out[0] = static_cast<uint8_t>(Kind::Object);
  size_t n = 1 + putVarint(out + 1, members.size());
  if (!members.empty()) std::memcpy(out + n, members.data(), 8 * members.size());
  size_ += n + 8 * members.size();
  return at;
}

// Children are written first and their positions gathered, then the parent is written with its
// table. A type not listed here becomes Null.
Offset PackedValue::Builder::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean: return boolean(v.get<bool>());
    case Value::value_t::number_integer: return integer(v.get<int64_t>());
    case Value::value_t::number_unsigned: return unsignedInteger(v.get<uint64_t>());
    case Value::value_t::number_float: return real(v.get<double>());
    case Value::value_t::string: return string(v.get_ref<const std::string&>());
    case Value::value_t::binary: return binary(v.get_binary());
    case Value::value_t::array: {
      std::vector<Offset> elements;
      elements.reserve(v.size());
      for (const auto& element : v) elements.push_back(value(element));
      return array(elements);
    }
    case Value::value_t::object: {
      std::vector<Member> members;
      members.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) members.push_back({key(it.key()), value(it.value())});
      return object(members);
    }
    default: return null();
  }
}

// `at` must be a string or binary node of this builder. The view is good only until the next node
// is written, since that may move the buffer.
std::string_view PackedValue::Builder::stringAt(Offset at) const {
  const uint8_t* p = data_ + at + 1;
  const size_t length = static_cast<size_t>(getVarint(p));
  return {reinterpret_cast<const char*>(p), length};
}

std::shared_ptr<const PackedValue> PackedValue::Builder::finish(Offset root) {
  if (!ok_ || size_ == 0) return nullptr;
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<PackedValue> packed(new PackedValue);
  // What was reserved for growth goes back.
  const size_t used = (size_ + kPage - 1) / kPage * kPage;
  // For example, 10,000 bytes used out of 65,536 shrink to 12,288. If shrinking fails, the larger
  // mapping is simply kept.
  if (used < capacity_) {
    if (uint8_t* shrunk = growMapping(data_, capacity_, used)) {
      data_ = shrunk;
      capacity_ = used;
    }
  }
  // The exchange leaves the builder with null and zeros, so its destructor does not unmap memory
  // the PackedValue now owns.
  packed->data_ = std::exchange(data_, nullptr);
  packed->size_ = std::exchange(size_, 0);
  packed->capacity_ = std::exchange(capacity_, 0);
  packed->root_ = root;
  packed->keys_ = std::move(keys_);
  keys_.clear();
  keyIndex_.clear();
  return packed;
}

// ---- JsonReader ---------------------------------------------------------------

bool PackedValue::JsonReader::add(Builder::Offset node) {
  // Returning false makes the parser stop, so a failed builder ends the parse at once.
  if (!builder_.ok()) return false;
  // With no open list or dictionary, this node is the whole document.
  if (frames_.empty()) {
    result_ = node;
    return true;
  }
  Frame& top = frames_.back();
  // The key was stored in this frame by key() just before its value came. A nested dictionary has
  // a frame of its own, so it does not overwrite it.
  if (top.object) top.members.push_back({top.pendingKey, node});
  else top.elements.push_back(node);
  return true;
}

bool PackedValue::JsonReader::null() { return add(builder_.null()); }
bool PackedValue::JsonReader::boolean(bool value) { return add(builder_.boolean(value)); }
bool PackedValue::JsonReader::number_integer(number_integer_t value) { return add(builder_.integer(value)); }
bool PackedValue::JsonReader::number_unsigned(number_unsigned_t value) {
  return add(builder_.unsignedInteger(value));
}
bool PackedValue::JsonReader::number_float(number_float_t value, const string_t&) {
  return add(builder_.real(value));
}
bool PackedValue::JsonReader::string(string_t& value) { return add(builder_.string(value)); }
bool PackedValue::JsonReader::binary(binary_t& value) { return add(builder_.binary(value)); }

bool PackedValue::JsonReader::start_object(size_t) {
  // Exactly kMaxJsonDepth levels may be open at once. This also bounds the recursion of toValue()
  // and writeJson() on a parsed value.
  if (frames_.size() >= static_cast<size_t>(kMaxJsonDepth)) return false;
  frames_.push_back(Frame{true});
  return true;
}

bool PackedValue::JsonReader::key(string_t& name) {
  frames_.back().pendingKey = builder_.key(name);
  return true;
}

bool PackedValue::JsonReader::end_object() {
  // The frame is taken off before add(), so that the finished node lands in the enclosing frame,
  // or becomes the result if this was the outermost one.
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  // Members are kept as they come; toValue() resolves a repeated key the
  // way Value's parser does.
  return add(builder_.object(frame.members));
}

bool PackedValue::JsonReader::start_array(size_t) {
  if (frames_.size() >= static_cast<size_t>(kMaxJsonDepth)) return false;
  frames_.push_back(Frame{false});
  return true;
}

bool PackedValue::JsonReader::end_array() {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  return add(builder_.array(frame.elements));
}

// ---- PackedValue --------------------------------------------------------------

PackedValue::~PackedValue() { releaseMapping(data_, capacity_); }

// A two-byte value: the tag and a count of 0.
std::shared_ptr<const PackedValue> PackedValue::emptyArray() {
  Builder builder;
  return builder.finish(builder.array({}));
}

std::shared_ptr<const PackedValue> PackedValue::fromValue(const Value& value) {
  Builder builder;
  const Offset root = builder.value(value);
  return builder.finish(root);
}

// Null also when the nesting is too deep or the builder ran out of room, because the reader then
// stops the parse. Text left over after the first value fails it as well.
std::shared_ptr<const PackedValue> PackedValue::parseJson(std::string_view text) {
  Builder builder;
  JsonReader reader(builder);
  if (!Value::sax_parse(text.begin(), text.end(), &reader) || !reader.result()) return nullptr;
  return builder.finish(*reader.result());
}

bool PackedValue::writeJson(const std::function<bool(std::string_view)>& write) const {
  return writeJson(root(), write);
}

bool PackedValue::writeJson(Node node, const std::function<bool(std::string_view)>& write) {
  JsonPieces pieces(write);
  // The last flush hands on what stayed below the piece size; for a small value that is the entire
  // text.
  return pieces.node(node) && pieces.flush();
}

}  // namespace platform
