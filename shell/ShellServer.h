#pragma once
// The shell's server: the calls of the login road and of the account
// switch, one function per server method.
//
//   configuration   GET  <configuration address of the typed server>
//   login           GET  <login address: id, password, device, versions>
//   related accounts GET client.do?method=getrelaccount&sessionkey
//   change account  GET  client.do?method=chgaccount&sessionkey&reluserid
//   modules         GET  client.do?method=getmodules&sessionkey
//
// Every request carries the screens' settings (Accept-Language, the
// serverTimeOut time-out, the certificate policy), runs on the data
// object's request queue through the server road (a "005" is recovered
// there before the reply is read) and ends its completion exactly once, on
// the main thread, with a Result. A failure says why in the words a user
// reads (core/FailureWords.h); a cancelled call ends with Cancelled, which
// no screen shows.
//
// The object holds nothing: the screens' models own it with the ids of
// the calls they started, and they alone change the session (the data
// object's analysers read the configuration, login and module replies
// whole, so those three end with the reply the server sent).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra {

class ShellServer {
 public:
  // The login reply: the reply whole (the session reads it as a login
  // reply) and what the road decides by.
  struct LoginReply {
    ServerReply reply;
    // The session's key; "" when the server opened none.
    std::string sessionKey;
    // The challenge the server asks for ("112"/"113" captcha, "100"/"106"
    // dynamic password, "108"/"109" token password); "" for none.
    std::string challenge;
    // The server's words of a refusal ("" when it gave none).
    std::string refusal;
  };

  // The accounts the server relates to the login.
  struct RelatedAccounts {
    // The accounts as the server sent them, in its order (objects only).
    std::vector<platform::Value> accounts;
    // The server's "error": it lists no accounts now, and says why. ""
    // when it answered (an error envelope without words lists none too).
    std::string refusal;
  };

  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  // ---- The requests, as they go out ----
  static ServerRequest configurationRequest();
  static ServerRequest loginRequest();
  static ServerRequest relatedAccountsRequest();
  static ServerRequest changeAccountRequest(const std::string& accountKey);
  static ServerRequest modulesRequest();

  // ---- The calls; each returns its id (for cancel) ----
  // The server's configuration. Any answer counts (the session keeps
  // what is one): success is the reply as it came; only no answer fails.
  uint64_t loadConfiguration(Done<ServerReply> done) const;
  // The login. Any answer counts, read into a LoginReply; no answer fails.
  uint64_t logIn(Done<LoginReply> done) const;
  // The related accounts. An object (its "users", its "error") or the
  // server's error envelope is an answer; a body that is no object (cut
  // short, an HTML page, a list) fails as a reply the client cannot read.
  uint64_t loadRelatedAccounts(Done<RelatedAccounts> done) const;
  // Moves the session to the account `accountKey`. Only a JSON object with
  // an empty "error", sent with a success status, confirms. Any other
  // object the server sent (its refusal, an error status's body) fails as
  // ServerError whose message is the server's own "error" text, "" when it
  // wrote none: the switch screen puts it after its own words. A reply
  // that is no object fails as unreadable, no answer with its reason.
  uint64_t changeAccount(const std::string& accountKey, Done<void> done) const;
  // The session's modules, user and groups, read as a login reply. Any
  // answer counts; only no answer fails.
  uint64_t loadModules(Done<ServerReply> done) const;

  static void cancel(uint64_t call);
};

}  // namespace nimbra
