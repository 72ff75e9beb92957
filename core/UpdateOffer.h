#pragma once
// The requests of a screen that offers a newer client, as the model the
// screen owns: the check of the update page and the fetch of an offer's
// change notes (ClientUpdate). The settings screen's check, the home's
// check after a login and the login screen's notice each own one.
//
// Each call ends its completion once, on the main thread, with a Result: the
// check with the offer (none when the page names the running client), the
// notes with their text; a failure's message is what the user reads (why
// the page did not answer, why there are no notes). Nothing is heard once
// the model is gone: it cancels what it started, so a screen closed before
// the page answered is not called back.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/ClientUpdate.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra {

class UpdateOffer {
 public:
  using Checked = std::function<void(const platform::Result<std::optional<ClientOffer>>&)>;
  using Notes = std::function<void(const platform::Result<std::string>&)>;

  UpdateOffer() = default;
  ~UpdateOffer();
  UpdateOffer(const UpdateOffer&) = delete;
  UpdateOffer& operator=(const UpdateOffer&) = delete;

  // Asks the update page. False, and `done` never runs, when the
  // configuration names no server version (the page cannot answer then).
  // A cancelled check ends with Cancelled, which no screen shows.
  [[nodiscard]] bool check(Checked done);
  // The change notes at `url` (an offer's "log").
  void fetchNotes(const std::string& url, Notes done);

  // Cancels the calls still out; their completions are not heard.
  void cancel();

 private:
  std::set<uint64_t> calls_;
  // Last, so the replies are cut first when the model goes.
  platform::WeakPtrFactory<UpdateOffer> weakFactory_{this};
};

}  // namespace nimbra
