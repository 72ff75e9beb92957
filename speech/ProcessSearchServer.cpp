#include "speech/ProcessSearchServer.h"

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::speech {

ServerUrl ProcessSearchServer::searchUrl(const std::string& keyword) {
  return WorkCenterUtility::getURLWithNoClientDoStringInGBKEncoding(std::string(kPath) + keyword);
}

std::string ProcessSearchServer::formUrl(const std::string& path) {
  // With the key of the moment, as every road that opens a form hands it
  // over: the process screen marks it again, so a renewed key replaces it.
  return Session::current().textOf(WorkCenterUtility::getNewRequestFormURL(path));
}

uint64_t ProcessSearchServer::search(const std::string& keyword, Done done) {
  return ServerCall::shared().send(ServerRequest::get(searchUrl(keyword)), [done = std::move(done)](ServerReply&& reply) {
    if (reply.cancelled()) return;
    done(read(reply));
  });
}

ProcessSearchReply ProcessSearchServer::read(const ServerReply& reply) {
  ProcessSearchReply out;
  if (!reply.ok()) {
    switch (reply.failure()) {
      case ServerFailure::Unreachable:
      case ServerFailure::TimedOut:
      case ServerFailure::CertificateChanged:
      case ServerFailure::CertificateRefused:
        out.kind = ProcessSearchReply::Kind::Unreachable;
        break;
      default:
        out.kind = ProcessSearchReply::Kind::Refused;
        break;
    }
    // In the words every failed call is told in (never the transfer's own
    // text, which names a port and a library).
    out.reason = failureOf(reply).message();
    return out;
  }
  const platform::Value& body = reply.json();
  if (!body.is_object() || body.contains("error")) {
    out.kind = ProcessSearchReply::Kind::Refused;
    out.reason = body.is_object() ? "the server answered with an error" : "the reply is not an object";
    return out;
  }
  // Only lists of type objects are read; anything else in the reply is not
  // a type.
  for (const auto& [group, list] : body.items()) {
    if (!list.is_array()) continue;
    for (const platform::Value& entry : list)
      if (entry.is_object()) out.types.push_back(ProcessModel::fromValue(entry));
  }
  return out;
}

}  // namespace nimbra::speech
