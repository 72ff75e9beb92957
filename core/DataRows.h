#pragma once
// Reading the rows of a download reply, {"data": [rows], ...}, one at a
// time: each row is parsed, handed on and dropped before the next, so a
// reply of a hundred thousand rows never stands in memory as one parsed
// value (several times the size of its text), nor, read from the file it
// was downloaded to, as its text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace nimbra {

// Calls `row` for each object of the reply's "data" list, in order, until
// it returns false; the rest of the reply is still read, to judge its shape.
// Gives the reply without its rows (its "data" an empty list, every other
// member, "timestamp" among them, as sent), or nullopt when the reply is no
// object holding a "data" list of objects only, or nests deeper than any
// reply does. Rows handed on before a fault is found have been handed on:
// the caller writes them where a nullopt can roll them back.
std::optional<platform::Value> eachDataRow(std::string_view text,
                                           const std::function<bool(const platform::Value&)>& row);

// The same for a reply in a file; nullopt as well when the file cannot be
// opened.
std::optional<platform::Value> eachDataRowInFile(const std::string& path,
                                                 const std::function<bool(const platform::Value&)>& row);

}  // namespace nimbra
