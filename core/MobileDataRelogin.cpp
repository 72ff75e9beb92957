// Silent re-login: a reply that says the session expired ("005") is
// recovered by logging in again without a screen and sending the failed
// request once more with the new session key.
//
// One recovery runs at a time. Callers that meet "005" while it runs wait
// for it and are replayed with the same new key, so no request is lost.
// Every caller is called exactly once per recovery, with
// "reconnectSuccess" "YES" (the replay's reply) or "NO" (the replay or the
// re-login failed); a "005" met inside that call is ignored, so a replay
// that fails again cannot start an endless chain.
#include "core/MobileData.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

// An empty weak pointer (no target given) differs from an expired one.
bool isEmptyTarget(const std::weak_ptr<void>& target) {
  const std::weak_ptr<void> empty;
  return !target.owner_before(empty) && !empty.owner_before(target);
}

bool isFormBody(const HttpRequest& request) {
  const auto type = platform::headerValue(request.headers, "Content-Type");
  return type && platform::containsInsensitive(*type, "application/x-www-form-urlencoded");
}

// The query part of a URL text (between "?" and "#"), as offsets.
std::pair<size_t, size_t> queryRange(const std::string& url) {
  const size_t question = url.find('?');
  if (question == std::string::npos) return {std::string::npos, std::string::npos};
  size_t end = url.find('#', question);
  if (end == std::string::npos) end = url.size();
  return {question + 1, end};
}

// Replaces the value of every "sessionkey" item of an escaped query text
// whose value is `from` (raw or escaped) by `to` (escaped). Returns how many
// items were named "sessionkey".
int replaceSessionKeyInQuery(std::string& query, const std::string& from, const std::string& to) {
  const std::string escapedFrom = MobileData::escapeQueryValue(from);
  const std::string escapedTo = MobileData::escapeQueryValue(to);
  std::string out;
  int found = 0;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && item.compare(0, eq, "sessionkey") == 0) {
      ++found;
      const std::string value = item.substr(eq + 1);
      if (value == escapedFrom || value == from) item = "sessionkey=" + escapedTo;
    }
    if (start > 0) out += '&';
    out += item;
    if (end == query.size()) break;
    start = end + 1;
  }
  query = std::move(out);
  return found;
}

// Decoded items of an escaped query text.
platform::url::QueryItems queryItemsOf(const std::string& query) {
  platform::url::Url url;
  url.query = query;
  return url.queryItems();
}

// The first "sessionkey" value a request carries (URL, then body), decoded.
std::optional<std::string> carriedSessionKey(const HttpRequest& request) {
  const auto [begin, end] = queryRange(request.url);
  if (begin != std::string::npos) {
    for (const auto& [name, value] : queryItemsOf(request.url.substr(begin, end - begin)))
      if (name == "sessionkey") return value;
  }
  if (request.form)
    for (const auto& [name, value] : request.form->fields)
      if (name == "sessionkey") return value;
  if (request.multipart)
    for (const auto& part : request.multipart->parts)
      if (part.name == "sessionkey" && !part.fileName) return part.data;
  if (isFormBody(request))
    for (const auto& [name, value] : queryItemsOf(request.body))
      if (name == "sessionkey") return value;
  return std::nullopt;
}

HttpResponse failureResponse(const std::string& why) {
  HttpResponse response;
  response.error = platform::http_error::kUnknown;
  response.errorMessage = why;
  return response;
}

}  // namespace

void MobileData::errorFixedWithErrorNO(const std::string& errorNo,
                                       const std::string& /*errorString*/,
                                       const HttpRequest& request, std::weak_ptr<void> target,
                                       platform::HttpCompletion handler) {
  // Only an expired session is recovered, and only servers of version 4.59
  // or later know the re-login.
  if (errorNo != "005") return;
  const auto version =
      platform::UserDefaults::standardUserDefaults().stringForKey(kDefaultsServerVersion);
  if (!serverVersionAtLeast(version.value_or(""), 4.59)) return;
  // A replay that fails again while its handler runs is not retried.
  if (reloginDelivering_) return;

  ReloginWaiter waiter{request, std::move(target), std::move(handler),
                       carriedSessionKey(request).value_or(resultServerSessionKey)};

  switch (reloginPhase_) {
    case ReloginPhase::LoggingIn:
      // Waits for the key of the re-login under way.
      reloginWaiting_.push_back(std::move(waiter));
      return;
    case ReloginPhase::Replaying:
      // The key has just been renewed: send it again at once.
      downloadWithURL(std::move(waiter), resultServerSessionKey);
      return;
    case ReloginPhase::Idle:
      break;
  }

  reloginPhase_ = ReloginPhase::LoggingIn;
  isErrorLock = true;
  requestDelete = waiter.target;
  method = waiter.handler;
  reloginWaiting_.clear();
  reloginWaiting_.push_back(std::move(waiter));
  recaptureSessionWithURL1(getLoginRequestURL(), request);
}

void MobileData::errorFixedWithErrorNO(const std::string& errorNo, const std::string& errorString,
                                       const HttpRequest& request,
                                       const std::shared_ptr<services::ReplyHandler>& handler) {
  std::weak_ptr<services::ReplyHandler> weak = handler;
  errorFixedWithErrorNO(errorNo, errorString, request, std::weak_ptr<void>(handler),
                        [weak](const HttpRequest& replayed, const HttpResponse& response) {
                          if (auto h = weak.lock()) h->handleReply(replayed, response);
                        });
}

void MobileData::recaptureSessionWithURL1(const std::string& loginURL, const HttpRequest& failed) {
  // The old session's cookies must not ride along with the new login.
  platform::HttpClient::shared().clearCookies();
  requestUrl = failed.url;
  requstWithUrl(loginURL + "&relogin=1", kReloginTag);
}

uint64_t MobileData::requstWithUrl(const std::string& url, int tag, const Value& userinfo) {
  HttpRequest request = requestWithURL(url);
  request.tag = tag;
  request.userInfo = userinfo;
  std::weak_ptr<int> alive = alive_;
  return platform::HttpClient::shared().start(
      std::move(request), [this, alive](const HttpRequest& r, const HttpResponse& response) {
        if (alive.expired()) return;
        if (response.completed()) requestDone(r, response);
        else requestFailed(r, response);
      });
}

std::optional<HttpRequest> MobileData::replayRequest(const HttpRequest& failed,
                                                     const std::string& oldSessionKey,
                                                     const std::string& newSessionKey) const {
  HttpRequest replay = failed;
  int carried = 0;

  const auto [begin, end] = queryRange(replay.url);
  if (begin != std::string::npos) {
    std::string query = replay.url.substr(begin, end - begin);
    carried += replaceSessionKeyInQuery(query, oldSessionKey, newSessionKey);
    replay.url = replay.url.substr(0, begin) + query + replay.url.substr(end);
  }
  if (replay.form) {
    for (auto& [name, value] : replay.form->fields) {
      if (name != "sessionkey") continue;
      ++carried;
      if (value == oldSessionKey) value = newSessionKey;
    }
  } else if (replay.multipart) {
    for (auto& part : replay.multipart->parts) {
      if (part.name != "sessionkey" || part.fileName) continue;
      ++carried;
      if (part.data == oldSessionKey) part.data = newSessionKey;
    }
  } else if (isFormBody(replay)) {
    carried += replaceSessionKeyInQuery(replay.body, oldSessionKey, newSessionKey);
  }
  if (carried == 0) return std::nullopt;

  // Sent like the re-login: this object's request settings, tag 120, and the
  // caller's own user info with the two keys added.
  applyRequestSettings(replay);
  replay.tag = kReplayTag;
  Value info = failed.userInfo.is_object() ? failed.userInfo : Value::object();
  info["oldsession"] = oldSessionKey;
  info["newsession"] = newSessionKey;
  replay.userInfo = std::move(info);
  return replay;
}

void MobileData::downloadWithURL(ReloginWaiter waiter, const std::string& newSessionKey) {
  auto replay = replayRequest(waiter.request, waiter.oldSessionKey, newSessionKey);
  if (!replay) {
    // Nothing in the request names the session: sending it again with the
    // same contents would fail the same way.
    HttpRequest request = waiter.request;
    request.tag = kReplayTag;
    Value info = request.userInfo.is_object() ? request.userInfo : Value::object();
    info["oldsession"] = waiter.oldSessionKey;
    info["newsession"] = newSessionKey;
    request.userInfo = std::move(info);
    deliverReplay(waiter, std::move(request), failureResponse("no session key to replace"),
                  false);
    return;
  }

  ++reloginReplaysOpen_;
  std::weak_ptr<int> alive = alive_;
  auto shared = std::make_shared<ReloginWaiter>(std::move(waiter));
  platform::HttpClient::shared().start(
      std::move(*replay),
      [this, alive, shared](const HttpRequest& request, const HttpResponse& response) {
        if (alive.expired()) return;
        --reloginReplaysOpen_;
        deliverReplay(*shared, request, response, response.completed());
        finishRecoveryIfDone();
      });
}

void MobileData::requestDone(const HttpRequest& request, const HttpResponse& response) {
  // Replays answer through their own completion.
  if (request.tag != kReloginTag || reloginPhase_ != ReloginPhase::LoggingIn) return;
  const std::string text = response.text();
  const Value reply = platform::parseJson(text);
  const std::string errorNo = reply.is_object() ? platform::stringOf(reply, "errorno") : "";
  const std::string error = reply.is_object() ? platform::stringOf(reply, "error") : "";

  if (errorNo == "131" || errorNo == "132") {
    // The account may no longer log in: back to the login screen with the
    // server's words.
    resultServerMessage = error;
    platform::NotificationCenter::defaultCenter().post(services::notification::kLogout, this);
    endRecoveryWithFailure(failureResponse("re-login refused: " + errorNo));
    return;
  }

  const Value key = reply.is_object() && reply.contains("sessionkey") ? reply["sessionkey"] : Value();
  if (!key.is_string() || key.get<std::string>().empty()) {
    // Refused for another reason, or not a login reply at all: the stored
    // reply and the session key stay as they were.
    if (!error.empty()) resultServerMessage = error;
    endRecoveryWithFailure(failureResponse("re-login gave no session key"));
    return;
  }

  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // Kept in memory when the file cannot be written; the new key is what
  // the waiting requests need.
  (void)defaults.setString(text, kDefaultsJsonString);
  (void)defaults.synchronize();
  resultServerSessionKey = key.get<std::string>();

  // From here on the new key is known: callers that arrive now are replayed
  // at once. The extra count keeps the recovery open until every waiting
  // request has been sent.
  reloginPhase_ = ReloginPhase::Replaying;
  std::vector<ReloginWaiter> waiting = std::move(reloginWaiting_);
  reloginWaiting_.clear();
  ++reloginReplaysOpen_;
  for (ReloginWaiter& waiter : waiting) downloadWithURL(std::move(waiter), resultServerSessionKey);
  --reloginReplaysOpen_;
  finishRecoveryIfDone();
}

void MobileData::requestFailed(const HttpRequest& request, const HttpResponse& response) {
  if (request.tag == kReloginTag && reloginPhase_ == ReloginPhase::LoggingIn)
    endRecoveryWithFailure(response);
}

void MobileData::deliverReplay(ReloginWaiter& waiter, HttpRequest request,
                               const HttpResponse& response, bool success) {
  Value info = request.userInfo.is_object() ? request.userInfo : Value::object();
  info["reconnectSuccess"] = success ? "YES" : "NO";
  request.userInfo = std::move(info);

  const bool callable =
      waiter.handler && (isEmptyTarget(waiter.target) || !waiter.target.expired());
  if (callable) {
    auto keepTarget = waiter.target.lock();  // alive for the whole call
    auto handler = waiter.handler;
    reloginDelivering_ = true;
    handler(request, response);
    reloginDelivering_ = false;
  }
  if (success && isChangeAccount) {
    platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshUserInfo);
    isChangeAccount = false;
  }
  waiter.handler = nullptr;  // delivered
}

void MobileData::endRecoveryWithFailure(const HttpResponse& response) {
  // Every waiting caller hears that its request was not sent again.
  std::vector<ReloginWaiter> waiting = std::move(reloginWaiting_);
  reloginWaiting_.clear();
  for (ReloginWaiter& waiter : waiting) {
    HttpRequest request = waiter.request;
    request.tag = kReplayTag;
    Value info = request.userInfo.is_object() ? request.userInfo : Value::object();
    info["oldsession"] = waiter.oldSessionKey;
    info["newsession"] = "";
    request.userInfo = std::move(info);
    deliverReplay(waiter, std::move(request), response, false);
  }
  reloginPhase_ = ReloginPhase::Idle;
  isErrorLock = false;
  requestDelete.reset();
  method = nullptr;
}

void MobileData::finishRecoveryIfDone() {
  if (reloginReplaysOpen_ > 0 || reloginPhase_ != ReloginPhase::Replaying) return;
  reloginPhase_ = ReloginPhase::Idle;
  isErrorLock = false;
  requestDelete.reset();
  method = nullptr;
}

}  // namespace nimbra
