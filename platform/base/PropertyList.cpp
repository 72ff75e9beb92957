#include "platform/base/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace platform::plist {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of plist dates.
constexpr double kPlistEpoch = 978307200.0;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Owned = std::unique_ptr<void, PlistFree>;

Error refused(std::string message) { return Error(Error::Code::RefusedInput, std::move(message)); }

// The library keeps every integer in 64 bits without telling whether it
// read a negative number or an unsigned one above 2^63; only its own
// writer knows. Asked only for values that look negative.
bool writtenNegative(plist_t node) {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  bool negative = false;
  if (xml) {
    std::string_view text(xml, length);
    auto open = text.find("<integer>");
    negative = open != std::string_view::npos && open + 9 < text.size() && text[open + 9] == '-';
  }
  plist_to_xml_free(xml);
  return negative;
}

std::optional<Value> toValue(plist_t node, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      if (static_cast<int64_t>(v) >= 0 || writtenNegative(node)) return Value(static_cast<int64_t>(v));
      return Value(v);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      Value v = std::string(s ? s : "");
      free(s);
      return v;
    }
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_key_val(node, &s);
      Value v = std::string(s ? s : "");
      free(s);
      return v;
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &d, &length);
      Bytes bytes(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + length);
      free(d);
      return Value::binary(std::move(bytes));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(kPlistEpoch + sec + usec / 1e6);
    }
    case PLIST_ARRAY: {
      Value list = Value::array();
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = toValue(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        list.push_back(std::move(*item));
      }
      return list;
    }
    case PLIST_DICT: {
      Value object = Value::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          free(key);
          break;
        }
        auto value = toValue(item, depth + 1);
        if (!value) {
          free(key);
          free(it);
          return std::nullopt;
        }
        object[key ? key : ""] = std::move(*value);
        free(key);
      }
      free(it);
      return object;
    }
    default:
      return Value(nullptr);
  }
}

// ---- Writing ----

// Characters XML 1.0 cannot carry at all: C0 controls other than tab, LF
// and CR, and U+FFFE / U+FFFF.
bool carriedByXml(std::string_view text) {
  if (!isValidUtf8(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF))
      return false;
  }
  return true;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Written raw, every XML reader turns CR LF into LF.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// The XML declaration and document type the library writes, up to the
// "<plist" element.
const std::string& xmlPrologue() {
  static const std::string prologue = [] {
    plist_t empty = plist_new_dict();
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(empty, &xml, &length);
    std::string text(xml ? xml : "", xml ? length : 0);
    plist_to_xml_free(xml);
    plist_free(empty);
    auto at = text.find("<plist");
    return at == std::string::npos ? std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                                   : text.substr(0, at);
  }();
  return prologue;
}

std::string realText(double d) {
  if (!std::isfinite(d)) d = 0.0;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", d);
  std::string text = buffer;
  // "3" would read back as the integer 3 in a reader that trusts the text.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

class Writer {
 public:
  Result<void> write(const Value& value, int depth) {
    if (depth > kMaxDepth) return refused("property list nested deeper than " + std::to_string(kMaxDepth));
    // Stopped as soon as it is too large to read back (toXml says so).
    if (out_.size() > kMaxBytes) return success();
    const std::string indent(static_cast<size_t>(depth), '\t');
    switch (value.type()) {
      case Value::value_t::boolean:
        out_ += indent + (value.get<bool>() ? "<true/>\n" : "<false/>\n");
        return success();
      case Value::value_t::number_integer:
        out_ += indent + "<integer>" + std::to_string(value.get<int64_t>()) + "</integer>\n";
        return success();
      case Value::value_t::number_unsigned:
        out_ += indent + "<integer>" + std::to_string(value.get<uint64_t>()) + "</integer>\n";
        return success();
      case Value::value_t::number_float:
        out_ += indent + "<real>" + realText(value.get<double>()) + "</real>\n";
        return success();
      case Value::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (!carriedByXml(text)) return refused("a text XML cannot carry");
        out_ += indent + "<string>";
        appendEscaped(out_, text);
        out_ += "</string>\n";
        return success();
      }
      case Value::value_t::binary: {
        const auto& bytes = value.get_binary();
        out_ += indent + "<data>" +
                base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) +
                "</data>\n";
        return success();
      }
      case Value::value_t::array: {
        if (value.empty()) {
          out_ += indent + "<array/>\n";
          return success();
        }
        out_ += indent + "<array>\n";
        for (const auto& item : value) {
          if (item.is_null() || item.is_discarded()) continue;
          if (auto r = write(item, depth + 1); !r) return r;
        }
        out_ += indent + "</array>\n";
        return success();
      }
      case Value::value_t::object: {
        if (value.empty()) {
          out_ += indent + "<dict/>\n";
          return success();
        }
        out_ += indent + "<dict>\n";
        for (const auto& [key, item] : value.items()) {
          if (item.is_null() || item.is_discarded()) continue;
          if (!carriedByXml(key)) return refused("a key XML cannot carry");
          out_ += indent + "\t<key>";
          appendEscaped(out_, key);
          out_ += "</key>\n";
          if (auto r = write(item, depth + 1); !r) return r;
        }
        out_ += indent + "</dict>\n";
        return success();
      }
      default:
        // Null has no plist form; a null root is written as an empty string.
        out_ += indent + "<string></string>\n";
        return success();
    }
  }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// ---- Bounds checked before the library reads anything ----
//
// The library's readers recurse once per level of nesting (and its binary
// reader once per reference): a file nested a few hundred thousand levels
// deep overflows the stack inside the library, before any limit of ours
// could look at the tree it builds. Both scans below are loops over the
// bytes, so their own cost is bounded by the input's size.

std::string tooDeep() { return "property list nested deeper than " + std::to_string(kMaxDepth); }

// The deepest nesting of elements of an XML text, or nullopt once it
// exceeds `limit`. Markup that cannot hold elements (the declaration,
// comments, CDATA, the document type) is skipped; a text that ends inside
// markup stops the scan, and the library refuses it.
std::optional<int> xmlElementDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    const size_t at = text.find(end, i);
    i = at == std::string_view::npos ? text.size() : at + end.size();
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      skipPast("-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      skipPast("]]>");
    } else if (rest.substr(0, 2) == "<?") {
      skipPast("?>");
    } else if (rest.substr(0, 2) == "<!") {
      // The document type, with an internal subset in brackets.
      const size_t bracket = text.find('[', i), close = text.find('>', i);
      if (bracket != std::string_view::npos && bracket < close) {
        i = bracket;
        skipPast("]");
      }
      skipPast(">");
    } else if (rest.substr(0, 2) == "</") {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      // A start tag: its end, past quoted attribute values.
      char quote = 0;
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= text.size()) break;
      if (text[j - 1] != '/') deepest = std::max(deepest, ++depth);
      if (deepest > limit) return std::nullopt;
      i = j + 1;
    }
  }
  return deepest;
}

// A binary plist's object graph: the deepest chain of containers, the
// number of values the library would build and the bytes of text and data
// they would hold. The library builds a shared object once per reference,
// so a small file can describe a huge tree: a file that shares nothing has
// no more values than bytes (each value but the root takes a reference of
// at least one byte), and writers that keep each text once repeat keys a
// few dozen times at most. A tree beyond either is refused, as is one whose
// containers hold themselves or whose layout does not hold together.
class BinaryScan {
 public:
  explicit BinaryScan(std::string_view bytes) : b_(bytes) {}

  Result<void> check() {
    if (b_.size() < 8 + 32) return refused("binary property list too short");
    const size_t trailer = b_.size() - 32;
    offsetSize_ = byte(trailer + 6);
    refSize_ = byte(trailer + 7);
    const uint64_t count = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8);
    offsetTable_ = bigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        offsetTable_ >= trailer || count > (trailer - offsetTable_) / offsetSize_)
      return refused("not a property list (binary layout)");
    count_ = count;
    maxNodes_ = std::min<uint64_t>(kMaxNodes, b_.size());
    maxPayload_ = std::min<uint64_t>(kMaxBytes, std::max<uint64_t>(kPayloadFloor, kPayloadPerByte * b_.size()));
    return walk(top);
  }

 private:
  // What one object's subtree weighs.
  struct Weight {
    uint64_t nodes = 1;
    uint64_t payload = 0;  // bytes of text and data
    int depth = 1;
  };
  struct Frame {
    uint64_t object{};
    std::vector<uint64_t> children{};
    size_t next = 0;
    Weight weight{};
  };
  // About as many values as the largest XML file accepted can hold.
  static constexpr uint64_t kMaxNodes = 4'000'000;
  // Texts kept once and referred to from many places (other writers keep
  // each key once) may repeat up to this many times the file's size...
  static constexpr uint64_t kPayloadPerByte = 64;
  // ...and a small file to a megabyte.
  static constexpr uint64_t kPayloadFloor = uint64_t{1} << 20;

  uint8_t byte(size_t at) const { return static_cast<uint8_t>(b_[at]); }
  uint64_t bigEndian(size_t at, size_t width) const {
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) v = (v << 8) | byte(at + k);
    return v;
  }

  // The references an object holds (none for a scalar) and the bytes of
  // its text or data; false when the object does not fit in the file.
  bool read(uint64_t object, std::vector<uint64_t>& children, uint64_t& payload) const {
    children.clear();
    payload = 0;
    const size_t end = b_.size() - 32;
    const uint64_t at = bigEndian(offsetTable_ + object * offsetSize_, offsetSize_);
    if (at < 8 || at >= end) return false;
    const uint8_t marker = byte(at);
    const uint8_t kind = marker >> 4;
    // Data, ASCII text, UTF-16 text and UTF-8 text carry a length, as do
    // the containers.
    const bool text = kind >= 0x4 && kind <= 0x7;
    if (!text && kind != 0xA && kind != 0xC && kind != 0xD) return true;
    uint64_t n = marker & 0xF;
    size_t pos = at + 1;
    if (n == 0xF) {
      // The count follows as an integer object of 1, 2, 4 or 8 bytes.
      if (pos >= end || (byte(pos) >> 4) != 0x1) return false;
      const size_t width = size_t{1} << (byte(pos) & 0xF);
      if (width > 8 || pos + 1 + width > end) return false;
      n = bigEndian(pos + 1, width);
      pos += 1 + width;
    }
    if (text) {
      payload = kind == 0x6 ? n * 2 : n;
      // The library reads the bytes in place: more than the file holds is
      // its to refuse, but is not counted past the file's end.
      if (n > end) payload = end;
      return true;
    }
    const uint64_t refs = kind == 0xD ? n * 2 : n;
    if (n > end || refs > (end - pos) / refSize_) return false;
    children.reserve(refs);
    for (uint64_t k = 0; k < refs; ++k) {
      const uint64_t ref = bigEndian(pos + k * refSize_, refSize_);
      if (ref >= count_) return false;
      children.push_back(ref);
    }
    return true;
  }

  Result<void> tooMuch(const Weight& w) const {
    const std::string file = " in a binary file of " + std::to_string(b_.size()) + " bytes";
    if (w.nodes > maxNodes_)
      return refused("property list with too many values: more than " + std::to_string(maxNodes_) + file);
    if (w.payload > maxPayload_)
      return refused("property list with too much text: more than " + std::to_string(maxPayload_) +
                     " bytes of text and data" + file);
    return success();
  }

  Result<void> walk(uint64_t top) {
    // Depth first with a stack of our own; what an object's subtree
    // weighs is kept once known, so a shared object is weighed once.
    std::unordered_map<uint64_t, Weight> known;
    std::unordered_set<uint64_t> open;
    std::vector<Frame> stack;
    auto enter = [&](uint64_t object) -> Result<void> {
      Frame f{object, {}};
      if (!read(object, f.children, f.weight.payload)) return refused("not a property list (binary object)");
      if (!f.children.empty()) open.insert(object);
      stack.push_back(std::move(f));
      if (stack.size() > static_cast<size_t>(kMaxDepth) + 1) return refused(tooDeep());
      return success();
    };
    auto add = [](Weight& to, const Weight& child) {
      to.nodes += child.nodes;
      to.payload += child.payload;
      to.depth = std::max(to.depth, child.depth + 1);
    };
    if (auto r = enter(top); !r) return r;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.children.size()) {
        const uint64_t child = f.children[f.next++];
        if (auto k = known.find(child); k != known.end()) {
          // Each bounded, and no more of them than the file has bytes:
          // the sums cannot overflow before they are checked.
          add(f.weight, k->second);
          if (auto r = tooMuch(f.weight); !r) return r;
        } else if (open.count(child)) {
          return refused("property list that holds itself");
        } else if (auto r = enter(child); !r) {
          return r;
        }
      } else {
        const Frame done = std::move(f);
        stack.pop_back();
        open.erase(done.object);
        if (auto r = tooMuch(done.weight); !r) return r;
        known[done.object] = done.weight;
        if (!stack.empty()) add(stack.back().weight, done.weight);
      }
    }
    return success();
  }

  std::string_view b_;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t offsetTable_ = 0, count_ = 0;
  uint64_t maxNodes_ = kMaxNodes, maxPayload_ = kMaxBytes;
};

}  // namespace

Result<Value> parse(std::string_view bytes) {
  if (bytes.empty()) return refused("empty property list");
  if (bytes.size() > kMaxBytes)
    return refused("property list of " + std::to_string(bytes.size()) + " bytes, more than the " +
                   std::to_string(kMaxBytes) + " a property list may have");
  const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
  // The library's XML reader asserts (and aborts the process) on a NUL
  // byte in text; XML cannot carry one anyway.
  if (!binary && bytes.find('\0') != std::string_view::npos)
    return refused("NUL byte in an XML property list");
  if (binary) {
    if (auto scanned = BinaryScan(bytes).check(); !scanned) return scanned.error();
  } else if (!xmlElementDepth(bytes, kMaxDepth + 2)) {
    // The root <plist> element and a leaf element add two levels to the
    // containers' depth.
    return refused(tooDeep());
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return refused("not a property list");
  Owned owner(root);
  if (binary) {
    // A binary plist can hold a NUL inside a text, on which the library's
    // readers of texts and keys assert. Its XML form shows them.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const bool hasNul = !xml || std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    if (hasNul) return refused("NUL byte in a text of a binary property list");
  }
  auto value = toValue(root, 0);
  if (!value) return refused(tooDeep());
  return std::move(*value);
}

Result<std::string> toXml(const Value& value) {
  Writer writer;
  if (auto r = writer.write(value, 0); !r) return r.error();
  std::string body = writer.take();
  // The root element's content is not indented.
  std::string xml = xmlPrologue() + "<plist version=\"1.0\">\n" + body + "</plist>\n";
  // What is written must read back; a file larger than the reader takes
  // would be lost at the next start.
  if (xml.size() > kMaxBytes)
    return refused("property list of more than " + std::to_string(kMaxBytes) + " bytes as XML");
  return xml;
}

Result<Value> readFile(const std::string& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return Error(Error::Code::Storage, "cannot read " + path);
  return parse(*bytes);
}

Result<Value> readOwnedFile(const std::string& path) {
  if (!fs::exists(path)) return Error(Error::Code::Storage, "no file " + path);
  auto value = readFile(path);
  if (value) {
    // What the program keeps this way holds passwords and keys; a file an
    // earlier version wrote readable by all is closed now, not only at its
    // next write. The content stands whether or not that succeeds.
    if (!fs::isDirectory(path)) (void)fs::restrictToOwner(path);
    return value;
  }
  // Only a file is set aside; a folder in its place is left alone.
  if (fs::isDirectory(path)) return value;
  std::string aside = path + ".unreadable";
  for (int n = 2; fs::exists(aside); ++n) aside = path + ".unreadable-" + std::to_string(n);
  if (!fs::move(path, aside))
    return Error(Error::Code::Storage, value.error().message() + "; cannot set it aside: " + path);
  return Error(value.error().code(), value.error().message() + "; kept as " + aside);
}

Result<void> writeFile(const std::string& path, const Value& value, unsigned mode) {
  auto xml = toXml(value);
  if (!xml) return xml.error();
  return fs::writeFileAtomic(path, *xml, mode);
}

Result<void> writeFileInBackground(const std::string& path, const Value& value, unsigned mode,
                                   std::function<void(Result<void>)> done) {
  auto xml = toXml(value);
  if (!xml) return xml.error();
  BackgroundWriter::shared().write(path, std::move(*xml), mode, std::move(done));
  return success();
}

Result<Value> readFileAsWritten(const std::string& path) {
  if (auto pending = BackgroundWriter::shared().pending(path)) {
    if (!*pending) return Error(Error::Code::Storage, "no file " + path);
    return parse(**pending);
  }
  return readFile(path);
}

Value dataValue(const Bytes& bytes) { return Value::binary(Bytes(bytes)); }

bool isData(const Value& value) { return value.is_binary(); }

std::optional<Bytes> dataOf(const Value& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& b = value.get_binary();
  return Bytes(b.begin(), b.end());
}

}  // namespace platform::plist
