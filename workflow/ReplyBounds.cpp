/*
 * Measures the lists in the workflow's replies against fixed limits. The three checks return an
 * error with the limit in its text and leave the reply untouched, while the attachment reader
 * shortens its list instead. A count equal to the limit passes.
 */
#include "workflow/ReplyBounds.h"

#include <cstddef>
#include <string>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"

namespace nimbra::workflow {

using platform::Error;
using platform::Value;

namespace {

// A missing member, or one that is not a list, counts as 0 and so passes the checks; they judge
// size, not shape.
size_t listSize(const Value& reply, const char* key) {
  if (!reply.is_object()) return 0;
  auto it = reply.find(key);
  return it != reply.end() && it->is_array() ? it->size() : 0;
}

Error tooLong(const char* words, size_t bound) {
  return Error(Error::Code::RefusedInput,
               platform::replaceAll(platform::localizedString(words), "{COUNT}", std::to_string(bound)));
}

}  // namespace

platform::Result<void> checkChartReply(const Value& chart) {
  for (const char* key : {"nodes", "groups", "lines"})
    if (listSize(chart, key) > kMaxChartShapes) return tooLong("WorkflowChartTooLarge", kMaxChartShapes);
  return {};
}

platform::Result<void> checkStatusReply(const Value& status) {
  if (!status.is_object()) return {};
  // Counted as the table shows them: a step is a row of the filter, and
  // its people rows of the list.
  size_t rows = 0;
  for (const Value& step : status) {
    // A step with three people adds 4, and one that is not a list adds 1. Testing inside the loop
    // ends the count at the first step past the limit.
    rows += 1 + (step.is_array() ? step.size() : 0);
    if (rows > kMaxStatusRows) return tooLong("WorkflowStatusTooLarge", kMaxStatusRows);
  }
  return {};
}

platform::Result<void> checkOpinionsReply(const Value& opinions) {
  if (listSize(opinions, "logs") > kMaxOpinionsPage) return tooLong("WorkflowOpinionsTooLarge", kMaxOpinionsPage);
  return {};
}

Value formAttachments(Value answer) {
  if (!answer.is_object()) return Value();
  auto it = answer.find("fileattach");
  if (it == answer.end() || !it->is_array() || it->empty()) return Value();
  // Only a longer list is cut, since the start plus the limit would lie past the end of a shorter
  // one. The answer is a copy, so the caller's stays whole.
  if (it->size() > kMaxFormAttachments)
    it->erase(it->begin() + static_cast<std::ptrdiff_t>(kMaxFormAttachments), it->end());
  return answer;
}

}  // namespace nimbra::workflow
