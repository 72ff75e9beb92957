#include "home/centre/CentreServer.h"

#include <algorithm>
#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/UserId.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/ValueReading.h"

namespace nimbra::centre {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

Session& data() { return Session::current(); }

ServerUrl clientDo() { return ServerUrl(data().getBaseServerURL() + "client.do"); }
ServerUrl serverPath(const std::string& path) { return ServerUrl(data().getBaseServerURL() + path); }

// Sends `request` on the session's queue and ends `done` once with what
// `read` makes of the answer, which must be an object.
template <class T>
uint64_t send(ServerRequest request, std::function<Result<T>(const Value&)> read,
              CentreServer::Done<T> done) {
  platform::assertMainThread("CentreServer");
  return data().addOperation(
      std::move(request), [read = std::move(read), done = std::move(done)](ServerReply&& reply) {
        NetAccess::sharedNetAccess().clearPushBadgeAfterRecovery(reply);
        if (!reply.ok()) {
          done(failureOf(reply));
          return;
        }
        const Value& answer = reply.result.value();
        if (!answer.is_object()) {
          done(unreadableReply());
          return;
        }
        done(read(answer));
      });
}

Result<std::string> textAt(const Value& answer, const char* key) { return platform::stringOf(answer, key); }

}  // namespace

// ---------------------------------------------------------------------------
// Requests

ServerRequest CentreServer::userRequest() {
  return ServerRequest::get(clientDo().add("method", "getuser").addSessionKey());
}

ServerRequest CentreServer::signStateRequest() {
  return ServerRequest::get(serverPath(kSignPage).add("m", "showSign_Sign"));
}

ServerRequest CentreServer::signRequest(SignAction action, const Position& where) {
  return ServerRequest::get(serverPath(kSignPage)
                                .add("m", action == SignAction::In ? "signIn_Sign" : "signOut_Sign")
                                .add("latlng", where.latitude + "," + where.longitude)
                                .add("addr", where.address)
                                .addSessionKey());
}

ServerRequest CentreServer::moduleCountRequest(const std::string& module, const std::string& scope) {
  return ServerRequest::get(
      clientDo().add("method", "getcount").addSessionKey().add("module", module).add("scope", scope));
}

ServerRequest CentreServer::categoryCountRequest(const std::string& category, const std::string& userId) {
  ServerUrl url = clientDo();
  url.add("method", "getworkcenter").add("func", "getCount").add("categoryid", category);
  if (!userId.empty()) url.add("userid", userId);
  return ServerRequest::get(std::move(url.addSessionKey()));
}

ServerRequest CentreServer::blogCountRequest(const std::string& userId) {
  // The path begins with its own slash after the base's, as the server's
  // plug-in addresses are written.
  return ServerRequest::get(serverPath(kBlogPage)
                                .add("userid", userId)
                                .add("method", "getpage")
                                .add("operation", "getBlogCount")
                                .addSessionKey());
}

// ---------------------------------------------------------------------------
// Reading

Result<User> CentreServer::readUser(const Value& reply) {
  // The id names the user's conversation store: a reply without a usable
  // one is no answer, and leaves the user the client knows.
  const std::optional<std::string> id = userIdOf(reply);
  if (!id) return unreadableReply();
  return User{*id, platform::stringOf(reply, "name"), platform::stringOf(reply, "headerpic")};
}

std::optional<long long> CentreServer::unreadOf(const Value& unread) {
  std::optional<long long> count;
  if (unread.is_string()) {
    const std::string& text = unread.get_ref<const std::string&>();
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
      return c >= '0' && c <= '9';
    });
    if (digits) count = platform::longLongValue(text);
  } else {
    count = platform::wholeNumberOf(unread);
  }
  if (!count || *count <= 0) return std::nullopt;
  return count;
}

// ---------------------------------------------------------------------------
// Calls

uint64_t CentreServer::loadUser(Done<User> done) const {
  return send<User>(userRequest(), readUser, std::move(done));
}

uint64_t CentreServer::loadSignState(Done<SignState> done) const {
  return send<SignState>(
      signStateRequest(),
      [](const Value& answer) -> Result<SignState> {
        return SignState{platform::stringOf(answer, "isEnableCheckin") == "1", platform::stringOf(answer, "signName")};
      },
      std::move(done));
}

uint64_t CentreServer::sign(SignAction action, const Position& where, Done<SignAnswer> done) const {
  return send<SignAnswer>(
      signRequest(action, where),
      [](const Value& answer) -> Result<SignAnswer> {
        if (platform::stringOf(answer, "result") == "success")
          return SignAnswer{platform::stringOf(answer, "msg"), platform::stringOf(answer, "signName")};
        // Refused: the server says why; a refusal without words is told
        // as one the server could not handle.
        std::string words = platform::stringOf(answer, "error");
        if (words.empty()) words = failureWords(ServerFailure::ServerStatus, "", "");
        return Error(Error::Code::ServerError, words);
      },
      std::move(done));
}

uint64_t CentreServer::loadModuleCount(const std::string& module, const std::string& scope,
                                       Done<std::optional<long long>> done) const {
  return send<std::optional<long long>>(
      moduleCountRequest(module, scope),
      [](const Value& answer) -> Result<std::optional<long long>> {
        const auto unread = answer.find("unread");
        return unreadOf(unread == answer.end() ? Value() : *unread);
      },
      std::move(done));
}

uint64_t CentreServer::loadCategoryCount(const std::string& category, const std::string& userId,
                                         Done<std::string> done) const {
  if (category.empty()) {
    // Nothing to ask for; told once, after this call returns, like any ending.
    platform::dispatchMain([done = std::move(done)] {
      done(Error(Error::Code::RefusedInput, "no work-centre category to count"));
    });
    return 0;
  }
  return send<std::string>(
      categoryCountRequest(category, userId), [](const Value& answer) { return textAt(answer, "count"); },
      std::move(done));
}

uint64_t CentreServer::loadBlogCount(const std::string& userId, Done<std::string> done) const {
  return send<std::string>(
      blogCountRequest(userId), [](const Value& answer) { return textAt(answer, "myAttentionCount"); },
      std::move(done));
}

void CentreServer::cancel(uint64_t call) {
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra::centre
