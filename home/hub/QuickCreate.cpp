#include "home/hub/QuickCreate.h"

#include <utility>

namespace nimbra::hub {

QuickCreate::~QuickCreate() {
  // A cancel may end the call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  HomeServer::cancel(std::exchange(call_, 0));
}

void QuickCreate::load(std::function<void(platform::Result<void>)> done) {
  auto weak = weakFactory_.weak();
  call_ = server_.loadQuickCreateEntries([weak, done = std::move(done)](platform::Result<std::vector<QuickCreateEntry>> answer) {
    QuickCreate* model = weak.get();
    if (!model) return;
    model->call_ = 0;
    if (!answer) {
      done(answer.error());
      return;
    }
    model->entries_ = std::move(*answer);
    done({});
  });
}

}  // namespace nimbra::hub
