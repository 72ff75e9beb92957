#pragma once
// Internal helpers of the directory store: the active database, binding
// reply values, and reads on the reader connection.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/QuelorDBUtils.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::directory_detail {

// The database of the active server (empty fields when none is wired).
DirectoryDatabase currentDatabase();
// The selection check as it stands (always callable), to ask once per query
// rather than once per row.
QuelorDBUtils::SelectionCheck selectionCheck();

// Binds a value of a server reply as it came: texts as text, numbers as
// numbers, booleans as 0/1; null, a missing member, lists and objects bind
// NULL. The reply must outlive the run of the statement (texts are not
// copied).
platform::Result<void> bindReply(platform::Statement& statement, int index, const platform::Value* value);

// Runs a read on the queue's reader connection, which neither waits for a
// running write nor sees any of it before it commits. `row` is called for
// each result row. False when there is no database or the statement fails
// (the caller then gives its empty result).
[[nodiscard]] bool readRows(std::string_view sql, const platform::SqlValues& values,
              const std::function<void(const platform::Statement&)>& row);

// The transliteration of a name into Latin letters (convertedPyName),
// remembered across calls: it is the costly part of every person list, and
// the same names come back at every rebuild. Safe from any thread.
std::string latinName(const std::string& name);
// Forgets the remembered names (for measurements from a cold start).
void forgetLatinNames();

// "a\%b": "%", "_" and the escape character itself made literal for LIKE ...
// ESCAPE '\'.
std::string escapeLike(std::string_view text);

}  // namespace nimbra::directory_detail
