/*
 * Sends one login confirmation at a time, with call_ serving both as busy flag and as the id to
 * cancel.
 */
#include "home/hub/CodeLogin.h"

#include <utility>

namespace nimbra::hub {

CodeLogin::~CodeLogin() {
  weakFactory_.invalidateWeakPtrs();
  HomeServer::cancel(std::exchange(call_, 0));
}

bool CodeLogin::confirm(const std::string& loginKey, std::function<void(platform::Result<void>)> done) {
  if (call_) return false;
  auto weak = weakFactory_.weak();
  call_ = server_.confirmCodeLogin(loginKey, [weak, done = std::move(done)](platform::Result<void> confirmed) {
    CodeLogin* model = weak.get();
    if (!model) return;
    // Cleared before done runs, so that done can already start another confirmation.
    model->call_ = 0;
    done(std::move(confirmed));
  });
  return true;
}

}  // namespace nimbra::hub
