// The one road to the server and the one session recovery.
//
// A call is sent with the session key of the moment. A reply "005" from a
// server of version 4.59 or later parks the call until the key is renewed:
// the first one starts a silent re-login (the login request with
// "&relogin=1"), later ones wait for it. When the re-login brings a key,
// every parked call is rendered again with it and sent once more, whole; a
// replay that meets "005" again ends as a failure instead of starting
// another re-login. When the re-login fails (refused with "131"/"132",
// no key in its reply, network failure) every parked call ends with that
// reason. A call whose "005" arrives after the key was already renewed
// (it went out before the re-login ended) is replayed at once.
//
// Every call ends exactly once: finish() takes it out of the table before
// its completion runs, and a transfer that ends later finds nothing.
#include "core/ServerCall.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/MobileData.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Error;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

std::unique_ptr<ServerCall> gInstance;
std::once_flag gResetHookOnce;

MobileData& data() { return MobileData::sharedInstance(); }

Value objectOf(const Value& info) { return info.is_object() ? info : Value::object(); }

HttpResponse failedResponse(const Error& error) {
  HttpResponse response;
  response.error = error.is(Error::Code::Cancelled) ? platform::http_error::kCancelled
                                                    : platform::http_error::kUnknown;
  response.errorMessage = error.message();
  return response;
}

}  // namespace

ServerCall& ServerCall::shared() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with no calls and no recovery.
    platform::registerResetHook([] { gInstance.reset(); });
  });
  if (!gInstance) gInstance.reset(new ServerCall());
  return *gInstance;
}

ServerCall::ServerCall() = default;
ServerCall::~ServerCall() = default;

// ---------------------------------------------------------------------------
// Reading a reply

std::optional<Error> ServerCall::transferError(const HttpResponse& response) {
  // The HTTP client names the reason of a failed exchange itself.
  return response.failure();
}

ServerReply ServerCall::readReply(HttpRequest request, HttpResponse response) {
  ServerReply reply;
  reply.request = std::move(request);
  reply.response = std::move(response);
  if (auto error = transferError(reply.response)) {
    reply.result = std::move(*error);
    return reply;
  }
  const std::string text = reply.response.text();
  const Value json = text.empty() ? Value(Value::value_t::discarded) : platform::parseJson(text);
  const bool parsed = !json.is_discarded();
  if (parsed && json.is_object()) {
    const std::string errorNo = platform::stringOf(json, "errorno");
    if (!errorNo.empty()) {
      const std::string message = platform::stringOf(json, "error");
      reply.errorNo = errorNo;
      reply.result = Error(Error::Code::ServerError,
                           message.empty() ? "error number " + errorNo
                                           : message + " (" + errorNo + ")");
      return reply;
    }
  }
  if (!reply.response.ok()) {
    reply.result = Error(Error::Code::ServerError,
                         "HTTP status " + std::to_string(reply.response.status));
    return reply;
  }
  if (!parsed) {
    reply.result = Error(Error::Code::BadReply, text.empty() ? "the reply is empty"
                                                             : "the reply is not JSON");
    return reply;
  }
  reply.result = json;
  return reply;
}

// ---------------------------------------------------------------------------
// Sending

uint64_t ServerCall::send(ServerRequest request, Completion done, Options options) {
  platform::assertMainThread("ServerCall::send");
  const uint64_t id = ++nextId_;
  Call call;
  call.request = std::move(request);
  call.done = std::move(done);
  call.options = options;
  calls_.emplace(id, std::move(call));
  start(id);
  return id;
}

void ServerCall::start(uint64_t id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call& call = it->second;
  call.state = State::Sending;
  const std::string key = data().login().resultServerSessionKey();
  HttpRequest http = call.request.render(key);
  call.request.sentKey = key;
  if (call.replay) {
    http.tag = kReplayTag;
    Value info = objectOf(http.userInfo);
    info["oldsession"] = call.oldKey;
    info["newsession"] = key;
    http.userInfo = std::move(info);
  }
  auto weak = weakFactory_.weak();
  auto completion = [weak, id](const HttpRequest& sent, const HttpResponse& response) {
    if (ServerCall* self = weak.get()) self->onTransferEnd(id, sent, response);
  };
  platform::RequestQueue* queue = call.options.queue;
  const uint64_t transfer = queue ? queue->add(std::move(http), std::move(completion))
                                  : platform::HttpClient::shared().start(std::move(http),
                                                                         std::move(completion));
  it = calls_.find(id);
  if (it != calls_.end()) it->second.transfer = transfer;
}

void ServerCall::onTransferEnd(uint64_t id, const HttpRequest& sent, const HttpResponse& response) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call& call = it->second;
  call.transfer = 0;
  ServerReply reply = readReply(sent, response);
  if (!call.replay && !call.cancelled && call.options.recover && mayRecover(reply.errorNo) &&
      call.request.carriesSessionKey()) {
    join(id);
    return;
  }
  finish(id, std::move(reply));
}

bool ServerCall::mayRecover(const std::string& errorNo) const {
  // Only an expired session is recovered, and only servers of version 4.59
  // or later know the re-login.
  if (errorNo != "005") return false;
  const auto version = platform::UserDefaults::standardUserDefaults().stringForKey(
      MobileData::kDefaultsServerVersion);
  return MobileData::serverVersionAtLeast(version.value_or(""), 4.59);
}

bool ServerCall::recover(ServerRequest request, const std::string& errorNo, Completion done,
                         Options options) {
  if (!mayRecover(errorNo) || deliveringReplay_) return false;
  const uint64_t id = ++nextId_;
  Call call;
  if (request.sentKey.empty()) request.sentKey = data().login().resultServerSessionKey();
  call.request = std::move(request);
  call.done = std::move(done);
  call.options = options;
  call.joined = true;
  call.oldKey = call.request.sentKey;
  const bool replayable = call.request.carriesSessionKey();
  calls_.emplace(id, std::move(call));
  if (!replayable) {
    // Nothing in the request names the session: sent again it would fail
    // the same way. The caller hears so once, after it has returned.
    auto weak = weakFactory_.weak();
    platform::dispatchMain([weak, id] {
      ServerCall* self = weak.get();
      if (!self) return;
      auto it = self->calls_.find(id);
      if (it == self->calls_.end()) return;
      const Error error(Error::Code::RefusedInput, "the request carries no session key");
      ServerReply reply;
      reply.request = it->second.request.render(it->second.oldKey);
      reply.response = failedResponse(error);
      reply.result = error;
      self->finish(id, std::move(reply));
    });
    return true;
  }
  join(id);
  return true;
}

// ---------------------------------------------------------------------------
// The recovery

void ServerCall::join(uint64_t id) {
  Call& call = calls_.at(id);
  call.joined = true;
  call.oldKey = call.request.sentKey;
  const std::string& current = data().login().resultServerSessionKey();
  if (!loggingIn_ && !current.empty() && call.oldKey != current) {
    // The key was renewed after this request went out.
    call.replay = true;
    start(id);
    updateLock();
    return;
  }
  call.state = State::WaitingForKey;
  if (!loggingIn_) startRelogin();
  updateLock();
}

void ServerCall::startRelogin() {
  loggingIn_ = true;
  // The old session's cookies must not ride along with the new login.
  platform::HttpClient::shared().clearCookies();
  HttpRequest login = data().requestWithURL(data().getLoginRequestURL() + "&relogin=1");
  login.tag = kReloginTag;
  auto weak = weakFactory_.weak();
  reloginTransfer_ = platform::HttpClient::shared().start(
      std::move(login), [weak](const HttpRequest&, const HttpResponse& response) {
        if (ServerCall* self = weak.get()) self->onReloginEnd(response);
      });
}

void ServerCall::onReloginEnd(const HttpResponse& response) {
  reloginTransfer_ = 0;
  if (auto error = transferError(response)) {
    failWaiting(Error(error->code(), "re-login failed: " + error->message()), response);
    return;
  }
  MobileData& d = data();
  const std::string text = response.text();
  const Value reply = platform::parseJson(text);
  const std::string errorNo = reply.is_object() ? platform::stringOf(reply, "errorno") : "";
  const std::string message = reply.is_object() ? platform::stringOf(reply, "error") : "";

  if (errorNo == "131" || errorNo == "132") {
    // The account may no longer log in: back to the login screen with the
    // server's words.
    d.login().setResultServerMessage(message);
    const Error error(Error::Code::ServerError,
                      "re-login refused (" + errorNo + "): " + message);
    platform::NotificationCenter::defaultCenter().post(services::notification::kLogout, &d);
    failWaiting(error, failedResponse(error));
    return;
  }

  const Value key = reply.is_object() && reply.contains("sessionkey") ? reply["sessionkey"] : Value();
  if (!key.is_string() || key.get<std::string>().empty()) {
    // Refused for another reason, or not a login reply at all: the stored
    // reply and the session key stay as they were.
    if (!message.empty()) d.login().setResultServerMessage(message);
    const Error error(response.ok() && errorNo.empty() ? Error::Code::BadReply
                                                       : Error::Code::ServerError,
                      "re-login gave no session key" +
                          (errorNo.empty() ? std::string() : " (" + errorNo + ")"));
    failWaiting(error, failedResponse(error));
    return;
  }

  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // Kept in memory when the file cannot be written; the new key is what
  // the waiting requests need.
  (void)defaults.setString(text, MobileData::kDefaultsJsonString);
  (void)defaults.synchronize();
  d.login().setResultServerSessionKey(key.get<std::string>());
  loggingIn_ = false;

  for (uint64_t id : waitingIds()) {
    auto it = calls_.find(id);
    if (it == calls_.end()) continue;
    it->second.replay = true;
    start(id);
  }
  updateLock();
}

std::vector<uint64_t> ServerCall::waitingIds() const {
  // Ids first: starting or finishing a call changes the table.
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.state == State::WaitingForKey) ids.push_back(id);
  return ids;
}

void ServerCall::failWaiting(const Error& error, const HttpResponse& response) {
  loggingIn_ = false;
  for (uint64_t id : waitingIds()) {
    auto it = calls_.find(id);
    if (it == calls_.end()) continue;
    ServerReply reply;
    reply.request = it->second.request.render(it->second.oldKey);
    reply.response = response;
    reply.result = error;
    finish(id, std::move(reply));
  }
  updateLock();
}

void ServerCall::finish(uint64_t id, ServerReply reply) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call call = std::move(it->second);
  calls_.erase(it);

  const bool answeredReplay = call.replay && reply.response.completed();
  reply.tag = call.request.http.tag;
  if (call.joined) {
    reply.replayed = true;
    reply.request.tag = kReplayTag;
    Value info = objectOf(reply.request.userInfo);
    if (!info.contains("oldsession")) info["oldsession"] = call.oldKey;
    if (!info.contains("newsession")) info["newsession"] = call.replay ? call.request.sentKey : "";
    info["reconnectSuccess"] = answeredReplay ? "YES" : "NO";
    reply.request.userInfo = std::move(info);
  }
  updateLock();

  auto weak = weakFactory_.weak();
  if (call.done) {
    // A "005" that the caller meets while it handles a replay is not
    // recovered again.
    const bool outer = deliveringReplay_;
    deliveringReplay_ = call.joined;
    call.done(reply);
    if (!weak.get()) return;
    deliveringReplay_ = outer;
  }
  if (call.joined && answeredReplay && data().isChangeAccount) {
    platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshUserInfo);
    data().isChangeAccount = false;
  }
}

void ServerCall::updateLock() { data().isErrorLock = recovering(); }

bool ServerCall::recovering() const {
  if (loggingIn_) return true;
  for (const auto& [id, call] : calls_)
    if (call.joined) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Cancelling

void ServerCall::cancel(uint64_t id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call& call = it->second;
  call.cancelled = true;
  if (call.state == State::WaitingForKey || call.transfer == 0) {
    const Error error(Error::Code::Cancelled, "the request was cancelled");
    ServerReply reply;
    reply.request = call.request.render(call.request.sentKey);
    reply.response = failedResponse(error);
    reply.result = error;
    finish(id, std::move(reply));
    return;
  }
  if (call.options.queue) call.options.queue->cancel(call.transfer);
  else platform::HttpClient::shared().cancel(call.transfer);
}

void ServerCall::cancelTag(platform::RequestQueue* queue, int tag) {
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.options.queue == queue && call.request.http.tag == tag) ids.push_back(id);
  for (uint64_t id : ids) cancel(id);
}

void ServerCall::cancelQueue(platform::RequestQueue* queue) {
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.options.queue == queue) ids.push_back(id);
  for (uint64_t id : ids) cancel(id);
}

void ServerCall::dropQueue(platform::RequestQueue* queue) {
  if (!gInstance) return;
  std::erase_if(gInstance->calls_, [queue](const auto& entry) { return entry.second.options.queue == queue; });
}

std::vector<HttpRequest> ServerCall::waiting(platform::RequestQueue* queue) const {
  std::vector<HttpRequest> out;
  for (const auto& [id, call] : calls_) {
    if (call.options.queue != queue || call.state != State::WaitingForKey) continue;
    out.push_back(call.request.render(call.oldKey));
  }
  return out;
}

}  // namespace nimbra
