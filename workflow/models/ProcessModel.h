#pragma once
// What the process screen of one workflow request knows, without views:
// the request's address and what its opener handed over, the form page's
// answers that the tabs and the opinion panel read, the loaded-markers of
// the four tabs, and the rules the screen follows with them (which tabs a
// switch stops and loads, which list the title opens, what the module list
// hears when the screen goes back). ParentViewController is a thin
// controller over it; tests drive it with tables.
//
// It owns the screen's server (WorkflowServer): the form page's load, the
// form's signature picture and the opinion's uploads are asked for here,
// each ending in a Result the screen shows; the tabs' models share the
// server, so the screen's closing (end()) ends every request it made.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "core/RepeatableWrite.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "workflow/WorkflowServer.h"
#include "workflow/models/OperationBar.h"
#include "workflow/models/UploadList.h"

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
  ProcessModel();
  ~ProcessModel();
  ProcessModel(const ProcessModel&) = delete;
  ProcessModel& operator=(const ProcessModel&) = delete;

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

  // ---- The server ----
  // The screen's: the tabs' models send through it too.
  const std::shared_ptr<WorkflowServer>& server() const { return server_; }
  // The screen closes: every request it made ends.
  void end();

  // ---- The form page ----
  // Loads the form: the copy the module list fetched ahead when there is
  // one (answered at once, nothing asked), else the server's. The page
  // comes patched as the web view shows it; a failure carries its reason,
  // a load replaced by a newer one (or ended) ends with "cancelled". Only
  // the newest load's reply counts.
  void loadForm(WorkflowServer::Done<FormPage> shown);
  // The load under way ends (its reply is not shown).
  void cancelForm();
  bool formLoading() const { return formCall_ != 0; }

  // ---- Pages the form goes to ----
  // A page of the server the form went to (`url`, as the form named it):
  // an operation submitting the form, or a link. Asked for here rather
  // than by the web view, so that whatever becomes of it (no answer, a
  // time-out, a cut reply, an error status) the form stays shown with
  // everything in it; `done` hears the page (patched as the form is) or
  // why not. A newer one replaces one still out, whose reply is not shown.
  //
  // The page that follows a press of an operation is its submission: a
  // write the user can repeat. It goes with the opinion's key (a field a
  // server that keeps no keys ignores). When its answer was lost (no
  // answer in time, a reply cut: answerLost()), the submission is kept
  // with what the press handed over, and a second send of the same
  // opinion is the same submission, sent as it went the first time (the
  // form's own token with it): by "Try again" (the page as the form named
  // it), or by pressing the same operation with the same opinion again,
  // whatever new page the form names then. A press with other words is a
  // submission of its own.
  void followPage(const std::string& url, WorkflowServer::Done<FormPage> done);
  bool followingPage() const { return followCall_ != 0; }
  // A press of an operation is about to run: `opinion` is what it hands
  // the form and the operation it runs (opinionOfPress), which the next
  // page the form goes to submits.
  void pressing(std::string opinion);
  // The form answered the press with a message: no page submits it.
  void pressRefused() { press_.reset(); }
  // The last submission got no answer that says whether the server took
  // it: the screen says it may have.
  bool answerLost() const { return lost_; }
  // `url` with the opinion's key added (before any fragment).
  static std::string withWriteKey(const std::string& url, const std::string& key);

  // ---- The form's signature picture ----
  // The picture at `path` the form named, as bytes; an earlier fetch still
  // out is replaced.
  void fetchSignature(const std::string& path, WorkflowServer::Done<std::string> done);

  // ---- The opinion's uploads ----
  // Sends `file` under a new key (returned); `done` hears what the server
  // kept, or why not. Counted in uploadsInFlight until it is answered.
  std::string upload(UploadFile file, WorkflowServer::Done<UploadedFile> done);
  // An answered upload goes into the list: appended, or in the place of
  // the entry of `replaces`; imageStr follows.
  void keepUpload(const UploadedFile& file, const std::string& replaces = "");
  // An entry left the opinion; false when it was not listed.
  bool removeUpload(const std::string& key);
  // The uploads the server kept, in the order made.
  UploadList uploadList;
  // Uploads (and their preparation) not yet answered: the loading overlay
  // goes with the last.
  int uploadsInFlight = 0;

 private:
  ModuleAddress address_;
  std::string processURL_;
  platform::Value data_;
  std::string webURL_;
  std::shared_ptr<WorkflowServer> server_;
  uint64_t formCall_ = 0;
  uint64_t formSerial_ = 0;
  uint64_t followCall_ = 0;
  uint64_t followSerial_ = 0;
  uint64_t signatureCall_ = 0;
  // The press whose submission the next followed page is.
  std::optional<std::string> press_;
  // A submission: what its press handed over, the page as the form named
  // it, and as it was sent (with the key).
  struct Submission {
    std::string opinion, named, sent;
  };
  // The opinion's key, for the words it was made for.
  RepeatableWrite write_;
  std::string keyedOpinion_;
  // The last submission that got no answer from the form, and whether
  // the server may have it (its answer was lost).
  std::optional<Submission> unanswered_;
  bool lost_ = false;
  platform::WeakPtrFactory<ProcessModel> weakFactory_{this};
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
