#pragma once
// The server configuration fetched again once a login's hub is up: the
// login screen read it before the session began, and the server may have
// changed it since (the chat server, the preload, the cache time).
//
// An answer is read into the session, and then `answered` runs (the hub
// starts the update check and the chat login there). A fetch that got no
// reply (no connection, a time-out, a reply cut short) is tried again after
// a back-off, doubled after each attempt up to the longest, until one comes
// or the refresh goes with its login. A changed certificate stays refused;
// whatever the server answered, an error page too, is its answer.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "home/hub/HomeServer.h"
#include "platform/base/RunLoop.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class ConfigurationRefresh {
 public:
  static constexpr double kFirstConfigurationRetry = 2;
  static constexpr double kLongestConfigurationRetry = 60;

  explicit ConfigurationRefresh(Session& session) : session_(session), server_(session) {}
  // A fetch under way or waiting to be tried again ends here: its answer
  // changes nothing.
  ~ConfigurationRefresh();
  ConfigurationRefresh(const ConfigurationRefresh&) = delete;
  ConfigurationRefresh& operator=(const ConfigurationRefresh&) = delete;

  void load(std::function<void()> answered);

 private:
  void fetch();
  void scheduleRetry();

  Session& session_;
  HomeServer server_;
  std::function<void()> answered_;
  double delay_ = 0;
  uint64_t retry_ = 0;
  platform::WeakPtrFactory<ConfigurationRefresh> weakFactory_{this};
};

}  // namespace nimbra::hub
