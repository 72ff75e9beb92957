/*
 * Builds the palette's two requests, sends them through the shared ServerCall and turns each reply
 * into a typed Result. Both calls take one path: a static builder makes the request, a completion
 * wrapper joins the caller's callback to a static reader, and common options choose the queue and
 * switch recovery off. Builders and readers use no member, so a request can be made or an answer
 * read without sending anything. What lasts between calls is the stamp of the last file name.
 */
#include "handwriting/PaletteServer.h"

#include <cmath>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/ValueReading.h"
#include "platform/base/RunLoop.h"

namespace nimbra::handwriting {

namespace {

ServerCall::Options options() {
  ServerCall::Options options;
  options.queue = Session::current().requestQueue().get();
  options.recover = false;
  return options;
}

// Ends `done` with what `read` makes of a reply that did not fail, or with
// the failure in the user's words.
template <class T>
ServerCall::Completion ending(T (*read)(const ServerReply&), PaletteServer::Done<T> done) {
  // The lambda owns the callback and holds only a function pointer besides, so the PaletteServer
  // that sent the call may be gone when the reply comes.
  return [read, done = std::move(done)](ServerReply&& reply) {
    if (!reply.ok()) done(failureOf(reply));
    else done(read(reply));
  };
}

}  // namespace

ServerRequest PaletteServer::uploadRequest(const std::optional<std::string>& uploadType,
                                           const std::string& uploadKey, const std::string& fileName,
                                           const std::string& imageBase64) {
  ServerUrl url(Session::current().getBaseServerURL() + kUploadPage);
  // Only an absent type becomes kNoType; a type given as an empty string is sent empty.
  url.add("m", kUploadFunction).add("type", uploadType.value_or(kNoType));
  ServerRequest request = ServerRequest::postForm(std::move(url));
  request.sessionKeyField()
      .field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", "image/png")
      .field("imageBase64String", imageBase64);
  request.http.certificatePolicy = platform::CertificatePolicy::Strict;
  request.http.persistentConnection = false;
  return request;
}

ServerRequest PaletteServer::deleteRequest(const std::string& uploadKey) {
  Session& data = Session::current();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "delupload").add("uploadID", uploadKey).addSessionKey();
  return data.requestWith(std::move(url));
}

std::string PaletteServer::newFileName() {
  platform::assertMainThread("PaletteServer::newFileName");
  static long long last = 0;
  // At 12.3456 seconds the stamp is 12345, and a second call in that millisecond gets 12346. A
  // clock set back also continues from the last stamp.
  long long stamp = static_cast<long long>(std::floor(platform::Clock::now() * 1000));
  if (stamp <= last) stamp = last + 1;
  last = stamp;
  return std::to_string(stamp) + ".png";
}

uint64_t PaletteServer::upload(const std::optional<std::string>& uploadType, const std::string& uploadKey,
                               const std::string& imageBase64, Done<PaletteUpload> done) const {
  return ServerCall::shared().send(uploadRequest(uploadType, uploadKey, newFileName(), imageBase64),
                                   ending(&readUpload, std::move(done)), options());
}

uint64_t PaletteServer::deleteUpload(const std::string& uploadKey, Done<PaletteRemoval> done) const {
  return ServerCall::shared().send(deleteRequest(uploadKey), ending(&readRemoval, std::move(done)), options());
}

PaletteUpload PaletteServer::readUpload(const ServerReply& reply) { return PaletteUpload{reply.json().dump()}; }

PaletteRemoval PaletteServer::readRemoval(const ServerReply& reply) {
  // Any other value is still an answered call, with removed false, and not a failure.
  return PaletteRemoval{platform::stringOf(reply.json(), "result") == "1"};
}

}  // namespace nimbra::handwriting
