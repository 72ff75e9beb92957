/*
 * Moves a schedule entry between its struct, a JSON archive and a database row. One table pairs
 * archive keys with members; it drives writing and reading the archive and, without the id, the
 * list of text columns, so a text field added there reaches all three. The row id and isdeleted
 * are handled apart, as numbers in the row.
 */
#include "schedule/ScheduleData.h"

#include <vector>

#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Value;

namespace {

// The archive keys of the entry's texts, in archive order, with the
// member each names.
struct TextField {
  const char* key;
  std::string ScheduleData::*member;
};

constexpr TextField kTextFields[] = {
    {"id", &ScheduleData::ID},
    {"mid", &ScheduleData::MID},
    {"eid", &ScheduleData::EID},
    {"title", &ScheduleData::title},
    {"startdate", &ScheduleData::startdate},
    {"enddate", &ScheduleData::enddate},
    {"touser", &ScheduleData::touser},
    {"scheduletype", &ScheduleData::scheduletype},
    {"urgentlevel", &ScheduleData::urgentlevel},
    {"alarmway", &ScheduleData::alarmway},
    {"alarmstart", &ScheduleData::alarmstart},
    {"alarmend", &ScheduleData::alarmend},
    {"notes", &ScheduleData::notes},
    {"canedit", &ScheduleData::canedit},
    {"canfinish", &ScheduleData::canfinish},
};

std::string textAt(const Value& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  return platform::textOf(*it);
}

}  // namespace

Value ScheduleData::archive() const {
  Value out = Value::object();
  for (const TextField& field : kTextFields) out[field.key] = this->*field.member;
  out["isdeleted"] = isdeleted;
  return out;
}

ScheduleData ScheduleData::fromArchive(const Value& archive) {
  ScheduleData entry;
  // Overwrites each text member, so one the archive lacks ends up as "".
  for (const TextField& field : kTextFields) entry.*field.member = textAt(archive, field.key);
  // Takes isdeleted only as an integer; any other kind leaves kLive.
  if (archive.is_object())
    if (auto it = archive.find("isdeleted"); it != archive.end() && it->is_number_integer())
      entry.isdeleted = it->get<int>();
  return entry;
}

std::span<const ScheduleData::TextColumn> ScheduleData::textColumns() {
  // Every field but the id is a text column of the same name as its archive
  // key (canEdit and canFinish by any case).
  static const std::vector<TextColumn> columns = [] {
    // Built on the first call and kept for the whole run, so the returned span stays valid.
    std::vector<TextColumn> out;
    for (const TextField& field : kTextFields)
      if (std::string_view(field.key) != "id") out.push_back({field.key, field.member});
    return out;
  }();
  return columns;
}

ScheduleData ScheduleData::fromRow(const platform::DbRow& row) {
  ScheduleData entry;
  for (const TextColumn& column : textColumns()) entry.*column.member = row.string(column.name);
  // A row without an id leaves ID "", which the form reads as a new entry.
  if (auto id = row.integer("id")) entry.ID = std::to_string(*id);
  entry.isdeleted = row.int32("isdeleted", kLive);
  return entry;
}

bool ScheduleData::isFor(const std::string& user) const {
  if (user.empty()) return false;
  if (touser == user) return true;
  size_t from = 0;
  // Compares whole pieces between commas: "12,3" gives "12" and then "3", so user "2" does not
  // match.
  while (from <= touser.size()) {
    const size_t comma = touser.find(',', from);
    const size_t to = comma == std::string::npos ? touser.size() : comma;
    if (touser.compare(from, to - from, user) == 0 && to - from == user.size()) return true;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return false;
}

}  // namespace nimbra
