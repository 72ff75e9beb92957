#pragma once
// Starting the client: what the command line asks for, the start on an
// application object (shared by every host), and the headless run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class Application;
}

namespace nimbra {
class AppDelegate;
}

namespace nimbra::app {

struct StartOptions {
  // Long enough for the splash to hand over to the login screen (1.0 s)
  // and for that push to end (0.35 s).
  static constexpr double kDefaultRenderAfter = 2.0;

  // --render FILE: write the key window to FILE as PNG and quit.
  std::optional<std::string> renderPath;
  // --after S: how long the client runs before the picture is taken.
  double renderAfter = kDefaultRenderAfter;
  // --push FILE: the client starts as if opened from this remote
  // notification (a JSON object).
  std::optional<std::string> pushPayloadFile;
};

// The options of `args` (without the program name); a failure names the
// argument that is wrong.
[[nodiscard]] platform::Result<StartOptions> parseStartOptions(const std::vector<std::string>& args);
extern const char* const kUsage;

// The launch options of `options`: the start payload when one was given.
[[nodiscard]] platform::Result<platform::Value> launchOptionsFor(const StartOptions& options);

// Starts the client on `app`, on the main thread: the services are wired,
// the device answers registrations with its push token, AppDelegate becomes
// the application's delegate and the application launches (and becomes
// active) with `launchOptions`. Answers the delegate.
std::shared_ptr<AppDelegate> startClient(platform::Application& app, const platform::Value& launchOptions);

// The headless client on the real clock: starts it and runs the main loop,
// delivering payloads dropped into the push inbox. With a render path it
// runs for `renderAfter` seconds, writes the key window and answers 0 when
// the picture was written; otherwise it runs until SIGINT or SIGTERM.
int runHeadless(const StartOptions& options);

}  // namespace nimbra::app
