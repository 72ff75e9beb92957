#pragma once
// How large a reply from the OA server may be, by what it is read as.
//
// A JSON reply or a page is held whole in memory and parsed: the largest
// the server sends (a directory of some thousand people) is well below the
// bound, so one above it is a fault, refused while it arrives (the transfer
// stops there, with "The reply is larger than ... bytes.") rather than held
// and parsed. Pictures and files keep the limit their request carries.
// Both bounds hold for every caller of ServerCall without its asking.
#include <cstddef>

namespace nimbra {

inline constexpr size_t kMostJsonReplyBytes = 8u << 20;

// Bodies from this size on are parsed off the main thread (a few
// milliseconds of parsing and more): the screens keep drawing meanwhile.
inline constexpr size_t kParseAsideBytes = 256u << 10;

}  // namespace nimbra
