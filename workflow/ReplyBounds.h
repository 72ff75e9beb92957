#pragma once
// The most the workflow's replies may list. A real form has a handful of
// operations and a few dozen phrases, a status table a few hundred rows, a
// page of opinions twenty; the bounds below are a hundred times that or
// more. The flow chart is the exception: it is read off the main thread and
// only what is on the screen is drawn, and charts of tens of thousands of
// steps are read on purpose (the bench reads 60,000), so its bound is the
// largest chart the demo server generates. A reply beyond its bound is a
// server (or a form script) gone wrong: read whole, it would be laid out
// row by row on the main thread.
//
// What happens beyond a bound depends on what the user can do without it:
//   - the chart, the status table and a page of opinions are refused whole
//     (RefusedInput, with the words the tab shows instead); the screen keeps
//     what it showed, and the refused reply is not kept for a retry;
//   - the form's operations, phrases and attachments and the new-process
//     list are cut: the first ones stay, in the page's order (so an
//     operation's index is still the one the form's callbacks know, and an
//     attachment's row still opens the page's own file), and the rest is
//     not read. Refusing them would leave a form the user cannot act on at
//     all.
//
// The JSON text itself is bounded before any of this (its size and
// nesting, platform/base/Value.h); these are bounds on counts within it.
#include <cstddef>

#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra::workflow {

// A form's operations ("operations" of "getOperationList();").
inline constexpr size_t kMaxFormOperations = 200;
// The opinion's phrases ("phrases" of "getWorkflowPhrases();").
inline constexpr size_t kMaxPhrases = 2000;
// Each of a chart's "nodes", "groups" and "lines".
inline constexpr size_t kMaxChartShapes = 200000;
// A status reply's steps and rows (each counted: a step is a filter of its own).
inline constexpr size_t kMaxStatusRows = 20000;
// One page of sign opinions ("logs").
inline constexpr size_t kMaxOpinionsPage = 2000;
// The new-process list's workflows, all types together.
inline constexpr size_t kMaxNewProcesses = 20000;
// The form's attachments ("fileattach" of "getAllAttachmentsData()"): a
// form carries a few files, a contract with its scans a few dozen.
inline constexpr size_t kMaxFormAttachments = 2000;

// A chart, status or opinions reply within its bound, or the failure that
// says which bound it passed, in the user's words.
[[nodiscard]] platform::Result<void> checkChartReply(const platform::Value& chart);
[[nodiscard]] platform::Result<void> checkStatusReply(const platform::Value& status);
[[nodiscard]] platform::Result<void> checkOpinionsReply(const platform::Value& opinions);

// The form's answer to "getAllAttachmentsData()" as the attachment tab keeps
// it: the answer with its "fileattach" list cut to the first
// kMaxFormAttachments entries, in the page's order; null when it lists no
// file (not an object, no list, or an empty one).
[[nodiscard]] platform::Value formAttachments(platform::Value answer);

}  // namespace nimbra::workflow
