/*
 * Keyword matching, and the text reading behind the header's record templates: recordFromArchive
 * and recordFromRow fill a record field by field through the two helpers at the end, which turn
 * whatever cannot be read as text into an empty string.
 */
#include "core/OrganisationRecords.h"

#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

namespace {

// A substring in any letter case, nothing else folded (accents count). An
// absent text contains nothing.
bool containsAnyCase(const std::string& text, std::string_view keyword) {
  // The keyword test is needed because find() reports an empty needle at position 0, so an empty
  // keyword would match every record that has a name.
  if (text.empty() || keyword.empty()) return false;
  return platform::toLower(text).find(platform::toLower(keyword)) != std::string::npos;
}

}  // namespace

bool UserData::like(std::string_view keyword) const {
  return containsAnyCase(name, keyword) || containsAnyCase(pyname, keyword);
}

bool DepartmentData::like(std::string_view keyword) const { return containsAnyCase(name, keyword); }
bool SubCompanyData::like(std::string_view keyword) const { return containsAnyCase(name, keyword); }
bool GroupData::like(std::string_view keyword) const { return containsAnyCase(name, keyword); }

platform::Value ScheduleType::archive() const { return archiveOf(*this); }
ScheduleType ScheduleType::fromArchive(const platform::Value& archive) {
  return recordFromArchive<ScheduleType>(archive);
}

namespace organisation_detail {

std::string textOfMember(const platform::Value& archive, const char* key) {
  if (!archive.is_object()) return "";
  auto it = archive.find(key);
  // Only null and containers are turned away here; a number goes on to textOf, so an id archived
  // as 42 reads as "42".
  if (it == archive.end() || it->is_null() || it->is_object() || it->is_array()) return "";
  return platform::textOf(*it);
}

std::string textOfColumn(const platform::DbRow& row, const char* column) {
  return row.text(column).value_or("");
}

}  // namespace organisation_detail

}  // namespace nimbra
