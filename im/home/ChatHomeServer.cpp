/*
 * Sends a probe and hands its outcome to the caller at most once. Each call shares a live flag
 * with its completion, which reads it before reporting; cancel() clears the flags of the calls
 * still recorded.
 */
#include "im/home/ChatHomeServer.h"

#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

ChatHomeServer::~ChatHomeServer() { cancel(); }

ServerRequest ChatHomeServer::probeRequest() {
  const Session& data = Session::current();
  return data.requestWith(data.getUploadServerURL());
}

platform::Result<void> readProbeReply(const ServerReply& reply) {
  if (reply.ok()) return platform::success();
  return platform::Error(reply.result.error().code(), failureWords(reply));
}

uint64_t ChatHomeServer::probe(Done done) {
  platform::assertMainThread("ChatHomeServer::probe");
  ServerCall::Options options;
  options.queue = Session::current().requestQueue().get();
  auto live = std::make_shared<bool>(true);
  // The completion is built before fetchBytes returns the id, so it reads the id through this
  // shared cell.
  auto id = std::make_shared<uint64_t>(0);
  const uint64_t sent = ServerCall::shared().fetchBytes(
      probeRequest(),
      [calls = std::weak_ptr<Calls>(calls_), live, id, done = std::move(done)](const ServerReply& reply) {
        if (auto out = calls.lock()) out->erase(*id);
        // Cancelled, or its owner is gone: nobody waits for the answer.
        if (!*live) return;
        *live = false;
        done(readProbeReply(reply));
      },
      options);
  *id = sent;
  // A completion that ran inside fetchBytes has cleared the flag already; recording that call now
  // would keep pending() above zero until a cancel.
  if (*live) (*calls_)[sent] = live;
  return sent;
}

void ChatHomeServer::cancel() {
  const Calls out = std::exchange(*calls_, {});
  for (const auto& [id, live] : out) {
    *live = false;
    ServerCall::shared().cancel(id);
  }
}

}  // namespace nimbra::im
