#include "directory/DirectoryServer.h"

#include <algorithm>
#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace {

std::string clientDo() { return Session::current().getBaseServerURL() + "client.do"; }

// The session key apart (renewed when the server road replays a request),
// the request time-out of the settings, the certificate policy of the
// address, and no language header.
ServerRequest syncRequest(ServerUrl url) {
  Session& data = Session::current();
  ServerRequest request = ServerRequest::get(std::move(url));
  request.http.url = request.url.render("");
  data.applyRequestSettings(request.http);
  request.http.url.clear();
  std::erase_if(request.http.headers,
                [](const auto& header) { return platform::toLower(header.first) == "accept-language"; });
  return request;
}

}  // namespace

DirectoryServer::~DirectoryServer() { cancelAll(); }

ServerRequest DirectoryServer::changesRequest(const std::map<std::string, std::string>& stamps) {
  return syncRequest(directory_sync::changeQuestion(clientDo(), stamps));
}

ServerRequest DirectoryServer::tableRequest(const std::string& table) {
  return syncRequest(directory_sync::tableDownload(clientDo(), table));
}

uint64_t DirectoryServer::changes(const std::map<std::string, std::string>& stamps, ChangesDone done) {
  platform::assertMainThread("DirectoryServer");
  ServerCall::Options options;
  options.queue = Session::current().requestQueue().get();
  options.recover = true;
  // The id is known once send() returns; a call that ends inside send()
  // is never listed as out.
  struct Out {
    uint64_t id = 0;
    bool ended = false;
  };
  auto out = std::make_shared<Out>();
  std::weak_ptr<std::set<uint64_t>> calls = calls_;
  const uint64_t id = ServerCall::shared().send(
      changesRequest(stamps),
      [out, calls, done = std::move(done)](ServerReply&& reply) {
        out->ended = true;
        if (auto list = calls.lock()) list->erase(out->id);
        if (!reply.ok()) return done(failureOf(reply));
        done(directory_sync::readChangeAnswer(reply.result.value()));
      },
      options);
  out->id = id;
  if (!out->ended) calls_->insert(id);
  return id;
}

void DirectoryServer::cancelAll() {
  for (uint64_t id : std::exchange(*calls_, {})) ServerCall::shared().cancel(id);
}

}  // namespace nimbra
