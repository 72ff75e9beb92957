#include "core/UpdateOffer.h"

#include <memory>
#include <utility>

#include "core/ServerCall.h"

namespace nimbra {

namespace {

// A call as its completion and its starter both see it: a completion may
// run inside the call that starts it, before its id is known.
struct Out {
  uint64_t id = 0;
  bool ended = false;
};

}  // namespace

UpdateOffer::~UpdateOffer() { cancel(); }

void UpdateOffer::cancel() {
  // A cancel may end a call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  for (uint64_t call : std::exchange(calls_, {})) ServerCall::shared().cancel(call);
}

bool UpdateOffer::check(Checked done) {
  auto weak = weakFactory_.weak();
  auto out = std::make_shared<Out>();
  const uint64_t id = ClientUpdate::check([weak, out, done = std::move(done)](const ClientUpdate::Answer& answer) {
    out->ended = true;
    UpdateOffer* model = weak.get();
    if (!model) return;
    model->calls_.erase(out->id);
    if (!done) return;
    if (answer.answered) done(answer.offer);
    else done(platform::Error(answer.failure, answer.reason));
  });
  if (id == 0) return false;
  out->id = id;
  if (!out->ended) calls_.insert(id);
  return true;
}

void UpdateOffer::fetchNotes(const std::string& url, Notes done) {
  auto weak = weakFactory_.weak();
  auto out = std::make_shared<Out>();
  const uint64_t id =
      ClientUpdate::fetchChangeLog(url, [weak, out, done = std::move(done)](const platform::Result<std::string>& notes) {
        out->ended = true;
        UpdateOffer* model = weak.get();
        if (!model) return;
        model->calls_.erase(out->id);
        if (done) done(notes);
      });
  out->id = id;
  if (id != 0 && !out->ended) calls_.insert(id);
}

}  // namespace nimbra
