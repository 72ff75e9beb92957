#pragma once
// Reading values that came from outside (server replies, push payloads,
// files other programs wrote) where one damaged part must not cost the rest
// and no number may be read out of its range.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

// A number that is a whole number within the range of long long (an
// integer, or a float with no fraction inside the range); nullopt for
// anything else: 1e300, 2^64, NaN, a fraction, a text. Servers send such
// values in fields a client reads as small integers; reading them without
// this check wraps or is undefined.
std::optional<long long> wholeNumberOf(const Value& value);

// As parseJson, for text where one damaged string must not lose the rest:
// when the text does not parse, each string literal that JSON refuses
// (bytes that are not UTF-8, a lone surrogate escape, a raw control
// character, an unknown escape) is read as null and the text parsed again.
// A damaged key, or text that is no JSON, still fails (discarded).
Value parseJsonDroppingBadStrings(std::string_view text);

// The text a dictionary value stands for when key-value filling puts it into
// a text field: texts unchanged, numbers and booleans as textOf writes them;
// nullopt for null (clears the field). Other values (lists, objects) are not
// texts: false, and `out` is left as it was for the caller to skip.
bool textForField(const Value& value, std::optional<std::string>& out);

}  // namespace platform
