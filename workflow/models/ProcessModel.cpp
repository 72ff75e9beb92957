/*
 * Holds one workflow request's state and sends its page, signature and upload requests through a
 * shared WorkflowServer. Each form load or followed page takes a serial, and its reply is shown
 * only while that serial is still the newest. Callbacks hold the model weakly, so a reply may
 * outlive it. A press flows through pressing() into followPage(), which uses it up to decide
 * whether the page is a submission; pressing() must therefore run first. Kept uploads go into
 * uploadList, from which imageStr is rebuilt.
 */
#include "workflow/models/ProcessModel.h"

#include <cstdio>

#include "content/ServerPageSettings.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/Url.h"

namespace nimbra::workflow {

using platform::Error;
using platform::Result;
using platform::Value;

ProcessModel::ProcessModel() : server_(std::make_shared<WorkflowServer>()) {}

ProcessModel::~ProcessModel() = default;

void ProcessModel::setDictionary(const Value& dictionary) {
  address_ = ModuleAddress::fromDictionary(dictionary);
  processURL_ = platform::stringOf(dictionary, "processURL");
  // Without a "data" member the field becomes a null value, so nothing of an earlier dictionary
  // stays behind.
  data_ = dictionary.is_object() && dictionary.contains("data") ? dictionary["data"] : Value();
}

// An unset part leaves its place empty but keeps the underscores: with only the module "m" set the
// key is "page__m___". The module list has to store its page under exactly this text for
// loadForm() to find it.
std::string ProcessModel::pageCacheKey() const {
  const auto part = [](const ModuleAddress::Part& p) { return p.value_or(""); };
  return "page_" + part(address_.group) + "_" + part(address_.module) + "_" + part(address_.scope) + "_" +
         part(address_.detail) + "_" + part(address_.type);
}

Value ProcessModel::refreshListInfo() const { return address_.toDictionary(); }

std::vector<ProcessTabIndex> ProcessModel::tabsStoppedBy(int index) {
  using T = ProcessTabIndex;
  switch (index) {
    case 0: return {T::Chart, T::Status};
    case 1: return {T::Form, T::Status};
    case 2: return {T::Form, T::Chart};
    case 3: return {T::Form, T::Chart, T::Status};
    default: return {};
  }
}

bool ProcessModel::needsLoad(ProcessTabIndex tab) const {
  switch (tab) {
    case ProcessTabIndex::Form: return markers.menuIsLoad != "menuIsLoad";
    case ProcessTabIndex::Chart: return markers.processIsLoad != "processIsLoad";
    case ProcessTabIndex::Status: return markers.stateIsLoad != "stateIsLoad";
    case ProcessTabIndex::Attachments: return markers.stateIsLoad != "attachmentIsLoad";
  }
  // Reached only by a value outside the enum, which counts as not loaded.
  return true;
}

void ProcessModel::markLoaded(ProcessTabIndex tab) {
  switch (tab) {
    case ProcessTabIndex::Form: markers.menuIsLoad = "menuIsLoad"; break;
    case ProcessTabIndex::Chart: markers.processIsLoad = "processIsLoad"; break;
    case ProcessTabIndex::Status: markers.stateIsLoad = "stateIsLoad"; break;
    case ProcessTabIndex::Attachments: markers.stateIsLoad = "attachmentIsLoad"; break;
  }
}

std::vector<std::string> ProcessModel::tabListEntries(bool withAttachments) {
  std::vector<std::string> entries = {"Process Form", "Flow Chart", "Process state"};
  if (withAttachments) entries.push_back("Documentation Resources");
  return entries;
}

int ProcessModel::indexOfEntry(const std::string& shownText) {
  const auto names = tabListEntries(false);
  for (size_t i = 0; i < names.size(); ++i)
    if (shownText == platform::localizedString(names[i])) return static_cast<int>(i);
  return 3;
}

int ProcessModel::titleListSize() const {
  if (markers.webLoaded != "webLoaded") return 0;
  // A built list outranks hasAttachments: built with 3 entries, it still counts 3 when the form
  // lists attachments later.
  if (tabListBuilt) return *tabListBuilt;
  return hasAttachments ? 4 : 3;
}

// ---------------------------------------------------------------------------
// Requests

void ProcessModel::end() {
  // The serials move before cancelAll(), so a page reply that arrives during or after it no longer
  // matches and is dropped. Signature and upload callbacks check no serial; their `done` runs
  // whenever the server reports an end.
  ++formSerial_;
  ++followSerial_;
  formCall_ = 0;
  followCall_ = 0;
  signatureCall_ = 0;
  server_->cancelAll();
}

void ProcessModel::loadForm(WorkflowServer::Done<FormPage> shown) {
  cancelForm();
  const ServerUrl address = WorkflowServer::formPageAddress(address_, webURL_);
  // The page the module list fetched ahead: shown at once, nothing asked.
  if (auto cached = NetAccess::globalCache()->stringForKey(pageCacheKey()); cached && !address.empty()) {
    // Runs `shown` before loadForm() returns, with formCall_ still 0, so formLoading() is false
    // inside it. The cached text is patched here, at each showing, like a fetched page.
    shown(FormPage{patchServerPage(*cached, ServerPageSettings::shared()), Session::current().textOf(address)});
    return;
  }
  const uint64_t serial = ++formSerial_;
  auto weak = weakFactory_.weak();
  auto ended = std::make_shared<bool>(false);
  const uint64_t id = server_->formPage(address, [weak, serial, shown, ended](Result<FormPage> page) {
    *ended = true;
    ProcessModel* model = weak.get();
    if (!model || serial != model->formSerial_) return;
    model->formCall_ = 0;
    if (page.ok()) page.value().text = patchServerPage(page.value().text, ServerPageSettings::shared());
    shown(std::move(page));
  });
  // A call that ended inside formPage() is not out.
  if (!*ended) formCall_ = id;
}

void ProcessModel::cancelForm() {
  // The reply of a load replaced or ended is never shown.
  ++formSerial_;
  // The id is cleared before cancel() runs, so a callback made from inside it already finds no
  // load under way.
  if (formCall_) server_->cancel(std::exchange(formCall_, 0));
}

void ProcessModel::pressing(std::string opinion) { press_ = std::move(opinion); }

// The key goes before the fragment, and only a "?" ahead of "#" counts as a query: "/a?x=1#top"
// gets "&" and the key field after "x=1", then "#top"; "/a#b?c" gets "?" after "/a".
std::string ProcessModel::withWriteKey(const std::string& url, const std::string& key) {
  const size_t fragment = url.find('#');
  const std::string base = url.substr(0, fragment);
  const std::string rest = fragment == std::string::npos ? "" : url.substr(fragment);
  const char joint = base.find('?') == std::string::npos ? '?' : '&';
  return base + joint + kWriteKeyField + "=" + platform::url::escapeComponent(key) + rest;
}

void ProcessModel::followPage(const std::string& url, WorkflowServer::Done<FormPage> done) {
  ++followSerial_;
  if (followCall_) server_->cancel(std::exchange(followCall_, 0));
  // What goes: a submission (the page after a press, or "Try again" of
  // one whose answer was lost) as the same write, any other page as named.
  std::optional<Submission> submission;
  // Taking the press out makes it count for one page only; a link followed afterwards is not
  // mistaken for a submission.
  if (auto opinion = std::exchange(press_, std::nullopt)) {
    // The same words after a lost answer resend the stored address, key included, and ignore the
    // new `url`, so the server can recognise a write it may already have.
    if (lost_ && unanswered_ && unanswered_->opinion == *opinion) {
      submission = unanswered_;
    } else {
      // Other words end the old key, so write_ gives them one of their own. The same words keep
      // theirs: if "A" failed without being lost, pressing "A" again sends the new `url` with the
      // key used before.
      if (keyedOpinion_ != *opinion) write_.done();
      keyedOpinion_ = *opinion;
      submission = Submission{*opinion, url, withWriteKey(url, write_.key())};
    }
  } else if (unanswered_ && url == unanswered_->named) {
    // Compared with the address as the form named it, because the form never sees the one carrying
    // the key.
    submission = unanswered_;  // "Try again"
  }
  const std::string sent = submission ? submission->sent : url;
  const uint64_t serial = followSerial_;
  auto weak = weakFactory_.weak();
  auto ended = std::make_shared<bool>(false);
  const ServerUrl address =
      ServerUrl::fromText(sent, Session::current().login().resultServerSessionKey());
  const uint64_t id = server_->followedPage(address, [weak, serial, done, ended, submission](Result<FormPage> page) {
    *ended = true;
    ProcessModel* model = weak.get();
    if (!model) return;
    // A submission's end says whether the server may have it, whoever
    // hears the page: a lost answer keeps it for the next send of the same
    // opinion; the form's answer (its success or its refusal) ends it. A
    // send that did not reach the server leaves a lost one as it was.
    if (submission) {
      // Settled ahead of the serial check below, since even a reply nobody will see tells whether
      // the submission arrived. Success forgets both the submission and its key, so the same words
      // pressed later are a new write.
      if (page.ok()) {
        model->unanswered_.reset();
        model->lost_ = false;
        model->write_.done();
        model->keyedOpinion_.clear();
      } else {
        model->unanswered_ = submission;
        if (nimbra::answerLost(page.error())) model->lost_ = true;
      }
    }
    if (serial != model->followSerial_) return;
    model->followCall_ = 0;
    if (page.ok()) page.value().text = patchServerPage(page.value().text, ServerPageSettings::shared());
    done(std::move(page));
  });
  if (!*ended) followCall_ = id;
}

void ProcessModel::fetchSignature(const std::string& path, WorkflowServer::Done<std::string> done) {
  if (signatureCall_) server_->cancel(std::exchange(signatureCall_, 0));
  auto weak = weakFactory_.weak();
  auto id = std::make_shared<uint64_t>(0);
  auto ended = std::make_shared<bool>(false);
  *id = server_->signature(path, [weak, id, ended, done](Result<std::string> picture) {
    *ended = true;
    if (ProcessModel* model = weak.get(); model && model->signatureCall_ == *id) model->signatureCall_ = 0;
    done(std::move(picture));
  });
  if (!*ended) signatureCall_ = *id;
}

std::string ProcessModel::upload(UploadFile file, WorkflowServer::Done<UploadedFile> done) {
  file.key = Session::GUIDString();
  // Counted before sending, because the answer may come from inside upload(). The caller's key in
  // `file` is overwritten; the returned one identifies the upload.
  ++uploadsInFlight;
  auto weak = weakFactory_.weak();
  (void)server_->upload(file, [weak, done](Result<UploadedFile> kept) {
    if (ProcessModel* model = weak.get(); model && model->uploadsInFlight > 0) --model->uploadsInFlight;
    done(std::move(kept));
  });
  return file.key;
}

void ProcessModel::keepUpload(const UploadedFile& file, const std::string& replaces) {
  if (replaces.empty()) uploadList.add(file.key, file.fileName);
  else uploadList.replace(replaces, file.key, file.fileName);
  // The form is given imageStr, not the list, so each change to uploadList must be followed by
  // this rebuild.
  imageStr = uploadList.text();
}

bool ProcessModel::removeUpload(const std::string& key) {
  if (!uploadList.remove(key)) return false;
  imageStr = uploadList.text();
  return true;
}

// ---------------------------------------------------------------------------
// Loading text

std::optional<std::string> LoadingCycle::step() {
  // Each step shows the text of the current count and sets the next one: 0, 1, 3, then 0 again, so
  // three steps make a full round.
  switch (count_) {
    case 0: count_ = 1; return std::string("Loading Data");
    case 1: count_ = 3; return std::string("Loading Data. . .");
    case 3: count_ = 0; return std::string("Loading Data. . . . . .");
    default: ++count_; return std::nullopt;
  }
}

std::optional<Value> errorObjectInBody(const std::string& body) {
  const auto start = body.find("{\"error\":");
  if (start == std::string::npos) return std::nullopt;
  const auto end = body.find("\"}", start);
  if (end == std::string::npos) return std::nullopt;
  // The +2 takes in the closing quote and brace: in x{"error":"no"}y start is 1 and end is 13,
  // giving the 14 characters of the object. A nested object that ends in the same pair cuts the
  // text short, and the parse then yields no object.
  Value object = platform::parseJson(std::string_view(body).substr(start, end + 2 - start));
  if (!object.is_object()) return std::nullopt;
  return object;
}

std::string positionValue(double now, double latitude, double longitude) {
  const double midnight = platform::dates::startOfDay(now);
  char text[128];
  // Longitude is written first, the reverse of the parameter order. `now` is in seconds: a
  // midnight of 86400 with latitude 1.5 and longitude 2 gives "86400000,2.000000,1.500000".
  std::snprintf(text, sizeof text, "%lld,%f,%f", static_cast<long long>(midnight * 1000.0), longitude, latitude);
  return text;
}

}  // namespace nimbra::workflow
