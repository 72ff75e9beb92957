#pragma once
// The organisation around the people of a benchmark's directory: one
// company, 50 sub-companies (10 of them under another) and `departments`
// departments three deep, stored through the directory's own writers.
#include <string>

#include "directory/QuelorDBUtils.h"
#include "platform/base/Value.h"

namespace nimbra::bench {

// The first step that failed, or nullptr when all were stored.
inline const char* storeDirectoryUnits(int departments) {
  using platform::Value;
  Value subs = Value::array();
  for (int s = 1; s <= 50; ++s)
    subs.push_back({{"ID", s}, {"Name", "Sub " + std::to_string(s)}, {"showorder", s % 5},
                    {"supSubCompanyID", s > 40 ? s - 40 : 0}, {"companyID", 1}});
  if (!QuelorDBUtils::insertDataToHrmSubCompany({{"timestamp", "t"}, {"data", subs}})) return "store sub-companies";
  Value depts = Value::array();
  for (int d = 1; d <= departments; ++d) {
    const int parent = d % 5 == 1 ? 0 : d - 1 - (d % 3);
    depts.push_back({{"ID", d}, {"Name", "Dept " + std::to_string(d)}, {"supDepartmentID", parent < 1 ? 0 : parent},
                     {"showorder", d % 9}, {"SubCompanyID", d % 50 + 1}});
  }
  if (!QuelorDBUtils::insertDataToHrmDepartment({{"timestamp", "t"}, {"data", depts}})) return "store departments";
  if (!QuelorDBUtils::insertDataToHrmCompany(
          Value::parse(R"({"timestamp":"t","data":[{"ID":1,"Name":"Acme"}]})")))
    return "store the company";
  return nullptr;
}

}  // namespace nimbra::bench
