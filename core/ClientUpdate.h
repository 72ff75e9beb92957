#pragma once
// The check for a newer client on the maker's update page
// ("clientupgrade.do", Session::getCheckVersionURL), shared by the
// screens that offer an update: the settings screen's check, which the user
// starts, and the home's check after each login.
//
// The page answers {"name", "version", "description", "log", "url"}: the
// newest client, the address of its change notes (plain text in GB 18030)
// and the address of its download page. A reply names an update when its
// "version" is not empty and is not the running client's, a lower version
// included: the maker's page says which client to run.
//
// The page is not the OA server: its requests run on the session's
// request queue with the screens' request settings (Accept-Language, the
// serverTimeOut time-out) and take no part in the session recovery.
//
// Main thread only. Completions run on the main thread, always after the
// call that started them has returned; a caller that may be gone by then
// captures itself weakly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra {

class UpdateCheck;

// What the update page offers.
struct ClientOffer {
  std::string name;
  std::string version;
  std::string description;
  std::string log;  // address of the change notes
  std::string url;  // address of the download page
};

class ClientUpdate {
 public:
  // How a check ended.
  struct Answer {
    // The page answered with a 2xx status and a JSON object. False: a
    // network failure, a time-out, an error status, or a body that is no
    // JSON object (cut, an HTML page); nothing is known of a newer client
    // then.
    bool answered = false;
    // The reply's fields when it names a version other than the running
    // client's.
    std::optional<ClientOffer> offer;
    // Why the page did not answer, in the user's words (an error status
    // named with its number); "" when it answered or the check was
    // cancelled.
    std::string reason;
    // The kind of that failure (Cancelled for a cancelled check).
    platform::Error::Code failure = platform::Error::Code::BadReply;
  };
  using CheckDone = std::function<void(const Answer&)>;
  // The change notes, or why they could not be had, in words.
  using LogDone = std::function<void(const platform::Result<std::string>&)>;

  ClientUpdate() = delete;

  // Asks the page about the server version of the configuration reply
  // (the session's config().version()). Returns the call's id (for
  // ServerCall::cancel); 0, and `done` never runs, when the configuration
  // named none: the page cannot answer without it.
  [[nodiscard]] static uint64_t check(CheckDone done);

  // The offer a reply body names; nullopt for a body that is not a JSON
  // object, has no "version" or names `clientVersion`.
  static std::optional<ClientOffer> offerIn(const std::string& body, const std::string& clientVersion);
  static std::optional<ClientOffer> offerIn(const platform::Value& reply, const std::string& clientVersion);
  // Keeps an offer in the session's update state, where the alerts and
  // the login screen's notice read it.
  static void store(UpdateCheck& state, const ClientOffer& offer);
  // Once an offer has been shown: empties the kept name, version,
  // description and notes address, but keeps the download address, which
  // the alert's "Update" answer opens afterwards. The version is
  // remembered as offered.
  static void clearShown(UpdateCheck& state);
  // Whether `version` was offered on this client before: the checks after
  // a login offer each version once (its Cancel means "not this one"; the
  // settings screen's check, which the user asks for, offers it again).
  static bool offeredBefore(const std::string& version);
  // The user default that keeps the version offered last.
  static constexpr const char* kOfferedVersionKey = "NimbraOfferedClientVersion";

  // Fetches the change notes at `url` and reads their bytes as GB 18030
  // text. The address comes from the page's reply, so only http and https
  // addresses are fetched. An empty address (RefusedInput), another scheme
  // or no answer (as the road words it), or an error status (its words
  // with the number) end with the failure. Returns the call's id (for
  // ServerCall::cancel), 0 when no request went (the empty address).
  static uint64_t fetchChangeLog(const std::string& url, LogDone done);

  // The update alert's message, "<name> <version> (<description>)\n
  // <caption>:\n<notes>", from the kept offer.
  static std::string message(const UpdateCheck& state, const std::string& contentCaption,
                             const std::string& notes);
};

}  // namespace nimbra
