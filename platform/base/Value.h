#pragma once
// Dictionaries and lists that come from the server or travel in notifications.
// Member order is kept, because some screens show members in reply order.
#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

using Value = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused: a reply is a few
// levels deep, and copying or printing a value recurses once per level.
inline constexpr int kMaxJsonDepth = 512;

// Parses JSON text; anything that is not JSON, or nests deeper than
// kMaxJsonDepth, gives a discarded value (is_discarded() is true) instead of
// throwing. Every reply of the server is read through here.
Value parseJson(std::string_view text);

// Writes `value` as the compact JSON text of
// value.dump(-1, ' ', false, error_handler_t::replace), handing it to `write`
// in pieces of a few kilobytes, so a large value is never held as one text.
// False when `write` refused a piece.
bool writeJson(const Value& value, const std::function<bool(std::string_view)>& write);

// The text of a member when it is a string; numbers are written out
// ("1", "4.5"), booleans as "1"/"0"; anything else gives `fallback`.
std::string stringOf(const Value& object, const std::string& key, const std::string& fallback = "");

// The same rule for a value itself.
std::string textOf(const Value& value, const std::string& fallback = "");

}  // namespace platform
