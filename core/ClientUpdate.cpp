#include "core/ClientUpdate.h"

#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/Charset.h"

namespace nimbra {

namespace {

// A member as text when it is a string; anything else reads as empty, so a
// number or null where the page should have written text is no version.
std::string textMember(const platform::Value& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Why the update page gave no answer. An error status is the page's, not
// the network's: its number goes with the words.
std::string reasonOf(const ServerReply& reply) {
  if (reply.cancelled()) return "";
  std::string words = failureWords(reply);
  // Read, but no object: the page answered something the client cannot use.
  if (words.empty()) words = failureWords(ServerFailure::BadReply, "", "");
  const int status = reply.response.status;
  if (status >= 400) words += " (HTTP " + std::to_string(status) + ")";
  return words;
}

// The kind of failure reasonOf words.
platform::Error::Code kindOf(const ServerReply& reply) {
  if (reply.cancelled()) return platform::Error::Code::Cancelled;
  if (reply.response.status >= 400) return platform::Error::Code::ServerError;
  if (reply.response.completed()) return platform::Error::Code::BadReply;
  return failureOf(reply).code();
}

}  // namespace

uint64_t ClientUpdate::check(CheckDone done) {
  auto& data = Session::current();
  if (data.config().version().empty()) return 0;
  // The page's address is the maker's, not the OA server's: no session key
  // is marked in it, whatever its text holds.
  ServerRequest request = data.requestWith(data.getCheckVersionURL());
  return data.addOperation(std::move(request), [done = std::move(done)](const ServerReply& reply) {
    Answer answer;
    // Only a JSON object is the page's answer. A body cut short, an HTML
    // page sent with 200 or JSON of another kind says nothing of versions:
    // taken as an answer it would tell the user the client is current.
    answer.answered = reply.response.ok() && reply.ok() && reply.result->is_object();
    if (answer.answered)
      answer.offer = offerIn(*reply.result, Session::current().identity().clientVersion());
    else {
      answer.reason = reasonOf(reply);
      answer.failure = kindOf(reply);
    }
    if (done) done(answer);
  });
}

std::optional<ClientOffer> ClientUpdate::offerIn(const std::string& body, const std::string& clientVersion) {
  return offerIn(platform::parseJson(body), clientVersion);
}

std::optional<ClientOffer> ClientUpdate::offerIn(const platform::Value& reply,
                                                 const std::string& clientVersion) {
  if (!reply.is_object()) return std::nullopt;
  ClientOffer offer{textMember(reply, "name"), textMember(reply, "version"), textMember(reply, "description"),
                    textMember(reply, "log"), textMember(reply, "url")};
  // A plain comparison of the texts: the page names the client to run, so
  // an older version is an offer too.
  if (offer.version.empty() || offer.version == clientVersion) return std::nullopt;
  return offer;
}

void ClientUpdate::store(UpdateCheck& state, const ClientOffer& offer) {
  state.setResultCheckedClientName(offer.name);
  state.setResultCheckedClientVersion(offer.version);
  state.setResultCheckedClientDescription(offer.description);
  state.setResultCheckedClientLog(offer.log);
  state.setResultCheckedClientURL(offer.url);
}

void ClientUpdate::clearShown(UpdateCheck& state) {
  if (!state.resultCheckedClientVersion().empty() &&
      !platform::UserDefaults::standardUserDefaults().setString(state.resultCheckedClientVersion(),
                                                               kOfferedVersionKey)) {
    // Unwritable defaults: offered again at the next login.
  }
  state.setResultCheckedClientName("");
  state.setResultCheckedClientVersion("");
  state.setResultCheckedClientDescription("");
  state.setResultCheckedClientLog("");
}

bool ClientUpdate::offeredBefore(const std::string& version) {
  return !version.empty() && platform::UserDefaults::standardUserDefaults().stringForKey(kOfferedVersionKey) == version;
}

uint64_t ClientUpdate::fetchChangeLog(const std::string& url, LogDone done) {
  if (url.empty()) {
    platform::dispatchMain([done = std::move(done)] {
      if (done) done(platform::Error(platform::Error::Code::RefusedInput, "the offer names no change notes"));
    });
    return 0;
  }
  // The HTTP client fetches http and https only (redirects included), so an
  // address of another scheme in the reply fails here as a request.
  auto& data = Session::current();
  return data.addOperation(
      data.requestWith(ServerUrl::fromText(url, "")),
      [done = std::move(done)](const ServerReply& reply) {
        if (!done) return;
        if (!reply.ok()) return done(failureOf(reply));
        // A page read with an error status: its words and its number.
        if (!reply.response.ok())
          return done(platform::Error(platform::Error::Code::ServerError,
                                      failureWords(ServerFailure::ServerStatus, "", "") + " (HTTP " +
                                          std::to_string(reply.response.status) + ")"));
        // The notes are GB 18030 whatever the reply's headers say.
        auto notes = platform::charset::toUtf8(reply.bytes(), "GB18030");
        if (!notes) return done(unreadableReply());
        done(std::move(*notes));
      },
      ServerReplyKind::Page);
}

std::string ClientUpdate::message(const UpdateCheck& state, const std::string& contentCaption,
                                  const std::string& notes) {
  return state.resultCheckedClientName() + " " + state.resultCheckedClientVersion() + " (" +
         state.resultCheckedClientDescription() + ")\n" + contentCaption + ":\n" + notes;
}

}  // namespace nimbra
