#pragma once
// The login of a scanned code without its screen: the server is asked to
// complete the login the code names, one confirmation at a time.
// ScanQRcodeViewController shows the code and what the confirmation ended
// with.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "home/hub/HomeServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class CodeLogin {
 public:
  // Asks the server of `session`.
  explicit CodeLogin(Session& session) : server_(session) {}
  // A confirmation still out is cancelled.
  ~CodeLogin();
  CodeLogin(const CodeLogin&) = delete;
  CodeLogin& operator=(const CodeLogin&) = delete;

  // Asks the server to complete the login of `loginKey`; `done` hears
  // whether it did, or why not. False, and nothing sent, while one runs.
  bool confirm(const std::string& loginKey, std::function<void(platform::Result<void>)> done);
  // The confirmation out now (0: none).
  uint64_t call() const { return call_; }

 private:
  HomeServer server_;
  uint64_t call_ = 0;
  platform::WeakPtrFactory<CodeLogin> weakFactory_{this};
};

}  // namespace nimbra::hub
