#pragma once
// What a PDF file may make its reader allocate, checked on the bytes before
// poppler sees them.
//
// poppler sizes its cross-reference table by the largest object number it
// meets (the number of an object header "N G obj", a table's subsection
// "first count", a stream's "/Index [first count …]", the trailer's
// "/Size"), about 40 bytes per number whether or not the object exists: a
// 62-byte file numbering one object 30,000,000 took 1.2 GB and 14 s to
// open. The page count and the page cache are bounded by that table. So a
// document may number its objects up to a quarter of its length in bytes
// (a real object takes far more, even compressed), at least kMinObjects,
// never more than kMaxObjects (the limit readers commonly set).
//
// The scan is a superset of where poppler looks: it does not skip strings,
// comments or stream data, and reads a number wherever poppler's damaged-file
// recovery could (any run of digits followed by "obj"), so a number it
// misses cannot reach the table. A table keyword ending a longer word (the
// "xref" of every "startxref") is read only where an offset the file names
// ("startxref", "/Prev", "/XRefStm") points at it, or after "endobj" as a
// linearized file's first table: a file saved with updates appended holds
// an earlier "startxref N %%EOF" before the next objects, which is no table.
// It is one pass over the bytes, then one over those keywords.
#include <cstdint>
#include <string_view>

#include "platform/base/Result.h"

namespace platform::pdf {

inline constexpr int64_t kMinObjects = 65'536;
inline constexpr int64_t kMaxObjects = 8'388'607;

// The largest object number (plus one) a file of `size` bytes may use.
int64_t objectBound(size_t size);

// RefusedInput, with the number and where it was found, when the file
// numbers an object or sizes its table beyond objectBound(bytes.size()).
Result<void> checkBounds(std::string_view bytes);

}  // namespace platform::pdf
