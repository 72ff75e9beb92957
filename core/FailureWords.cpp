// Failure reasons in words.
#include "core/FailureWords.h"

#include "platform/base/Localization.h"
#include "platform/base/Url.h"
#include "platform/net/HttpRequest.h"

namespace nimbra {

namespace {

// The table's text for `key` with "%@" replaced by `argument`.
std::string withArgument(const char* key, const std::string& argument) {
  std::string text = platform::localizedString(key);
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace

std::string failureWords(ServerFailure failure, const std::string& host,
                         const std::string& serverText) {
  using F = ServerFailure;
  switch (failure) {
    case F::None:
    case F::Cancelled: return "";
    case F::Unreachable: return platform::localizedString("CheckConnection");
    case F::TimedOut: return platform::localizedString("FailureTimedOut");
    case F::CertificateChanged: return withArgument("FailureCertificateChanged", host);
    case F::CertificateRefused: return withArgument("FailureCertificateRefused", host);
    case F::ServerText:
      // The server's own words, when it gave some.
      if (!serverText.empty()) return serverText;
      return platform::localizedString("FailureServerStatus");
    case F::ServerStatus: return platform::localizedString("FailureServerStatus");
    case F::BadReply: return platform::localizedString("FailureBadReply");
    case F::WrongPassword: return platform::localizedString("FailureWrongPassword");
    case F::AccountDisabled: return platform::localizedString("FailureAccountDisabled");
    case F::SessionLost: return platform::localizedString("FailureSessionLost");
    case F::Other: return platform::localizedString("System error");
  }
  return platform::localizedString("System error");
}

std::string failureWords(const ServerReply& reply) {
  const auto url = platform::url::parse(reply.request.url);
  ServerFailure failure = reply.failure();
  // An address the client cannot send to (a typed one without a scheme it
  // knows, a malformed one) is the user's to check, like one where nothing
  // answers.
  const int transfer = reply.response.error;
  if (failure == ServerFailure::Other &&
      (transfer == platform::http_error::kBadUrl || transfer == platform::http_error::kUnsupportedUrl))
    failure = ServerFailure::Unreachable;
  return failureWords(failure, url ? url->host : std::string(), reply.serverMessage);
}

platform::Error failureOf(const ServerReply& reply) {
  if (reply.ok()) return unreadableReply();
  const platform::Error& error = reply.result.error();
  std::string words = failureWords(reply);
  return platform::Error(error.code(), words.empty() ? error.message() : std::move(words));
}

platform::Error unreadableReply() {
  return platform::Error(platform::Error::Code::BadReply, failureWords(ServerFailure::BadReply, "", ""));
}

}  // namespace nimbra
