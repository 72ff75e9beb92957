/*
 * Turns reply JSON into the plain structures the workflow screens use. Each reader checks the
 * shape before it reads and gives an empty or partial result for what does not fit, so none of
 * them reports a failure. The status reader also cleans marked node names, through helpers that
 * walk UTF-8 by character, and sorts the nodes when all of them can be sorted.
 */
#include "workflow/WorkflowAnswers.h"

#include <algorithm>
#include <utility>

#include "platform/base/StandardCompare.h"
#include "workflow/ReplyBounds.h"

namespace nimbra::workflow {

using platform::Value;

namespace {

// The marking characters: ASCII punctuation and their full-width and
// currency cousins.
bool isMark(char32_t c) {
  // The space, '!', '.', ',' and the ASCII '/' are not in the set, so trimming stops at them.
  static const std::u32string marks =
      U"@#$%^&*()-_+=[]{}\\|~'\"\uFF0F\uFF1A\uFF1B\uFF08\uFF09\u00A5\u300C\u300D\uFF02\u3001\uFF1C\uFF1E\u20AC\u2022";
  return marks.find(c) != std::u32string::npos;
}

// The code point at `i` and its length in bytes (a stray byte counts as one
// character that is no mark).
std::pair<char32_t, size_t> codePointAt(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte tells the length: 0xEF shifted right by 4 is 14, so three bytes. A continuation
  // byte such as 0x80 matches no case and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the string is also treated as one stray byte. The length is
  // therefore never 0, which keeps the loop in starts() moving, and no byte past the end is read.
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload, and each further byte adds six bits: EF BC 88 gives
  // 0xF, then 0x3FC, then 0xFF08, a full-width bracket found among the marks.
  char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// Where each character starts.
std::vector<size_t> starts(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size(); i += codePointAt(s, i).second) out.push_back(i);
  return out;
}

}  // namespace

// Trims whole characters from both ends, so a multi-byte one is never split. "@(Review-A)" becomes
// "Review-A", the inner hyphen staying, and a name of marks alone becomes empty.
std::string stripMarks(const std::string& name) {
  const auto at = starts(name);
  size_t first = 0, last = at.size();
  while (first < last && isMark(codePointAt(name, at[first]).first)) ++first;
  while (last > first && isMark(codePointAt(name, at[last - 1]).first)) --last;
  if (first == last) return "";
  const size_t begin = at[first];
  // `last` is one past the last kept character, so the cut falls where the next character starts,
  // or at the end of the string.
  const size_t end = last < at.size() ? at[last] : name.size();
  return name.substr(begin, end - begin);
}

OpinionsPage readOpinionsPage(const Value& reply) {
  OpinionsPage page;
  page.ishavenext = platform::stringOf(reply, "ishavenext");
  page.pageindex = platform::stringOf(reply, "pageindex");
  if (reply.is_object() && reply.contains("logs") && reply["logs"].is_array())
    for (const Value& entry : reply["logs"]) page.records.push_back(opinions::SignOpinionRecord::fromLog(entry, nullptr));
  return page;
}

ProcessStatus readProcessStatus(const Value& reply) {
  ProcessStatus status;
  std::vector<std::string> rowNums;
  bool everyNodeNumbered = true;
  if (reply.is_object()) {
    for (auto it = reply.begin(); it != reply.end(); ++it) {
      if (!it.value().is_array()) continue;
      StatusNode node;
      node.name = it.key();
      // Only a leading '@' marks a node; "#Review" is shown as it is, although '#' is a mark
      // character too.
      node.marked = !node.name.empty() && node.name[0] == '@';
      node.shown = node.marked ? stripMarks(node.name) : node.name;
      for (const Value& row : it.value())
        if (row.is_object()) node.rows.push_back(row);
      // The first kept row speaks for its node, and its "rowNum" must be a string. One node
      // without rows, or with a numeric "rowNum", turns sorting off for the whole reply.
      const bool numbered = !node.rows.empty() && node.rows[0].contains("rowNum") && node.rows[0]["rowNum"].is_string();
      everyNodeNumbered = everyNodeNumbered && numbered;
      // Pushed for every node, numbered or not, so that an index means the same node in both
      // lists.
      rowNums.push_back(numbered ? node.rows[0]["rowNum"].get<std::string>() : "");
      status.nodes.push_back(std::move(node));
    }
  }
  if (everyNodeNumbered && !status.nodes.empty()) {
    // By "rowNum", numbers by their value; equal ones keep reply order.
    std::vector<size_t> order(status.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than nodes, because the keys lie in a separate list. "2" comes
    // before "10", which a plain string comparison would reverse.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return platform::localizedStandardCompare(rowNums[a], rowNums[b]) < 0;
    });
    std::vector<StatusNode> sorted;
    for (size_t i : order) sorted.push_back(std::move(status.nodes[i]));
    status.nodes = std::move(sorted);
  }
  return status;
}

NewProcessRows readNewProcesses(const Value& reply) {
  auto rows = std::make_shared<std::vector<NewProcessRowPtr>>();
  if (!reply.is_object()) return rows;
  // The first kMaxNewProcesses workflows, in the reply's order, whatever
  // their types; the rest is not read (workflow/ReplyBounds.h).
  size_t workflows = 0;
  for (const Value& list : reply) {
    if (workflows == kMaxNewProcesses) break;
    if (!list.is_array()) continue;
    auto type = std::make_shared<NewProcessRow>();
    type->isType = true;
    for (const Value& entry : list) {
      if (!entry.is_object()) continue;
      // The limit runs across types: after a list of 15,000, a second of 8,000 gives its first
      // 5,000. This leaves only the inner loop, so the type begun is still added below, and the
      // outer test then stops the reading.
      if (workflows == kMaxNewProcesses) break;
      ++workflows;
      auto workflow = std::make_shared<NewProcessRow>();
      workflow->name = platform::stringOf(entry, "name");
      workflow->entry = entry;
      type->objects.push_back(std::move(workflow));
    }
    if (type->objects.empty()) continue;
    // The type's name comes from its first workflow, not from the member's key; the check above
    // makes sure there is one.
    type->name = platform::stringOf(type->objects.front()->entry, "typename");
    rows->push_back(std::move(type));
  }
  return rows;
}

AlertExclusions readAlertExclusions(const Value& reply) {
  AlertExclusions exclusions;
  const Value* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
  if (!data || !data->is_array() || data->empty()) return exclusions;
  // Set before the ids are looked at, so a list such as [5] counts as listed with no ids.
  exclusions.listed = true;
  for (const Value& id : *data)
    if (id.is_string()) exclusions.workflowIds.insert(id.get<std::string>());
  return exclusions;
}

}  // namespace nimbra::workflow
