#pragma once
// The workflow's server: every request the workflow screens make of the OA
// server, one function a server method, each built from the request's
// address and typed fields and ending its completion exactly once, on the
// main thread, with a typed value or the failure and its reason.
//
//   form page       GET the form's page (the opener's address, else client.do?method=getpage…),
//                   read as a page, kept across launches
//   followed page   GET a page of the server the form goes to (an operation submitting it, a
//                   link), at the address the form named, read as a page, never cached
//   opinions        GET server base + the form's opinion path + "=" + key, a page of records, kept for this run
//   signature       GET server base + the form's signature path, the picture's bytes, kept across launches
//   chart           GET server base + the form's chart path + "=" + key, the chart's model, kept for this run
//   status          GET server base + the form's status path, the flow's nodes, kept for this run
//   upload          POST multipart client.do: method=upload, sessionkey, uploadKey, uploadFileName,
//                   uploadContentType, uploadFile; the server's "upload" entry of the key
//   new processes   GET <base>mobile/plugin/1/createwfdata.jsp?keyword (the keyword in GB 18030), type rows
//   alert list      GET client.do?method=syncData&type=getBlackWorkFlow&sessionkey, the listed ids
//   save alerts     POST form client.do: method=syncData, type=setBlackWorkFlow, workflow, sessionkey;
//                   "result" "1" when stored
//
// The pickers' three go as they always have, without the screens' language
// header, and the first of them a recovery replays and the server answers
// clears the push badge on the server (NetAccess::clearPushBadgeAfterRecovery).
//
// The pictures of the earlier opinions (avatars and signatures) are shown
// through widgets/ServerImage like every other server picture; this object
// only names their addresses.
//
// Every request carries the screens' settings (Accept-Language, the
// serverTimeOut time-out, the certificate policy) and goes through
// ServerCall, so an expired session ("005") is renewed and the request
// replayed before its ending is read. The download cache is used in one
// way, written once here: a fresh stored reply answers, a stale one is
// asked about, and without an answer the stored one is used; a reply that
// failed (the server's refusal answered with status 200, a body of the
// wrong shape) is removed from the cache, so a retry asks the server and
// never gets it back.
//
// Each call's answer is read once here, by the readers of
// workflow/WorkflowAnswers.h (the chart's by ChartModel::fromReply, on the
// pool, since a chart of tens of thousands of steps takes a while), so the
// models get typed answers and never the server's JSON.
//
// A failure's error carries the kind of failure (Error::Code) and, as its
// message, what the user reads (core/FailureWords.h): the server's own
// words, no answer, a time-out, a changed certificate. A cancelled call
// ends with Error::Code::Cancelled, of which the screens say nothing.
//
// The object keeps the ids of its calls that are out: cancelAll() (and its
// destruction) ends them. A process screen holds one, shared by the
// models of its tabs, and ends everything it asked for when it closes.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/ModuleAddress.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "workflow/WorkflowAnswers.h"

namespace nimbra::workflow {

class ChartModel;

// A form page as the server rendered it, and the address it came from
// (the base its relative references are read against).
struct FormPage {
  std::string text;
  std::string url;
};

// A file for the opinion: the key it is uploaded under (the form gets
// "nimbra:upload:<key>;<name>"), its name, type and bytes.
struct UploadFile {
  std::string key;
  std::string fileName;
  std::string contentType;
  std::string data;
};

// What the server kept of an upload: the name it stored the file under.
struct UploadedFile {
  std::string key;
  std::string fileName;
};

class WorkflowServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  WorkflowServer();
  // Ends the calls still out (their completions hear "cancelled").
  ~WorkflowServer();
  WorkflowServer(const WorkflowServer&) = delete;
  WorkflowServer& operator=(const WorkflowServer&) = delete;

  // ---- The requests, as they go out ----
  // The form page's address: `webURL` (escaped once, its own escapes kept)
  // when the opener gave one, else the module's page of `address`.
  static ServerUrl formPageAddress(const ModuleAddress& address, const std::string& webURL);
  static ServerRequest formPageRequest(const ServerUrl& address);
  static ServerRequest followedPageRequest(const ServerUrl& address);
  // `opinionURL` and `process` end with the name of the session key's
  // parameter: "=" and the key follow, marked.
  static ServerRequest opinionsRequest(const std::string& opinionURL);
  static ServerRequest signatureRequest(const std::string& path);
  static ServerRequest chartRequest(const std::string& process);
  static ServerRequest statusRequest(const std::string& state);
  static ServerRequest uploadRequest(const UploadFile& file);
  static ServerRequest newProcessesRequest(const std::string& keyword);
  static ServerRequest alertExclusionsRequest();
  static ServerRequest saveAlertExclusionsRequest(const std::string& workflows);

  // A path the form named that ends with the name of the key's parameter
  // (the chart's, the opinions'): the server's address, the path escaped
  // once (its own escapes kept), "=" and the key escaped as one value and
  // marked. Empty when the form named no path.
  static ServerUrl keyedPathAddress(const std::string& serverAddress, const std::string& path,
                                    const std::string& key);

  // Addresses of the opinions' pictures, for widgets/ServerImage: a
  // signature path on the server, and an author's avatar through the
  // server's picture page (the session key marked).
  static ServerUrl opinionPictureUrl(const std::string& path);
  static ServerUrl avatarUrl(const std::string& imageUrl);

  // ---- The calls ----
  // Each returns the call's id (for cancel) and ends `done` once.
  uint64_t formPage(const ServerUrl& address, Done<FormPage> done);
  // A page the form went to on the server: a submission's answer or a
  // link's page. Nothing is kept and no kept copy answers: a failure (an
  // error status included) is the failure it is.
  uint64_t followedPage(const ServerUrl& address, Done<FormPage> done);
  // The chart, the status and the opinions are refused (RefusedInput) when
  // they list more than workflow/ReplyBounds.h allows.
  // The page: its records ("logs"), "ishavenext" and "pageindex". A body
  // that is no object is an empty page, as it always was.
  uint64_t opinions(const std::string& opinionURL, Done<OpinionsPage> done);
  // The picture's bytes; an empty body is a failure.
  uint64_t signature(const std::string& path, Done<std::string> done);
  // The chart object read into its model, on the pool: `done` runs on the
  // main thread once the model is read (a call cancelled meanwhile still
  // hands it over: its owner's weak guard drops it). Any other body is a
  // failure.
  uint64_t chart(const std::string& process, Done<std::shared_ptr<ChartModel>> done);
  // The status object's nodes; any other body is a failure.
  uint64_t status(const std::string& state, Done<ProcessStatus> done);
  // The file under its key; a reply that names only other keys is a
  // failure ("Failed in upload data"): the form must not get a key that
  // names nothing.
  uint64_t upload(const UploadFile& file, Done<UploadedFile> done);
  // The workflow types and their workflows the server offers for a new
  // request matching `keyword` ("" for all), as type rows; a body that is
  // no object is a failure.
  uint64_t newProcesses(const std::string& keyword, Done<NewProcessRows> done);
  // The workflows the user gets no alerts for (the answer's "data"); a
  // body that is no object is a failure.
  uint64_t alertExclusions(Done<AlertExclusions> done);
  // Stores `workflows` (ids joined by ",") as that list; any answer but
  // "result" "1" is the server's refusal.
  uint64_t saveAlertExclusions(const std::string& workflows, Done<void> done);

  void cancel(uint64_t id);
  void cancelAll();
  // Calls out now.
  size_t pending() const { return calls_->size(); }

  // ---- Reading replies ----
  // A failed reply as the failure its user hears of.
  static platform::Error failureOf(const ServerReply& reply);
  // An upload's reply: the entry the server kept under `key`, or why not.
  static platform::Result<UploadedFile> readUpload(const ServerReply& reply, const std::string& key);

 private:
  // Which cache a call's replies are kept in.
  enum class Keep { None, ThisRun, AcrossLaunches };
  struct Policy {
    Keep keep = Keep::None;
    ServerReplyKind kind = ServerReplyKind::Json;
    // The form's pages go on the temporary queue, operations on the main one.
    bool pagesQueue = false;
    // A replay answered after a recovery clears the push badge (the
    // pickers' calls).
    bool clearsPushBadge = false;
  };
  static ServerRequest cached(ServerRequest request, Keep keep);
  template <class T>
  uint64_t call(ServerRequest request, Policy policy, std::function<platform::Result<T>(const ServerReply&)> read,
                Done<T> done);

  std::shared_ptr<std::set<uint64_t>> calls_ = std::make_shared<std::set<uint64_t>>();
};

}  // namespace nimbra::workflow
