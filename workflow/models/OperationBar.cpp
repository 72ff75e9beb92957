/*
 * Turns the operations a form offers into bar buttons and a "More" list, carries out a press and
 * reads the form's answer. An entry's position ties these together: it is the button's tag, and a
 * row of the list is that position less 3. A press runs as scripts through steps.evaluate, in a
 * fixed order: the opinion, the operation's callback, then submitResult(). The other steps are
 * optional and checked before use, but evaluate must be set. Answers are texts with fields parted
 * by colons.
 */
#include "workflow/models/OperationBar.h"

#include "content/PageBridge.h"
#include "platform/base/Strings.h"
#include "workflow/ReplyBounds.h"

namespace nimbra::workflow {

using platform::Rect;
using platform::Value;

namespace {

// Empty fields are kept, so positions stay fixed: "true::x" gives "true", "" and "x". Even an
// empty text gives one field, so the result is never empty.
std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

std::string keyText(const std::string& key) { return key.empty() ? "" : bridge::uploadKeyText(key); }

// Steps 6-8 of a press, shared by the bar and the "More" list.
void finishPress(const std::string& answer, const PressSteps& steps) {
  // Only the exact answer "true" shows the loading sign, and it does so before the form submits.
  // The submission itself does not depend on the answer.
  if (answer == "true" && steps.showLoading) steps.showLoading();
  (void)steps.evaluate("submitResult();");
  if (steps.closePanel) steps.closePanel();
}

}  // namespace

// ---------------------------------------------------------------------------
// Bars

std::vector<OperationEntry> OperationBar::entriesOf(const Value& operationDict) {
  std::vector<OperationEntry> entries;
  if (!operationDict.is_object() || !operationDict.contains("operations")) return entries;
  const Value& list = operationDict["operations"];
  if (!list.is_array()) return entries;
  for (const Value& item : list) {
    // The first ones, in the page's order: their indexes stay the form's.
    if (entries.size() == kMaxFormOperations) break;
    OperationEntry entry;
    if (item.is_object()) {
      entry.type = platform::stringOf(item, "type");
      entry.name = platform::stringOf(item, "name");
      entry.callback = platform::stringOf(item, "callback");
    }
    // An item that is no object still adds an empty entry. Skipping it would shift the later ones,
    // and a button's tag would then run another operation's callback.
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::pair<std::string, std::string> OperationBar::imagesOf(const std::string& type) {
  // Types 2 and 3 have no pictures of their own: they are drawn as approvals.
  if (type == "0" || type == "2" || type == "3") return {"X-approval.png", "X-approval-1.png"};
  if (type == "1") return {"X-Refused.png", "X-Refused-1.png"};
  if (type == "4") return {"X-forwarding.png", "X-forwarding-1.png"};
  if (type == "5") return {"qz.png", "qz1.png"};
  // An unknown type has no pictures; its button still gets its title and works.
  return {"", ""};
}

std::vector<BarButton> OperationBar::buttonsFor(const std::vector<OperationEntry>& entries) {
  std::vector<BarButton> buttons;
  const size_t n = entries.size();
  // Four operations fill the bar by themselves. From five on, three are shown and the last place
  // goes to "More", so with five entries two move to the list.
  const size_t shown = n <= 4 ? n : 3;
  for (size_t i = 0; i < shown; ++i) {
    BarButton button;
    button.tag = static_cast<int>(i);
    button.frame = Rect(static_cast<double>(i % 4) * kButtonWidth, 10, kButtonWidth, 45);
    std::tie(button.image, button.highlighted) = imagesOf(entries[i].type);
    button.title = entries[i].name;
    buttons.push_back(std::move(button));
  }
  if (n >= 5) {
    BarButton more;
    more.tag = kMoreTag;
    more.frame = Rect(240, 10, kButtonWidth, 45);
    more.image = "X-more.png";
    more.highlighted = "X-more-1.png";
    more.title = "More";
    more.more = true;
    buttons.push_back(std::move(more));
  }
  return buttons;
}

std::vector<OperationEntry> OperationBar::moreRows(const std::vector<OperationEntry>& entries) {
  // Up to four entries all fit on the bar, so the list stays empty; this also keeps begin() + 3
  // within the vector. Seven entries give four rows, entries 3 to 6.
  if (entries.size() < 5) return {};
  return {entries.begin() + 3, entries.end()};
}

// ---------------------------------------------------------------------------
// Pressing

std::string opinionOfPress(const OpinionHandOver& handOver, const std::string& callback) {
  // The script handed over says everything the form gets of the opinion.
  return sign2FormScript(handOver) + "\n" + callback;
}

std::string sign2FormScript(const OpinionHandOver& handOver) {
  std::string opinion = handOver.opinion.value_or("");
  // The carriage returns go first, so a Windows line end becomes one break, not two characters'
  // worth: "a\r\nb" turns into "a<br>b".
  opinion = platform::replaceAll(opinion, "\r", "");
  opinion = platform::replaceAll(opinion, "\n", "<br>");
  // Every text as a literal: an opinion with a quote or a backslash reaches
  // the form whole instead of ending the call early.
  return "setSign2Form(" + bridge::stringLiteral(opinion) + "," +
         bridge::stringLiteral(keyText(handOver.paletteUploadkey)) + "," +
         bridge::stringLiteral(keyText(handOver.speechUploadkey)) + ",null," +
         bridge::stringLiteral(handOver.imageStr) + ");";
}

// The marker holds a colon itself and so fills two fields: "nimbra:Message:Not allowed" splits
// into "nimbra", "Message" and "Not allowed", and the third is the text.
std::optional<std::string> messageOf(const std::string& answer) {
  if (answer.find("nimbra:Message") == std::string::npos) return std::nullopt;
  const auto fields = fieldsOf(answer);
  // A message without its text shows nothing rather than a missing field.
  if (fields.size() < 3) return std::nullopt;
  return fields[2];
}

// The opinion goes to the form before the tag is checked, so the callback finds it in place. A
// press on "More" hands it over too, which is why chooseMoreRow() does not send it again.
void pressOperation(const std::vector<OperationEntry>& entries, int tag, const OpinionHandOver& handOver,
                    const PressSteps& steps) {
  (void)steps.evaluate(sign2FormScript(handOver));
  const size_t n = entries.size();
  if (tag < 0 || static_cast<size_t>(tag) >= n) return;
  const OperationEntry& entry = entries[static_cast<size_t>(tag)];
  std::string answer;
  // The count is part of the test because a tag this high means "More" only when there are five or
  // more entries; with fewer it is an ordinary operation.
  if (tag >= OperationBar::kMoreTag && n >= 5) {
    if (steps.toggleMore) steps.toggleMore();
  } else {
    if (tag <= 2 && steps.removeCover) steps.removeCover();
    answer = steps.evaluate(entry.callback + ";");
    // Kept apart from messageOf(), which gives nothing for a message without text: such an answer
    // still stops the first operation.
    const bool isMessage = answer.find("nimbra:Message") != std::string::npos;
    if (isMessage) {
      if (auto text = messageOf(answer); text && steps.showMessage) steps.showMessage(*text);
      // The first operation stops at its message: the form refused it.
      if (tag == 0) return;
    }
  }
  // Operations other than the first get here even after a message. That answer is not exactly
  // "true", so no loading sign appears.
  finishPress(answer, steps);
}

void chooseMoreRow(const std::vector<OperationEntry>& entries, int row, const PressSteps& steps) {
  const size_t index = static_cast<size_t>(row) + 3;
  // The test for a negative row is needed besides the upper bound: row −1 wraps around to index 2,
  // which would pass as an entry of the bar.
  if (row < 0 || index >= entries.size()) return;
  if (steps.removeCover) steps.removeCover();
  const std::string answer = steps.evaluate(entries[index].callback + ";");
  finishPress(answer, steps);
}

// ---------------------------------------------------------------------------
// The result

std::optional<std::string> queryValue(const std::string& url, const std::string& name) {
  // Looking for "module" in "page?submodule=a&module=b" first meets the end of "submodule=", which
  // follows a "b" and is passed over; the match after "&" gives "b". The value is returned as it
  // stands in the address, and a parameter with nothing after "=" gives an empty text rather than
  // nullopt.
  const std::string key = name + "=";
  size_t from = 0;
  while ((from = url.find(key, from)) != std::string::npos) {
    // Only a whole parameter name: "submodule=" names no module.
    const bool starts = from > 0 && (url[from - 1] == '?' || url[from - 1] == '&');
    if (starts) {
      const size_t begin = from + key.size();
      const size_t end = url.find_first_of("&#", begin);
      return url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    from += key.size();
  }
  return std::nullopt;
}

SubmissionResult readSubmissionResult(const std::string& answer, const std::string& formWebURL) {
  SubmissionResult result;
  const auto fields = fieldsOf(answer);
  result.success = !fields.empty() && fields[0] == "true";
  if (!result.success) {
    // The reason is cut from the raw answer, not taken from the fields, so its own colons survive:
    // "false:Closed: try later" gives "Closed: try later". Without a colon there is no reason.
    if (const auto colon = answer.find(':'); colon != std::string::npos) result.reason = answer.substr(colon + 1);
    return result;
  }
  // A success with fewer than four fields carries no follow-up. "true:a:b:c" has four, and its
  // detail is "c".
  if (fields.size() < 4) return result;
  Value description = Value::object();
  // Module and scope come from the form's address, not from the answer, and are left out when the
  // address does not name them.
  if (auto module = queryValue(formWebURL, "module")) description["module"] = *module;
  if (auto scope = queryValue(formWebURL, "scope")) description["scope"] = *scope;
  description["detail"] = fields[3];
  result.followUp = std::move(description);
  return result;
}

}  // namespace nimbra::workflow
