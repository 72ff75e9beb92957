#pragma once
// What the server road needs to know of the login: the session key of the
// moment, how to log in again silently, and whom to tell how a renewal
// went. ServerCall reads the session through this interface only, so the
// road does not depend on the session that keeps the login.
//
// Main thread only.
#include <string>

#include "platform/net/HttpRequest.h"

namespace nimbra {

class SessionSource {
 public:
  virtual ~SessionSource() = default;

  // The key requests are sent with now ("" before any login).
  virtual std::string sessionKey() const = 0;
  // The server knows the silent re-login (version 4.59 or later).
  virtual bool knowsRelogin() const = 0;
  // The silent re-login: the stored login request with "&relogin=1".
  virtual platform::HttpRequest reloginRequest() const = 0;

  // A re-login brought `key`; `replyText` is its reply as received.
  virtual void renewed(const std::string& key, const std::string& replyText) = 0;
  // A re-login brought no key. `accountRefused`: the server refused the
  // account ("131" wrong password, "132" disabled), so the user must log in
  // again. `message` is the server's "error" text ("" when none).
  virtual void notRenewed(bool accountRefused, const std::string& message) = 0;
  // A recovery started (true) or every call of it has ended (false).
  virtual void recoveringChanged(bool recovering) = 0;
  // A replay after a renewal was answered.
  virtual void replayAnswered() = 0;

  // The process's source: the login kept by the session. A test may put
  // another in its place with use() (null goes back to the session's).
  static SessionSource& current();
  static void use(SessionSource* source);
};

}  // namespace nimbra
