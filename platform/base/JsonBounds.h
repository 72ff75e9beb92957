#pragma once
// The bounds of JSON text read whole (kMaxJsonBytes, kMaxJsonDepth), for
// readers that parse into a JSON type other than Value.
#include <optional>
#include <string_view>

#include "platform/base/Result.h"

namespace platform {

// Why `text` may not reach a JSON parser at all (larger than kMaxJsonBytes
// or nested deeper than kMaxJsonDepth, found by a scan of the text), or
// nothing when it may.
std::optional<Error> jsonOutOfBounds(std::string_view text);

}  // namespace platform
