#pragma once
// What one run of the directory sync asks and how it reads the answers,
// without sending anything: the change question, the table downloads, the
// reading of the change answer and the wait after a failed run.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra::directory_sync {

// The six organisation tables; a run completes once each is stored or
// known to be unchanged. Indexes of the run's table flags.
inline constexpr std::array<const char*, 6> kOrganisationTables = {
    "HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup", "HrmGroupMember", "HrmCompany"};
inline constexpr const char* kWorkFlowType = "WorkFlowType";
inline constexpr const char* kWorkPlanType = "WorkPlanType";
// The bookkeeping row whose stamp the question sends for "WorkFlowType".
inline constexpr const char* kWorkFlowBookkeeping = "WorkFlow";

// The flag index of an organisation table; nullopt for any other name.
std::optional<size_t> organisationTableIndex(const std::string& table);

// The tables the request helper's list of all people and organisation tree
// are made from: people, departments, sub-companies and the company.
bool feedsPersonLists(const std::string& table);

// The change question on `clientDo` (the server's "client.do" address):
// method, the session key, then the eight tables in order, each with its
// stored stamp from `bookkeeping` (table name -> stamp), "(null)" for a
// table without one ("WorkPlanType" always; "WorkFlowType" takes the row
// "WorkFlow").
ServerUrl changeQuestion(const std::string& clientDo, const std::map<std::string, std::string>& bookkeeping);
// One table's download: method, the session key, `type`.
ServerUrl tableDownload(const std::string& clientDo, const std::string& table);

// The change answer as a run acts on it.
struct ChangeAnswer {
  // Tables to download, in the answer's order (each once; the eight of the
  // question only).
  std::vector<std::string> downloads;
  // Organisation tables to count as done: reported with another "hasSync"
  // than "1", or not reported at all.
  std::array<bool, kOrganisationTables.size()> unchanged{};
};
// Reads an answer {"data": [{"tablename", "hasSync"}]}. Fails for anything
// else: an answer the run cannot read tells it nothing about what changed.
platform::Result<ChangeAnswer> readChangeAnswer(const platform::Value& reply);

// The wait before the next run after a failed one: 60 s, then doubling
// after each failure in a row, at most an hour. `previous` is the last
// wait (0: none).
double nextBackoff(double previous);
inline constexpr double kFirstBackoff = 60.0;
inline constexpr double kLongestBackoff = 3600.0;

}  // namespace nimbra::directory_sync
