#pragma once
// The personal centre's quick-create entries without their bar: asked of
// the server once the panel has loaded, kept as the server listed them.
// RightViewController lays out the bar from them.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "home/hub/HomeServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class QuickCreate {
 public:
  // Asks the server of `session`.
  explicit QuickCreate(Session& session) : server_(session) {}
  ~QuickCreate();
  QuickCreate(const QuickCreate&) = delete;
  QuickCreate& operator=(const QuickCreate&) = delete;

  // The entries, in the server's order.
  const std::vector<QuickCreateEntry>& entries() const { return entries_; }

  // Asks for the entries. On an answer they are replaced (a page that holds
  // no list leaves none) and `done` succeeds; a failed request keeps them
  // and `done` says why. `done` does not run once the model is gone.
  void load(std::function<void(platform::Result<void>)> done);
  // Takes the entries of a reply as the server sent it (none unless a list).
  void take(const platform::Value& reply) { entries_ = HomeServer::readQuickCreateEntries(reply); }

 private:
  HomeServer server_;
  std::vector<QuickCreateEntry> entries_;
  uint64_t call_ = 0;
  platform::WeakPtrFactory<QuickCreate> weakFactory_{this};
};

}  // namespace nimbra::hub
