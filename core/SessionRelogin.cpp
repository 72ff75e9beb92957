// The product's entry to the session recovery: a reply handler that met an
// error number hands it here, and ServerCall (the one recovery of the
// client) decides whether to log in again and replay the request.
#include "core/Session.h"
#include "core/Services.h"
#include "core/SessionSource.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::HttpRequest;
using platform::HttpResponse;

namespace {

// The login the session keeps, as the server road reads it.
class DataObjectSession final : public SessionSource {
 public:
  std::string sessionKey() const override { return data().login().resultServerSessionKey(); }
  bool knowsRelogin() const override {
    // Only servers of version 4.59 or later know the re-login.
    const auto version = platform::UserDefaults::standardUserDefaults().stringForKey(
        Session::kDefaultsServerVersion);
    return Session::serverVersionAtLeast(version.value_or(""), 4.59);
  }
  HttpRequest reloginRequest() const override {
    return data().requestWithURL(data().getLoginRequestURL().add("relogin", "1").render(""));
  }
  void renewed(const std::string& key, const std::string& replyText) override {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Kept in memory when the file cannot be written; the new key is what
    // the waiting requests need.
    (void)defaults.setString(replyText, Session::kDefaultsJsonString);
    defaults.synchronize();
    data().login().setResultServerSessionKey(key);
  }
  void notRenewed(bool accountRefused, const std::string& message) override {
    Session& d = data();
    // The account may no longer log in: back to the login screen with the
    // server's words.
    if (accountRefused) d.endSession(message, &d);
    // Otherwise the stored reply and the session key stay as they were, and
    // the waiting calls hear the failure themselves: the words are not left
    // behind for whichever screen shows pending words next (a later login
    // screen would give them as the reason of an unrelated logout).
  }
  void recoveringChanged(bool recovering) override { data().setIsErrorLock(recovering); }
  void replayAnswered() override {
    Session& d = data();
    if (!d.flow().isChangeAccount()) return;
    platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshUserInfo);
    d.flow().setIsChangeAccount(false);
  }

 private:
  static Session& data() { return Session::current(); }
};

SessionSource* gSessionOverride = nullptr;

// An empty weak pointer (no target given) differs from an expired one.
bool isEmptyTarget(const std::weak_ptr<void>& target) {
  const std::weak_ptr<void> empty;
  return !target.owner_before(empty) && !empty.owner_before(target);
}

}  // namespace

SessionSource& SessionSource::current() {
  static DataObjectSession dataObject;
  return gSessionOverride ? *gSessionOverride : dataObject;
}

void SessionSource::use(SessionSource* source) { gSessionOverride = source; }

HttpRequest Session::reconnectRequest(const ServerReply& reply) {
  HttpRequest request = reply.request;
  if (!reply.replayed) return request;
  platform::Value info =
      request.userInfo.is_object() ? request.userInfo : platform::Value::object();
  if (!reply.newKey.empty()) {
    // A replay was sent: it names both keys whatever the caller's info held.
    info["oldsession"] = reply.oldKey;
    info["newsession"] = reply.newKey;
  } else {
    if (!info.contains("oldsession")) info["oldsession"] = reply.oldKey;
    if (!info.contains("newsession")) info["newsession"] = "";
  }
  info["reconnectSuccess"] = replayAnswered(reply.recovery) ? "YES" : "NO";
  request.userInfo = std::move(info);
  return request;
}

void Session::errorFixedWithErrorNO(const std::string& errorNo,
                                       const std::string& /*errorString*/,
                                       const ServerRequest& request, std::weak_ptr<void> target,
                                       platform::HttpCompletion method) {
  const bool anyTarget = isEmptyTarget(target);
  (void)ServerCall::shared().recover(
      request, errorNo,
      [target = std::move(target), anyTarget, method = std::move(method)](ServerReply&& reply) {
        if (!method) return;
        auto keep = target.lock();  // alive for the whole call
        if (!anyTarget && !keep) return;
        const HttpRequest request = reconnectRequest(reply);
        method(request, std::move(reply.response));
      });
}

void Session::errorFixedWithErrorNO(const std::string& errorNo, const std::string& errorString,
                                       const HttpRequest& request, std::weak_ptr<void> target,
                                       platform::HttpCompletion method) {
  errorFixedWithErrorNO(errorNo, errorString, ServerRequest::fromHttp(request), std::move(target),
                        std::move(method));
}

}  // namespace nimbra
