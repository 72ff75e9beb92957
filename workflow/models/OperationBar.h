#pragma once
// The form's operations without views: the buttons of the operation bar
// (the process screen's and the opinion panel's twin), what a press runs on
// the form page and in which order, the "More" list's rows, and how the
// form's answer to a submission reads. The screen and the panel lay out
// views over it and apply what it decides; tests drive it with tables.
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::workflow {

// One entry of "getOperationList();": {"type", "name", "callback"}.
struct OperationEntry {
  std::string type;  // read as text: a number 0 becomes "0"
  std::string name;
  std::string callback;
};

// One button of a bar.
struct BarButton {
  int tag = 0;  // the entry's index, 3 for "More"
  platform::Rect frame;
  std::string image;        // "" for a type without pictures
  std::string highlighted;  // likewise
  std::string title;        // the entry's name, or the "More" key (to be localised)
  bool more = false;
};

class OperationBar {
 public:
  static constexpr int kMoreTag = 3;
  static constexpr double kButtonWidth = 80;
  static constexpr double kRowHeight = 40;

  // The "operations" of the page's answer; an answer that is no object,
  // or whose member is no list, gives none. Entries that are no objects
  // are kept as empty entries, so indexes stay those of the page. Only the
  // first kMaxFormOperations are read (workflow/ReplyBounds.h).
  static std::vector<OperationEntry> entriesOf(const platform::Value& operationDict);

  // The pictures (normal, highlighted) of an operation type; empty texts
  // for a type without pictures.
  static std::pair<std::string, std::string> imagesOf(const std::string& type);

  // Up to four entries: a button each. Five or more: entries 0-2 and a
  // "More" button (tag 3) that lists entries 3 and on.
  static std::vector<BarButton> buttonsFor(const std::vector<OperationEntry>& entries);

  // Rows of the "More" list: entries 3 and on (none with four or fewer).
  static std::vector<OperationEntry> moreRows(const std::vector<OperationEntry>& entries);
};

// What a press hands to the form before the operation runs.
struct OpinionHandOver {
  // The panel's text, when the panel exists; nullopt when it was never
  // opened.
  std::optional<std::string> opinion;
  std::string paletteUploadkey;
  std::string speechUploadkey;
  std::string imageStr;  // the opinion's upload list
};

// What a press of operation `callback` hands over and runs, as one text:
// two presses with equal texts send the same words (ProcessModel::pressing).
std::string opinionOfPress(const OpinionHandOver& handOver, const std::string& callback);

// "setSign2Form(...)": the opinion ("\r" dropped, "\n" as "<br>"), the
// handwriting and voice keys as "nimbra:upload:<key>", null, the upload
// list; every text a JavaScript string literal.
std::string sign2FormScript(const OpinionHandOver& handOver);

// The text of a "nimbra:Message" answer (its third ":"-field); nullopt
// when the answer is no message, or a message without a third field.
std::optional<std::string> messageOf(const std::string& answer);

// What the screen does around the scripts of a press, in the order the
// press asks for it.
struct PressSteps {
  std::function<std::string(const std::string& script)> evaluate;
  std::function<void()> removeCover;  // the "More" cover leaves, if up
  std::function<void()> toggleMore;   // the "More" list opens or closes
  std::function<void(const std::string& text)> showMessage;
  std::function<void()> showLoading;  // "showLoadingView" with "Processing date"
  std::function<void()> closePanel;   // the opinion panel closes, if it exists
};

// A press of the bar's button `tag` (the entry's index, or 3 for "More"
// with five or more entries).
void pressOperation(const std::vector<OperationEntry>& entries, int tag, const OpinionHandOver& handOver,
                    const PressSteps& steps);

// A choice of row `row` of the "More" list (entry row + 3); the opinion
// was handed over when "More" was pressed.
void chooseMoreRow(const std::vector<OperationEntry>& entries, int row, const PressSteps& steps);

// The form's answer to "submitResult();" after a load that submitted.
struct SubmissionResult {
  bool success = false;
  // Of a failure: the server's words after the first ":" (empty when it
  // gave none), so the user reads why it failed.
  std::string reason;
  // A follow-up request named by the result: its description ("detail",
  // and "module" and "scope" when the form's address names them).
  std::optional<platform::Value> followUp;
};

// Reads a non-empty answer: fields split at ":", field 0 "true" for
// success; a fourth field names the follow-up request, whose module and
// scope are the values of "module" and "scope" in the form's address
// `formWebURL` (each up to the next "&").
SubmissionResult readSubmissionResult(const std::string& answer, const std::string& formWebURL);

// The value of query parameter `name` in `url` (up to "&" or "#");
// nullopt when the address does not name it.
std::optional<std::string> queryValue(const std::string& url, const std::string& name);

}  // namespace nimbra::workflow
