/*
 * Builds the shell's requests from the current session and turns each raw reply into the Result
 * its caller expects. A call builds its request, hands it to the session's queue through one
 * helper and gets back an id; the reply later reaches a lambda that judges it. Configuration,
 * login and modules accept any completed transfer, while the two account calls also look into the
 * JSON body. The lambdas capture only the caller's completion, not the object, so a call does not
 * depend on the ShellServer that started it.
 */
#include "shell/ShellServer.h"

#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

Session& data() { return Session::current(); }

// client.do?method=<method>&sessionkey=<key>, the key rendered when sent.
ServerUrl clientCall(const char* method) {
  // The base address is read from the session for each request and joined without a separator, so
  // it has to end in a slash itself.
  ServerUrl url(data().getBaseServerURL() + "client.do");
  url.add("method", method).addSessionKey();
  return url;
}

uint64_t send(ServerRequest request, ServerCall::Completion done) {
  platform::assertMainThread("ShellServer");
  return data().addOperation(std::move(request), std::move(done));
}

// A member of a reply read only when it is text.
std::string textMember(const Value& reply, const char* key) {
  // The order of the tests matters: the member is indexed only once the reply is known to be an
  // object that has the key.
  if (!reply.is_object() || !reply.contains(key) || !reply[key].is_string()) return "";
  return reply[key].get<std::string>();
}

// The number is compared as text against the fixed list, so "112" matches while "" and "005" do
// not.
bool isChallenge(const std::string& errorNo) {
  for (const char* number : {"112", "113", "100", "106", "108", "109"})
    if (errorNo == number) return true;
  return false;
}

// Calls whose every answer counts: only a transfer that brought nothing
// fails.
Result<ServerReply> answered(const ServerReply& reply) {
  // A completed transfer passes even when the server reports an error in it, so the caller still
  // has to look inside the reply.
  if (!reply.response.completed()) return failureOf(reply);
  return reply;
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

ServerRequest ShellServer::configurationRequest() { return data().requestWith(data().getServerConfigURL()); }

ServerRequest ShellServer::loginRequest() { return data().requestWith(data().getLoginRequestURL()); }

ServerRequest ShellServer::relatedAccountsRequest() { return data().requestWith(clientCall("getrelaccount")); }

ServerRequest ShellServer::changeAccountRequest(const std::string& accountKey) {
  ServerUrl url = clientCall("chgaccount");
  url.add("reluserid", accountKey);
  return data().requestWith(std::move(url));
}

ServerRequest ShellServer::modulesRequest() { return data().requestWith(clientCall("getmodules")); }

// ---------------------------------------------------------------------------
// Calls

uint64_t ShellServer::loadConfiguration(Done<ServerReply> done) const {
  return send(configurationRequest(), [done = std::move(done)](const ServerReply& reply) { done(answered(reply)); });
}

uint64_t ShellServer::logIn(Done<LoginReply> done) const {
  return send(loginRequest(), [done = std::move(done)](const ServerReply& reply) {
    if (!reply.response.completed()) {
      done(failureOf(reply));
      return;
    }
    LoginReply login;
    // ok() is tested before the result is dereferenced; a reply that is not ok leaves the key
    // empty, and the login still ends as a success with its challenge and refusal filled in.
    login.sessionKey = reply.ok() ? textMember(*reply.result, "sessionkey") : "";
    login.challenge = isChallenge(reply.errorNo) ? reply.errorNo : "";
    login.refusal = reply.serverMessage;
    login.reply = reply;
    done(std::move(login));
  });
}

uint64_t ShellServer::loadRelatedAccounts(Done<RelatedAccounts> done) const {
  return send(relatedAccountsRequest(), [done = std::move(done)](const ServerReply& reply) {
    // An object, or the server's error envelope, is an answer; a body cut
    // short, an HTML page sent with 200 or JSON of another kind is not.
    const bool answer = reply.ok() ? reply.result->is_object() : !reply.errorNo.empty();
    if (!answer) {
      done(failureOf(reply));
      return;
    }
    const Value& json = reply.json();
    RelatedAccounts list;
    list.refusal = platform::stringOf(json, "error");
    // A refusal wins over the list: with an "error" text, "users" is not read. An object without a
    // "users" array ends as a success with no accounts, and entries that are no objects are
    // dropped, so two objects and a null give two accounts.
    if (list.refusal.empty() && json.is_object() && json.contains("users") && json["users"].is_array())
      for (const Value& account : json["users"])
        if (account.is_object()) list.accounts.push_back(account);
    done(std::move(list));
  });
}

uint64_t ShellServer::changeAccount(const std::string& accountKey, Done<void> done) const {
  return send(changeAccountRequest(accountKey), [done = std::move(done)](const ServerReply& reply) {
    const Value& json = reply.json();
    if (!json.is_object()) {
      done(failureOf(reply));
      return;
    }
    const std::string error = platform::stringOf(json, "error");
    // Both tests are needed, since a success status can still carry an "error" text and an error
    // status can come without one.
    if (reply.ok() && error.empty()) {
      done({});
      return;
    }
    done(Error(Error::Code::ServerError, error));
  });
}

uint64_t ShellServer::loadModules(Done<ServerReply> done) const {
  return send(modulesRequest(), [done = std::move(done)](const ServerReply& reply) { done(answered(reply)); });
}

void ShellServer::cancel(uint64_t call) {
  // Zero stands for no call, so a caller may pass an id it never filled in.
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra
