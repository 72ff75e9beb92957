#include "workflow/WorkflowServer.h"

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/net/DownloadCache.h"
#include "workflow/ReplyBounds.h"
#include "workflow/chart/ChartModel.h"

namespace nimbra::workflow {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

Session& data() { return Session::current(); }

std::string sessionKey() { return data().login().resultServerSessionKey(); }

// "protocol://host[:port][/context]", without the closing "/": the paths
// the form names begin with their own.
std::string serverBase() {
  std::string base = data().getBaseServerURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// A server path as the form wrote it, escaped once (escapes it holds stay);
// the current key, where the path names it, is marked.
ServerUrl pathUrl(const std::string& path) {
  const std::string key = sessionKey();
  return ServerUrl::fromText(platform::url::escapeUrl(serverBase() + path, platform::TextEncoding::Utf8, true), key);
}

ServerUrl keyedPathUrl(const std::string& path) {
  return WorkflowServer::keyedPathAddress(serverBase(), path, sessionKey());
}

// What a body that is not the object a call expects is, in words.
Error notAnObject() { return Error(Error::Code::BadReply, platform::localizedString("FailureBadReply")); }

Result<Value> object(const ServerReply& reply) {
  if (!reply.result.value().is_object()) return notAnObject();
  return reply.result.value();
}

// An object within its count bound (workflow/ReplyBounds.h): a reply past
// it fails like any other, so it is never drawn and never kept for a retry.
Result<Value> bounded(Result<Value> read, Result<void> (*check)(const Value&)) {
  if (!read.ok()) return read;
  if (auto within = check(read.value()); !within.ok()) return within.error();
  return read;
}

}  // namespace

WorkflowServer::WorkflowServer() = default;

WorkflowServer::~WorkflowServer() { cancelAll(); }

// ---------------------------------------------------------------------------
// Requests

ServerRequest WorkflowServer::cached(ServerRequest request, Keep keep) {
  if (keep == Keep::None) return request;
  // A fresh copy answers, a stale one is asked about (304), and without an
  // answer the stored copy is used.
  request.http.cachePolicy = platform::kCacheUseFresh | platform::kCacheFallbackOnFailure;
  request.http.cacheStorage =
      keep == Keep::AcrossLaunches ? platform::CacheStorage::Lasting : platform::CacheStorage::PerRun;
  request.http.secondsToCache = platform::intValue(data().config().resultServerCachetime());
  return request;
}

ServerUrl WorkflowServer::formPageAddress(const ModuleAddress& address, const std::string& webURL) {
  if (!webURL.empty()) {
    // Escaped once: escapes already in it (a GB 18030 keyword) stay.
    return ServerUrl::fromText(platform::url::escapeUrl(webURL, platform::TextEncoding::Utf8, /*keepEscapes=*/true),
                               sessionKey());
  }
  return data().getPageURL(address.group.value_or(""), address.module.value_or(""), address.scope.value_or(""),
                           address.detail.value_or(""), address.type.value_or(""));
}

ServerRequest WorkflowServer::formPageRequest(const ServerUrl& address) {
  return cached(data().requestWith(address), Keep::AcrossLaunches);
}

ServerRequest WorkflowServer::followedPageRequest(const ServerUrl& address) {
  return data().requestWith(address);
}

ServerRequest WorkflowServer::opinionsRequest(const std::string& opinionURL) {
  return cached(data().requestWith(keyedPathUrl(opinionURL)), Keep::ThisRun);
}

ServerRequest WorkflowServer::signatureRequest(const std::string& path) {
  return cached(data().requestWith(pathUrl(path)), Keep::AcrossLaunches);
}

ServerRequest WorkflowServer::chartRequest(const std::string& process) {
  return cached(data().requestWith(keyedPathUrl(process)), Keep::ThisRun);
}

ServerRequest WorkflowServer::statusRequest(const std::string& state) {
  return cached(data().requestWith(pathUrl(state)), Keep::ThisRun);
}

ServerRequest WorkflowServer::uploadRequest(const UploadFile& file) {
  ServerRequest request = ServerRequest::postMultipart(data().getUploadServerURL());
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", file.key)
      .field("uploadFileName", file.fileName)
      .field("uploadContentType", file.contentType);
  request.file("uploadFile", file.data, std::nullopt, file.contentType);
  // The screens' settings (the serverTimeOut time-out among them), as
  // every other request of the workflow carries them.
  request.http.url = request.url.render(sessionKey());
  data().applyRequestSettings(request.http);
  request.http.url.clear();
  request.http.persistentConnection = false;
  return request;
}

ServerRequest WorkflowServer::newProcessesRequest(const std::string& keyword) {
  // The plug-in reads its keyword as GB 18030.
  return ServerRequest::get(ServerUrl(data().getBaseServerURL() + "mobile/plugin/1/createwfdata.jsp")
                                .addEscaped("keyword", platform::url::escapeComponent(
                                                           keyword, platform::TextEncoding::Gb18030)));
}

ServerRequest WorkflowServer::alertExclusionsRequest() {
  return ServerRequest::get(ServerUrl(data().getBaseServerURL() + "client.do")
                                .add("method", "syncData")
                                .add("type", "getBlackWorkFlow")
                                .addSessionKey());
}

ServerRequest WorkflowServer::saveAlertExclusionsRequest(const std::string& workflows) {
  ServerRequest request = ServerRequest::postForm(data().getUploadServerURL());
  request.field("method", "syncData")
      .field("type", "setBlackWorkFlow")
      .field("workflow", workflows)
      .sessionKeyField();
  return request;
}

ServerUrl WorkflowServer::keyedPathAddress(const std::string& serverAddress, const std::string& path,
                                           const std::string& key) {
  if (path.empty()) return {};
  // The key is escaped as a value of its own (one holding "&" or "#" stays
  // one value) and marked, so a replay carries the renewed one.
  const std::string text = platform::url::escapeUrl(serverAddress + path, platform::TextEncoding::Utf8, true);
  return ServerUrl::fromText(text + "=" + ServerUrl::escapeValue(key), key);
}

ServerUrl WorkflowServer::opinionPictureUrl(const std::string& path) { return pathUrl(path); }

ServerUrl WorkflowServer::avatarUrl(const std::string& imageUrl) {
  // The picture's path escaped as one component ("/" too), after the key.
  ServerUrl url(serverBase() + "/downloadpic.do");
  url.addSessionKey().addEscaped("url", platform::url::escapeComponent(imageUrl));
  return url;
}

// ---------------------------------------------------------------------------
// Replies

Error WorkflowServer::failureOf(const ServerReply& reply) {
  if (reply.ok()) return notAnObject();
  const Error& error = reply.result.error();
  const std::string words = failureWords(reply);
  return Error(error.code(), words.empty() ? error.message() : words);
}

Result<UploadedFile> WorkflowServer::readUpload(const ServerReply& reply, const std::string& key) {
  // An expired session was renewed and the upload sent again already; what
  // is left of a failure is told as it is.
  if (!reply.ok()) return failureOf(reply);
  const Value& answer = reply.result.value();
  if (!key.empty() && answer.is_object() && answer.contains("upload") && answer["upload"].is_array())
    for (const Value& entry : answer["upload"])
      if (entry.is_object() && platform::stringOf(entry, "uploadKey") == key)
        return UploadedFile{key, platform::stringOf(entry, "fileName")};
  return Error(Error::Code::ServerError, platform::localizedString("Failed in upload data"));
}

// ---------------------------------------------------------------------------
// Calls

template <class T>
uint64_t WorkflowServer::call(ServerRequest request, Policy policy,
                              std::function<Result<T>(const ServerReply&)> read, Done<T> done) {
  platform::assertMainThread("WorkflowServer");
  ServerCall::Options options;
  options.queue = policy.pagesQueue ? data().tempRequestQueue().get() : data().requestQueue().get();
  options.expect = policy.kind;
  // The id is known once send() returns; a call that ends inside send()
  // is never listed as out.
  struct Out {
    uint64_t id = 0;
    bool ended = false;
  };
  auto out = std::make_shared<Out>();
  std::weak_ptr<std::set<uint64_t>> calls = calls_;
  const uint64_t id = ServerCall::shared().send(
      std::move(request),
      [out, calls, policy, read = std::move(read), done = std::move(done)](const ServerReply& reply) {
        out->ended = true;
        if (policy.clearsPushBadge) NetAccess::sharedNetAccess().clearPushBadgeAfterRecovery(reply);
        if (auto list = calls.lock()) list->erase(out->id);
        Result<T> result = reply.ok() ? read(reply) : Result<T>(failureOf(reply));
        // What failed is never the copy a retry is answered from.
        if (!result.ok() && !result.error().is(Error::Code::Cancelled) && policy.keep != Keep::None &&
            !reply.request.url.empty())
          platform::DownloadCache::shared().remove(reply.request.url);
        done(std::move(result));
      },
      options);
  out->id = id;
  if (!out->ended) calls_->insert(id);
  return id;
}

uint64_t WorkflowServer::formPage(const ServerUrl& address, Done<FormPage> done) {
  Policy policy{Keep::AcrossLaunches, ServerReplyKind::Page, true};
  return call<FormPage>(
      formPageRequest(address), policy,
      [](const ServerReply& reply) -> Result<FormPage> { return FormPage{reply.text(), reply.request.url}; },
      std::move(done));
}

uint64_t WorkflowServer::followedPage(const ServerUrl& address, Done<FormPage> done) {
  Policy policy{Keep::None, ServerReplyKind::Page, true};
  return call<FormPage>(
      followedPageRequest(address), policy,
      [](const ServerReply& reply) -> Result<FormPage> {
        // A page road takes any status for the page; an error page is no
        // answer to the form, and shown it would take the form's place.
        if (!reply.response.ok())
          return Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", ""));
        return FormPage{reply.text(), reply.request.url};
      },
      std::move(done));
}

uint64_t WorkflowServer::opinions(const std::string& opinionURL, Done<OpinionsPage> done) {
  Policy policy{Keep::ThisRun, ServerReplyKind::Json, true};
  return call<OpinionsPage>(
      opinionsRequest(opinionURL), policy,
      [](const ServerReply& reply) -> Result<OpinionsPage> {
        auto body = bounded(reply.result.value(), checkOpinionsReply);
        if (!body.ok()) return body.error();
        return readOpinionsPage(body.value());
      },
      std::move(done));
}

uint64_t WorkflowServer::signature(const std::string& path, Done<std::string> done) {
  Policy policy{Keep::AcrossLaunches, ServerReplyKind::Bytes, true};
  return call<std::string>(
      signatureRequest(path), policy,
      [](const ServerReply& reply) -> Result<std::string> {
        if (reply.bytes().empty()) return Error(Error::Code::BadReply, platform::localizedString("FailureBadReply"));
        return reply.bytes();
      },
      std::move(done));
}

uint64_t WorkflowServer::chart(const std::string& process, Done<std::shared_ptr<ChartModel>> done) {
  Policy policy{Keep::ThisRun, ServerReplyKind::Json, false};
  return call<Value>(
      chartRequest(process), policy,
      [](const ServerReply& reply) { return bounded(object(reply), checkChartReply); },
      [done = std::move(done)](Result<Value> chart) {
        if (!chart.ok()) {
          done(chart.error());
          return;
        }
        // Read on the pool; the reply is taken apart there too.
        platform::postTaskAndReply(
            nullptr,
            [reply = std::move(chart.value())]() mutable {
              const Value taken = std::move(reply);
              return std::make_shared<ChartModel>(ChartModel::fromReply(taken));
            },
            [done](std::shared_ptr<ChartModel> model) { done(std::move(model)); });
      });
}

uint64_t WorkflowServer::status(const std::string& state, Done<ProcessStatus> done) {
  Policy policy{Keep::ThisRun, ServerReplyKind::Json, false};
  return call<ProcessStatus>(
      statusRequest(state), policy,
      [](const ServerReply& reply) -> Result<ProcessStatus> {
        auto body = bounded(object(reply), checkStatusReply);
        if (!body.ok()) return body.error();
        return readProcessStatus(body.value());
      },
      std::move(done));
}

uint64_t WorkflowServer::upload(const UploadFile& file, Done<UploadedFile> done) {
  Policy policy{Keep::None, ServerReplyKind::Json, false};
  return call<UploadedFile>(
      uploadRequest(file), policy,
      [key = file.key](const ServerReply& reply) { return readUpload(reply, key); }, std::move(done));
}

uint64_t WorkflowServer::newProcesses(const std::string& keyword, Done<NewProcessRows> done) {
  Policy policy;
  policy.clearsPushBadge = true;
  return call<NewProcessRows>(
      newProcessesRequest(keyword), policy,
      [](const ServerReply& reply) -> Result<NewProcessRows> {
        auto body = object(reply);
        if (!body.ok()) return body.error();
        return readNewProcesses(body.value());
      },
      std::move(done));
}

uint64_t WorkflowServer::alertExclusions(Done<AlertExclusions> done) {
  Policy policy;
  policy.clearsPushBadge = true;
  return call<AlertExclusions>(
      alertExclusionsRequest(), policy,
      [](const ServerReply& reply) -> Result<AlertExclusions> {
        auto body = object(reply);
        if (!body.ok()) return body.error();
        return readAlertExclusions(body.value());
      },
      std::move(done));
}

uint64_t WorkflowServer::saveAlertExclusions(const std::string& workflows, Done<void> done) {
  Policy policy;
  policy.clearsPushBadge = true;
  return call<void>(
      saveAlertExclusionsRequest(workflows), policy,
      [](const ServerReply& reply) -> Result<void> {
        const Value& answer = reply.result.value();
        if (!answer.is_object()) return notAnObject();
        if (platform::stringOf(answer, "result") == "1") return {};
        // Not stored: the server's words, or that it could not handle it.
        std::string words = platform::stringOf(answer, "error");
        if (words.empty()) words = failureWords(ServerFailure::ServerStatus, "", "");
        return Error(Error::Code::ServerError, words);
      },
      std::move(done));
}

void WorkflowServer::cancel(uint64_t id) {
  if (!id || !calls_->count(id)) return;
  ServerCall::shared().cancel(id);
}

void WorkflowServer::cancelAll() {
  // A completion run by a cancel may send again: only the calls out now.
  for (uint64_t id : std::set<uint64_t>(*calls_)) ServerCall::shared().cancel(id);
}

}  // namespace nimbra::workflow
