#pragma once
// The demo OA server: answers the server's HTTP interface from the demo data
// in one folder (server/demo by default). Pages are matched by their last
// path segment, so any context path works ("/client.do", "/oa/client.do").
// "client.do" dispatches on its `method` parameter through a table that
// later features extend with addMethod(). Unknown methods are logged and
// answered with the error envelope.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoWriteKeys.h"
#include "server/ServerTypes.h"

namespace nimbra::server {

// The source tree's demo data folder.
std::string defaultDataDir();

struct Session {
  std::string key;
  std::string loginId;
  platform::Value user;  // the user's record from users.json
};

class DemoServer {
 public:
  using MethodHandler = std::function<Reply(DemoServer&, const Request&)>;
  using PageHandler = std::function<Reply(DemoServer&, const Request&)>;

  explicit DemoServer(std::string dataDir = defaultDataDir());
  ~DemoServer();

  // Answers one request (thread safe). A write a logged-in client sends
  // under its key ("writekey") is stored once per key (WriteKeys).
  Reply handle(const Request& request);
  const WriteKeys& writeKeys() const { return writeKeys_; }

  // client.do?method=<name>
  void addMethod(const std::string& name, MethodHandler handler);
  // Any page by its last path segment ("authcode.do").
  void addPage(const std::string& page, PageHandler handler);
  // The handler installed for a method (empty when none), so that a feature
  // can wrap it.
  MethodHandler methodHandler(const std::string& name) const;
  // The handler installed for a page (empty when none), likewise.
  PageHandler pageHandler(const std::string& page) const;

  const std::string& dataDir() const { return dataDir_; }
  // A JSON file of the data folder ("users" reads users.json); null when
  // missing or not JSON. Loaded once.
  const platform::Value& data(const std::string& name);
  // Answers `name` from another file of the data folder from now on
  // ("login" from "login-shortcuts"): how tests switch to a second demo
  // reply. Call it before the requests that read `name`.
  void useData(const std::string& name, const std::string& file);
  // Raw bytes of a file of the data folder (safe names only).
  std::optional<std::string> dataFile(const std::string& relative) const;

  // Sessions keyed by "sessionkey".
  std::string openSession(const std::string& loginId, const platform::Value& user);
  std::optional<Session> session(const std::string& key) const;
  // The session of the request's `sessionkey`, if valid.
  std::optional<Session> sessionOf(const Request& request) const;
  // The cookie a login sets with the session key, for the server's pages.
  static constexpr const char* kSessionCookie = "NIMBRASESSION";
  bool closeSession(const std::string& key);
  // Moves a session to another user (an account switch); false when the
  // key names no session.
  bool moveSession(const std::string& key, const std::string& loginId, const platform::Value& user);

  // Methods that had no handler, in the order met.
  std::vector<std::string> unknownMethods() const;
  // Replies when no session key is valid: {"error": ..., "errorno": "005"}.
  static Reply sessionExpired();

 private:
  void installDefaults();
  Reply clientDo(const Request& request);

  std::string dataDir_;
  mutable std::mutex mutex_;
  std::map<std::string, MethodHandler> methods_;
  std::map<std::string, PageHandler> pages_;
  std::map<std::string, platform::Value> data_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, int> challengeFailures_;  // login id -> wrong answers so far
  std::vector<std::string> unknown_;
  WriteKeys writeKeys_;
  unsigned long long sessionCounter_ = 0;
  friend struct DemoLogin;
};

}  // namespace nimbra::server
