#pragma once
// The notifications a login's hub answers: those of the pages it shows
// (an item, a list reload, the title buttons, a native service), of the
// shell and the core (a push, the logout). Each is observed on the main
// thread, whoever posts it (the directory cache hides the loading
// indicator and the item page asks for a list reload from threads of their
// own), and handed to the handler once.
//
// The observations end with the object: a login's hub that ended answers
// nothing of a later login. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace nimbra::hub {

class LoginNotifications {
 public:
  using Handler = std::function<void(const std::string& name, const platform::Value& userInfo)>;

  // The names observed, in the order they are registered.
  static const std::vector<std::string>& names();

  explicit LoginNotifications(Handler handler);
  LoginNotifications(const LoginNotifications&) = delete;
  LoginNotifications& operator=(const LoginNotifications&) = delete;

 private:
  platform::SubscriptionSet observations_;
};

}  // namespace nimbra::hub
