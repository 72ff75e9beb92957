#pragma once
// Dictionaries and lists that come from the server or travel in notifications.
// Member order is kept, because some screens show members in reply order.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

using Value = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused: a reply is a few
// levels deep, and copying or printing a value recurses once per level.
inline constexpr int kMaxJsonDepth = 512;

// JSON text read whole is at most this large: a reply or a file of the
// client's is a few megabytes at most, and a larger one would hold the
// reader for seconds and take ten times its size in memory. Long lists
// that may be larger are read piece by piece (JsonListReader).
inline constexpr size_t kMaxJsonBytes = size_t{64} << 20;

// Parses JSON text, or says why it cannot: RefusedInput when it is larger
// than kMaxJsonBytes or nests deeper than kMaxJsonDepth (both found by a
// scan of the text before the parser runs), BadReply with the place when
// it is not JSON.
Result<Value> readJson(std::string_view text);

// The same as a value: anything readJson refuses gives a discarded value
// (is_discarded() is true) instead of throwing. Every reply of the server
// is read through here.
Value parseJson(std::string_view text);

// Writes `value` as the compact JSON text of
// value.dump(-1, ' ', false, error_handler_t::replace), handing it to `write`
// in pieces of a few kilobytes, so a large value is never held as one text.
// False when `write` refused a piece.
bool writeJson(const Value& value, const std::function<bool(std::string_view)>& write);

// Reads a JSON list piece by piece (an nlohmann SAX handler): each element
// is made into a Value and handed to `each` on its own, so a long list never
// stands in memory whole. Anything but a list, or nesting deeper than
// kMaxJsonDepth, fails the parse; complete() tells whether the whole list
// was read.
class JsonListReader : public nlohmann::json_sax<Value> {
 public:
  explicit JsonListReader(std::function<void(Value&& element)> each) : each_(std::move(each)) {}
  bool complete() const { return complete_; }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t& value) override { return scalar(Value::binary(std::move(value))); }
  bool start_object(size_t) override { return open(Value::object()); }
  bool key(string_t& name) override;
  bool end_object() override { return close(); }
  bool start_array(size_t) override;
  bool end_array() override;
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool scalar(Value value);
  bool open(Value container);
  bool close();
  bool place(Value value);

  std::function<void(Value&&)> each_;
  bool inList_ = false, complete_ = false;
  // The element being made: its open containers, each with the key its
  // next member goes under.
  std::vector<std::pair<Value, std::string>> open_;
};

// The text of a member when it is a string; numbers are written out
// ("1", "4.5"), booleans as "1"/"0"; anything else gives `fallback`.
std::string stringOf(const Value& object, const std::string& key, const std::string& fallback = "");

// The same rule for a value itself.
std::string textOf(const Value& value, const std::string& fallback = "");

}  // namespace platform
