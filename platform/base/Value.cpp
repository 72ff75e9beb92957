/*
 * Checks JSON text before parsing it, turns scalar values into text, and writes or reads large
 * JSON without holding it whole. Both parsing functions run the same size and nesting scan first,
 * so the recursive handling of a value is bounded before one exists. The writer walks a value
 * depth first and gathers its text in one buffer, which it hands on as it fills. The list reader
 * works the other way: parser events build one element on a stack of open containers, and each
 * finished element goes to the callback.
 */
#include "platform/base/Value.h"

#include "platform/base/JsonBounds.h"

#include <optional>

namespace platform {

namespace {

// The deepest nesting of brackets outside strings. For text that is JSON
// this is the depth of the value it holds; other text fails to parse anyway.
int nestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so the quote in \" does not end the string and expose its
      // brackets to the count.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[': case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']': case '}':
        // Stops at zero so stray closers cannot hide later openers: "]][[" still gives 2.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

std::optional<Error> jsonOutOfBounds(std::string_view text) {
  if (text.size() > kMaxJsonBytes)
    return Error(Error::Code::RefusedInput, "JSON text of " + std::to_string(text.size()) +
                                                " bytes, more than the " + std::to_string(kMaxJsonBytes) +
                                                " read at once");
  // A depth of exactly kMaxJsonDepth passes; the first refused is one more.
  if (nestingDepth(text) > kMaxJsonDepth)
    return Error(Error::Code::RefusedInput,
                 "JSON text nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  return std::nullopt;
}

Result<Value> readJson(std::string_view text) {
  if (auto why = jsonOutOfBounds(text)) return *why;
  Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) return value;
  // Only a text that is not JSON pays for the parser's account of where.
  try {
    const Value again = Value::parse(text.begin(), text.end());  // throws the reason
    (void)again;
  } catch (const Value::exception& e) {
    return Error(Error::Code::BadReply, std::string("not JSON: ") + e.what());
  }
  return Error(Error::Code::BadReply, "not JSON");
}

Value parseJson(std::string_view text) {
  if (jsonOutOfBounds(text)) return Value(Value::value_t::discarded);
  return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::string textOf(const Value& value, const std::string& fallback) {
  if (value.is_string()) return value.get<std::string>();
  // Unsigned first: an unsigned number is an integer too, and one above
  // 2^63 read as signed would be written negative.
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_float()) {
    // The dump keeps a float recognisable: 4.5 gives "4.5" and 3.0 gives "3.0".
    std::string text = value.dump();
    return text;
  }
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  return fallback;
}

std::string stringOf(const Value& object, const std::string& key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return textOf(*it, fallback);
}

namespace {

class JsonPieces {
 public:
  explicit JsonPieces(const std::function<bool(std::string_view)>& write) : write_(write) {}

  bool value(const Value& v) {
    if (v.is_object()) {
      append("{");
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) append(",");
        first = false;
        // The key goes through the same dump as a string value, which adds its quotes and escapes.
        leaf(Value(it.key()));
        append(":");
        if (!value(it.value())) return false;
      }
      append("}");
    } else if (v.is_array()) {
      append("[");
      bool first = true;
      for (const auto& element : v) {
        if (!first) append(",");
        first = false;
        if (!value(element)) return false;
      }
      append("]");
    } else {
      leaf(v);
    }
    // Tested after every value, nested ones included, so a long container leaves in several
    // pieces. A single long string is still buffered whole, because a leaf is never split.
    return buffer_.size() < kPiece || flush();
  }

  bool flush() {
    const bool ok = buffer_.empty() || write_(buffer_);
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  void append(std::string_view text) { buffer_.append(text); }
  // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
  // throw.
  void leaf(const Value& v) { buffer_ += v.dump(-1, ' ', false, Value::error_handler_t::replace); }

  const std::function<bool(std::string_view)>& write_;
  std::string buffer_;
};

}  // namespace

bool JsonListReader::place(Value value) {
  // No open container means the value is itself an element of the outer list.
  if (open_.empty()) {
    each_(std::move(value));
    return true;
  }
  auto& [container, key] = open_.back();
  // A repeated key overwrites the earlier value.
  if (container.is_object()) container[key] = std::move(value);
  else container.push_back(std::move(value));
  return true;
}

bool JsonListReader::scalar(Value value) {
  if (!inList_ || complete_) return false;  // a text, number or null in place of the list
  return place(std::move(value));
}

bool JsonListReader::open(Value container) {
  // The outer list is not on the stack but counts as a level, hence the + 1: 511 open containers
  // are the most allowed with a limit of 512.
  if (!inList_ || complete_ || open_.size() + 1 >= static_cast<size_t>(kMaxJsonDepth)) return false;
  open_.emplace_back(std::move(container), std::string());
  return true;
}

bool JsonListReader::close() {
  // Taken off the stack before placing, so that place() sees the parent, or an empty stack when
  // the element is finished.
  Value done = std::move(open_.back().first);
  open_.pop_back();
  return place(std::move(done));
}

bool JsonListReader::key(string_t& name) {
  open_.back().second = std::move(name);
  return true;
}

bool JsonListReader::start_array(size_t) {
  // The first bracket is the list itself, for which no Value is made.
  if (!inList_) {
    inList_ = true;
    return true;
  }
  return open(Value::array());
}

bool JsonListReader::end_array() {
  if (!open_.empty()) return close();
  complete_ = true;
  return true;
}

bool writeJson(const Value& value, const std::function<bool(std::string_view)>& write) {
  JsonPieces pieces(write);
  // The last flush sends the remainder that never reached kPiece.
  return pieces.value(value) && pieces.flush();
}

}  // namespace platform
