/*
 * Builds the request that asks a server which directory tables changed, and turns its answer into
 * a download list plus flags for the tables that need none. readChangeAnswer parses the reply to
 * changeQuestion, and each name it puts in `downloads` can go to tableDownload. The functions keep
 * no state between calls: stamps and the previous wait come in as arguments.
 */
#include "directory/DirectorySyncPlan.h"

#include <algorithm>

#include "platform/base/Strings.h"

namespace nimbra::directory_sync {

using platform::Error;
using platform::Value;

std::optional<size_t> organisationTableIndex(const std::string& table) {
  for (size_t i = 0; i < kOrganisationTables.size(); ++i)
    if (table == kOrganisationTables[i]) return i;
  return std::nullopt;
}

bool feedsPersonLists(const std::string& table) {
  return table == "HrmResource" || table == "HrmDepartment" || table == "HrmSubCompany" || table == "HrmCompany";
}

namespace {

// A stamp escaped as a query value, except that "(" and ")" stay as they
// are: servers compare the stamp "(null)" as the text the question has
// always carried.
std::string escapeStamp(std::string_view stamp) {
  // Escaping comes first, then the parentheses are restored: "(null)" becomes "%28null%29" and
  // then "(null)" again.
  std::string escaped = ServerUrl::escapeValue(stamp);
  escaped = platform::replaceAll(escaped, "%28", "(");
  return platform::replaceAll(escaped, "%29", ")");
}

}  // namespace

ServerUrl changeQuestion(const std::string& clientDo, const std::map<std::string, std::string>& bookkeeping) {
  auto stamp = [&](const char* row) {
    auto it = bookkeeping.find(row);
    // Only a missing row gives "(null)"; a stored empty stamp is sent empty.
    return it == bookkeeping.end() ? std::string("(null)") : it->second;
  };
  ServerUrl url(clientDo);
  url.add("method", "syncData").addSessionKey();
  // The parameter names repeat for every table, so a stamp belongs to the "tablename" just before
  // it.
  for (const char* table : kOrganisationTables)
    url.add("tablename", table).addEscaped("timestamp", escapeStamp(stamp(table)));
  url.add("tablename", kWorkPlanType).addEscaped("timestamp", escapeStamp("(null)"));
  url.add("tablename", kWorkFlowType).addEscaped("timestamp", escapeStamp(stamp(kWorkFlowBookkeeping)));
  return url;
}

ServerUrl tableDownload(const std::string& clientDo, const std::string& table) {
  ServerUrl url(clientDo);
  url.add("method", "syncData").addSessionKey().add("type", table);
  return url;
}

platform::Result<ChangeAnswer> readChangeAnswer(const Value& reply) {
  const Value* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
  if (!data || !data->is_array())
    return Error(Error::Code::BadReply, "the change answer has no \"data\" list");
  ChangeAnswer answer;
  // Every flag starts true and only a "1" clears it, which is how an unreported table counts as
  // done.
  answer.unchanged.fill(true);
  for (const Value& entry : *data) {
    // Skipping a malformed entry would leave its table flagged as unchanged, so the whole answer
    // fails.
    if (!entry.is_object()) return Error(Error::Code::BadReply, "an entry of the change answer is not an object");
    const std::string table = platform::stringOf(entry, "tablename");
    if (platform::stringOf(entry, "hasSync") != "1") continue;
    // Only the tables this store knows are fetched: another name would be
    // a download nobody reads.
    if (!organisationTableIndex(table) && table != kWorkFlowType && table != kWorkPlanType) continue;
    if (std::find(answer.downloads.begin(), answer.downloads.end(), table) == answer.downloads.end())
      answer.downloads.push_back(table);
    // The work flow and work plan types have no flag and appear in `downloads` alone.
    if (auto index = organisationTableIndex(table)) answer.unchanged[*index] = false;
  }
  return answer;
}

double nextBackoff(double previous) {
  // Successive waits are 60, 120, 240, 480, 960 and 1920; the next doubling, 3840, is cut to 3600.
  return previous <= 0 ? kFirstBackoff : std::min(previous * 2, kLongestBackoff);
}

}  // namespace nimbra::directory_sync
