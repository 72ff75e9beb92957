#pragma once
// XML property lists (libplist) to and from Value.
//
// Mapping: dictionary <-> object (member order kept), array <-> array,
// string <-> string, integer <-> integer (unsigned above 2^63 stays
// unsigned), real <-> float, true/false <-> boolean, data <-> binary Value
// (Value::binary(bytes)), so data stays distinguishable from text. A plist
// date reads as a float of seconds since 1970. Null has no plist form: null
// members and elements are left out.
//
// What we write reads back the same in any XML plist reader: a carriage
// return is written as "&#13;" (a raw one would turn CR LF into LF), and a
// text XML cannot carry (control characters, invalid UTF-8) is refused
// instead of making the whole file unreadable.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform::plist {

// Nesting deeper than this is refused on reading and writing.
inline constexpr int kMaxDepth = 512;
// A property list larger than this is refused unread, and a value whose XML
// form would be larger is refused on writing (it could not be read back):
// the program's own files stay far below it (user defaults holding a whole
// directory are a few tens of megabytes).
inline constexpr size_t kMaxBytes = size_t{64} << 20;

// Parses XML or binary plist bytes. Refused (RefusedInput) when they are not
// a plist, are larger than kMaxBytes, hold a NUL byte in XML text, nest
// deeper than kMaxDepth, or (binary) describe a tree of more values than
// the file has bytes (at most four million), of more text and data than 64
// times its size (at least a megabyte, at most kMaxBytes), or one that holds
// itself: a binary file refers to shared objects, which the tree repeats
// wherever they are referred to. Depth and size are checked on the bytes
// before the library, which recurses, reads them.
[[nodiscard]] Result<Value> parse(std::string_view bytes);
// The XML text of `value`; RefusedInput when a text in it cannot be
// carried by XML or the text would be larger than kMaxBytes.
[[nodiscard]] Result<std::string> toXml(const Value& value);

// Reads a plist file: Storage when it is missing or cannot be read, the
// parse error when its content is refused.
[[nodiscard]] Result<Value> readFile(const std::string& path);
// Reads a plist file the program owns and rewrites: its private state
// (settings with passwords, the keychain, user defaults with the session
// key), so a file found readable by others is made readable by its owner
// only. A file that exists but
// cannot be read or parsed is renamed aside ("<name>.unreadable", then
// "<name>.unreadable-2", …) before the error is returned, so that the next
// write starts afresh without overwriting what it held.
[[nodiscard]] Result<Value> readOwnedFile(const std::string& path);
// Writes `value` as an XML plist, atomically, with the permission bits
// `mode` (the owner's alone unless asked otherwise). Nothing is written
// when the value is refused.
[[nodiscard]] Result<void> writeFile(const std::string& path, const Value& value,
                                     unsigned mode = 0600);

// The same on the background writer (see BackgroundWriter.h): the caller
// never waits for the disk. Fails at once when the value is refused;
// `done`, when given, runs on the main thread with the outcome of the write.
[[nodiscard]] Result<void> writeFileInBackground(const std::string& path, const Value& value, unsigned mode = 0600,
                                                 std::function<void(Result<void>)> done = {});
// Reads a plist file as the writes handed to the background writer leave it.
[[nodiscard]] Result<Value> readFileAsWritten(const std::string& path);

// Data values.
Value dataValue(const Bytes& bytes);
[[nodiscard]] bool isData(const Value& value);
// The bytes of a data value; nullopt for any other value.
[[nodiscard]] std::optional<Bytes> dataOf(const Value& value);

}  // namespace platform::plist
