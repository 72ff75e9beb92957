#pragma once
// What the process screen of one workflow request knows, without views:
// the request's address and what its opener handed over, the form page's
// answers that the tabs and the opinion panel read, the loaded-markers of
// the four tabs, and the rules the screen follows with them (which tabs a
// switch stops and loads, which list the title opens, what the module list
// hears when the screen goes back). ParentViewController is a thin
// controller over it; tests drive it with tables.
#include <optional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"
#include "workflow/process/OperationBar.h"

namespace nimbra::workflow {

// The four tabs, in the order of the tab list.
enum class ProcessTabIndex { Form = 0, Chart = 1, Status = 2, Attachments = 3 };

// What the form page answered after its last load (its script functions).
struct FormAnswers {
  platform::Value operationDict = platform::Value::object();  // "getOperationList();"
  std::string isWrite;                                         // "isMustInputRemark();"
  std::string detail;                                          // "getRemarkString();"
  std::string isFormSignature;                                 // "isFormSignature();"
  std::string isUplod;                                         // "getIsAnnexUpload();"
  std::string catalog;                                         // "getSignatureAppendfix();"
  std::string phrases;                                         // "getWorkflowPhrases();"
  std::string process;                                         // "getWfPicUrl();": the chart's path
  std::string state;                                           // "getWfStatusUrl();": the status path
  // "getAllAttachmentsData()" when it lists files; null otherwise.
  platform::Value attachVCDictionary;
};

// The loaded-markers: each holds its own name when set, "" otherwise. The
// status and attachment tabs share `stateIsLoad` ("stateIsLoad" or
// "attachmentIsLoad"), so loading one makes the other load again.
struct LoadMarkers {
  std::string menuIsLoad;
  std::string processIsLoad;
  std::string stateIsLoad;
  std::string webLoaded;
  std::string itemIsLoaded;
};

class ProcessModel {
 public:
  // The opener's description: "group", "module", "scope", "type", "detail",
  // "subject" (the address), "processURL" and "data" (carried only).
  void setDictionary(const platform::Value& dictionary);
  const ModuleAddress& address() const { return address_; }
  const std::string& processURL() const { return processURL_; }
  const platform::Value& data() const { return data_; }

  // The form page's address to open unchanged ("" builds it from the
  // address).
  void setWebURL(std::string url) { webURL_ = std::move(url); }
  const std::string& webURL() const { return webURL_; }

  // "page_<group>_<module>_<scope>_<detail>_<type>": where the module list
  // keeps the form it fetched ahead.
  std::string pageCacheKey() const;
  // The user info of "refreshListByWeb": the address parts that are set,
  // nothing else (no "processURL", no "data").
  platform::Value refreshListInfo() const;

  FormAnswers answers;
  LoadMarkers markers;
  // The operations the bar was built from ("operations" of operationDict
  // at that moment); presses and the "More" list read these.
  std::vector<OperationEntry> operationArr;
  // The opinion's voice-clip and handwriting upload keys, handed over by
  // the opinion panel and put into the form at the next operation.
  std::string speechUploadkey;
  std::string paletteUploadkey;
  // The opinion's upload list: "nimbra:upload:<key>;<file name>" entries
  // joined by ",", put into the form at the next operation.
  std::string imageStr;
  // The form has said it lists attachments ("hasAttachments").
  bool hasAttachments = false;

  // ---- Tabs ----
  // The tabs a switch to `index` stops when they are still loading (the
  // attachment tab is never stopped); empty for an index outside 0-3.
  static std::vector<ProcessTabIndex> tabsStoppedBy(int index);
  // Whether choosing `tab` loads it: its marker is not set to its own value.
  bool needsLoad(ProcessTabIndex tab) const;
  // Marks `tab` loaded.
  void markLoaded(ProcessTabIndex tab);

  // ---- Tab list ----
  // The entries of the tab list (localisation keys): four with
  // "Documentation Resources", three without.
  static std::vector<std::string> tabListEntries(bool withAttachments);
  // The index an entry's shown text stands for: 0-2 by name, 3 otherwise.
  static int indexOfEntry(const std::string& shownText);
  // How many entries a tap on the title opens now: none before the first
  // finished load of the form, then four once the form listed attachments,
  // else three. A list once built keeps its entries (tabListBuilt).
  int titleListSize() const;
  // Set when the list has been built, with its number of entries.
  std::optional<int> tabListBuilt;

 private:
  ModuleAddress address_;
  std::string processURL_;
  platform::Value data_;
  std::string webURL_;
};

// The loading text's cycle of three localisation keys, one step every
// 0.3 s: 0 → "Loading Data", 1 → "Loading Data. . .", 3 → "Loading Data.
// . . . . .", any other count only counts on.
class LoadingCycle {
 public:
  // The text to show at this step, or nullopt when the text stays.
  std::optional<std::string> step();
  void reset() { count_ = 0; }

 private:
  int count_ = 0;
};

// An error object in a form page's body: the text from a "{" directly
// followed by "\"error\":" up to the first "\"}" after it, read as JSON;
// nullopt when there is none or it does not parse.
std::optional<platform::Value> errorObjectInBody(const std::string& body);

// The form's position value: "<ms of today's local midnight>,<longitude>,
// <latitude>" with the coordinates as "%f".
std::string positionValue(double now, double latitude, double longitude);

}  // namespace nimbra::workflow
