// Entry function of the workflow screens' readers of server replies: the
// flow chart, the status table, the sign opinions, the new-process list and
// the form's answers (its operations, phrases and attachments). Each is
// called through its model's public reader, as the screen calls it with a
// reply, after the count bounds the server object applies
// (workflow/ReplyBounds.h): nothing past a bound is read, and a reply is
// refused only past one.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/Value.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"
#include "workflow/ReplyBounds.h"
#include "workflow/chart/ChartModel.h"
#include "workflow/models/OperationBar.h"
#include "workflow/opinions/OpinionPanel.h"
#include "workflow/opinions/SignOpinionPaging.h"
#include "workflow/pickers/NewProcessList.h"
#include "workflow/status/StatusModel.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

bool finite(const platform::Rect& r) {
  return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

size_t listSize(const Value& reply, const char* key) {
  return reply.is_object() && reply.contains(key) && reply[key].is_array() ? reply[key].size() : 0;
}

void chart(const Value& reply, size_t size) {
  if (!workflow::checkChartReply(reply).ok()) {
    NIMBRA_FUZZ_CHECK(listSize(reply, "nodes") > workflow::kMaxChartShapes ||
                      listSize(reply, "groups") > workflow::kMaxChartShapes ||
                      listSize(reply, "lines") > workflow::kMaxChartShapes);
    return;
  }
  auto list = [&](const char* key) { return reply.is_object() && reply.contains(key) ? reply[key] : Value::array(); };
  workflow::ChartModel model;
  model.setNodes(list("nodes"));
  model.setGroups(list("groups"));
  model.setLines(list("lines"));
  // Nothing drawn that the reply did not list; every shape lies somewhere.
  NIMBRA_FUZZ_CHECK(model.lanes().size() <= listSize(reply, "groups"));
  NIMBRA_FUZZ_CHECK(model.nodes().size() <= listSize(reply, "nodes"));
  NIMBRA_FUZZ_CHECK(model.lines().size() <= listSize(reply, "lines"));
  for (const auto& lane : model.lanes()) NIMBRA_FUZZ_CHECK(finite(lane.rect) && lane.text.size() <= size);
  for (const auto& node : model.nodes()) {
    NIMBRA_FUZZ_CHECK(finite(node.rect) && finite(node.hitRect) && finite(node.captionFrame));
    NIMBRA_FUZZ_CHECK(node.name.size() <= size && node.id.size() <= size);
    // A tap in the middle of a step finds a step there.
    const platform::Point middle(node.hitRect.midX(), node.hitRect.midY());
    if (node.hitRect.width() > 0 && node.hitRect.height() > 0) NIMBRA_FUZZ_CHECK(model.nodeAt(middle) != nullptr);
    (void)workflow::people::rows(node.object, 300);
  }
  for (const auto& line : model.lines())
    for (const auto& p : line.points) NIMBRA_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
}

void status(const Value& reply, int previous) {
  if (!workflow::checkStatusReply(reply).ok()) {
    size_t rows = 0;
    for (const Value& step : reply) rows += 1 + (step.is_array() ? step.size() : 0);
    NIMBRA_FUZZ_CHECK(reply.is_object() && rows > workflow::kMaxStatusRows);
    return;
  }
  const auto model = workflow::StatusModel::read(workflow::readProcessStatus(reply), previous);
  const auto& nodes = model.nodes();
  NIMBRA_FUZZ_CHECK(nodes.size() <= (reply.is_object() ? reply.size() : 0));
  // The selection is a node of this list (the first when there is none).
  NIMBRA_FUZZ_CHECK(nodes.empty() ? model.index() == 0
                                  : model.index() >= 0 && model.index() < static_cast<int>(nodes.size()));
  // "All" is every node's rows, and each node's filter its own.
  size_t rows = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    NIMBRA_FUZZ_CHECK(model.rowsFor(static_cast<int>(i) + 1).size() == nodes[i].rows.size());
    rows += nodes[i].rows.size();
    for (const auto& row : nodes[i].rows) NIMBRA_FUZZ_CHECK(row.is_object());
  }
  NIMBRA_FUZZ_CHECK(model.rowsFor(0).size() == rows && model.allRows().size() == rows);
}

void opinions(const Value& reply, size_t size) {
  if (!workflow::checkOpinionsReply(reply).ok()) {
    NIMBRA_FUZZ_CHECK(listSize(reply, "logs") > workflow::kMaxOpinionsPage);
    return;
  }
  workflow::opinions::SignOpinionPaging paging;
  (void)paging.replied(workflow::readOpinionsPage(reply), nullptr);
  NIMBRA_FUZZ_CHECK(paging.dataArray.size() == listSize(reply, "logs"));
  NIMBRA_FUZZ_CHECK(paging.detailArray.size() == paging.dataArray.size());
  for (const auto& record : paging.dataArray) {
    NIMBRA_FUZZ_CHECK(record.name.size() <= size && record.detail.size() <= size && record.date.size() <= size + 1);
    if (auto data = record.handwritingData()) NIMBRA_FUZZ_CHECK(data->size() <= record.handWrittenSign.size());
  }
}

void newProcesses(const Value& reply, size_t size) {
  const auto rows = workflow::readNewProcesses(reply);
  NIMBRA_FUZZ_CHECK(rows->size() <= (reply.is_object() ? reply.size() : 0));
  size_t workflows = 0;
  for (const auto& type : *rows) workflows += type->objects.size();
  NIMBRA_FUZZ_CHECK(workflows <= workflow::kMaxNewProcesses);
  for (const auto& type : *rows) {
    // A type shows only with a workflow to choose, and names come from the reply.
    NIMBRA_FUZZ_CHECK(type->isType && !type->objects.empty() && type->name.size() <= size);
    for (const auto& workflow : type->objects)
      NIMBRA_FUZZ_CHECK(!workflow->isType && workflow->entry.is_object() && workflow->url().size() <= size);
  }
  // Searched for and cleared, the full list comes back from what was kept.
  workflow::NewProcessList list;
  list.receive(workflow::NewProcessList::kFullList, workflow::readNewProcesses(reply));
  if (!rows->empty()) NIMBRA_FUZZ_CHECK(!list.textChanged("").has_value());
}

void formAnswers(const Value& reply, const std::string& text) {
  const auto entries = workflow::OperationBar::entriesOf(reply);
  NIMBRA_FUZZ_CHECK(entries.size() == std::min(listSize(reply, "operations"), workflow::kMaxFormOperations));
  for (const auto& entry : entries)
    NIMBRA_FUZZ_CHECK(entry.name.size() <= text.size() && entry.callback.size() <= text.size());
  const auto phrases = workflow::opinions::parsePhrases(text);
  NIMBRA_FUZZ_CHECK(phrases.size() <= std::min(listSize(reply, "phrases"), workflow::kMaxPhrases));
  for (const auto& phrase : phrases) NIMBRA_FUZZ_CHECK(phrase.name.size() + phrase.value.size() <= text.size());
  // The attachment tab's list: the page's first files, in its order.
  const Value files = workflow::formAttachments(reply);
  const size_t listed = listSize(reply, "fileattach");
  NIMBRA_FUZZ_CHECK(files.is_null() == (listed == 0));
  if (listed == 0) return;
  const Value& kept = files["fileattach"];
  NIMBRA_FUZZ_CHECK(kept.size() == std::min(listed, workflow::kMaxFormAttachments));
  NIMBRA_FUZZ_CHECK(kept.front() == reply["fileattach"].front() && kept.back() == reply["fileattach"][kept.size() - 1]);
}

}  // namespace

int workflowReplies(const uint8_t* data, size_t size) {
  prepareProcess();
  Fields fields(data, size);
  const uint8_t which = fields.selector();
  (void)fields.next();  // the selector's field
  const std::string text = fields.rest();
  const Value reply = platform::parseJson(text);
  if (reply.is_discarded()) return 0;
  switch (which % 5) {
    case 0: chart(reply, text.size()); break;
    case 1: status(reply, which / 5 % 4); break;
    case 2: opinions(reply, text.size()); break;
    case 3: newProcesses(reply, text.size()); break;
    default: formAnswers(reply, text); break;
  }
  return 0;
}

}  // namespace nimbra::fuzz
