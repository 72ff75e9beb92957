#pragma once
// The login road's calls without its views: the server's configuration and
// the login request, read into the session. LoginView decides what the
// user sees (the loading overlay, the alerts, the challenge dialogs, the
// hand-over to the home) from what the calls end with.
//
// A call's answer is read only while the model lives: a login screen that
// is gone changes no session. Main thread only.
#include <cstdint>
#include <functional>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "shell/ShellServer.h"

namespace nimbra {

class LoginModel {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  LoginModel() = default;
  ~LoginModel();
  LoginModel(const LoginModel&) = delete;
  LoginModel& operator=(const LoginModel&) = delete;

  // Fetches the configuration of the server typed in; any answer is read
  // as one (the session keeps what is). Fails only without an answer,
  // in words.
  void loadConfiguration(Done<void> done);
  // Sends the login. Any answer is read as a login reply; one that opened
  // a session is also kept, as received, in the user defaults
  // (Session::kDefaultsJsonString), which a later start reads again.
  void logIn(Done<ShellServer::LoginReply> done);

 private:
  ShellServer server_;
  platform::WeakPtrFactory<LoginModel> weakFactory_{this};
};

}  // namespace nimbra
