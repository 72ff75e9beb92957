#include "shell/LoginModel.h"

#include <utility>

#include "core/Session.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Result;

LoginModel::~LoginModel() { weakFactory_.invalidateWeakPtrs(); }

void LoginModel::loadConfiguration(Done<void> done) {
  auto weak = weakFactory_.weak();
  (void)server_.loadConfiguration([weak, done = std::move(done)](Result<ServerReply> reply) {
    if (!weak.get()) return;
    if (!reply) {
      done(reply.error());
      return;
    }
    Session::current().analysisWithConfigReply(*reply);
    done({});
  });
}

void LoginModel::logIn(Done<ShellServer::LoginReply> done) {
  auto weak = weakFactory_.weak();
  (void)server_.logIn([weak, done = std::move(done)](Result<ShellServer::LoginReply> answer) {
    if (!weak.get()) return;
    if (answer) {
      Session::current().analysisWithLoginReply(answer->reply);
      if (!answer->sessionKey.empty()) {
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        // The reply as received is what a later start reads again. Kept in
        // memory when the file cannot be written; the session holds.
        (void)defaults.setString(answer->reply.text(), Session::kDefaultsJsonString);
        defaults.synchronize();
      }
    }
    done(std::move(answer));
  });
}

}  // namespace nimbra
