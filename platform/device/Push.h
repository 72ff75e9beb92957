#pragma once
// Remote notifications on a device without a push service: the device token
// and the delivery of payloads.
//
// The device token is kTokenBytes random bytes made at the first
// registration and kept in Library/pushtoken, readable by the owner only,
// so the server keeps addressing the same device across runs. install()
// makes the application answer registrations with it.
//
// A payload is a JSON object, as the push service would deliver it. One
// given at start (a file named on the command line) becomes the launch
// options' remote notification; later ones are dropped as "*.json" files
// into Library/Push/, and the inbox delivers them in name order while the
// application runs, removing each delivered file. A writer that cannot
// write atomically writes under another name and renames the file to
// "*.json" when it is complete. A file that is not a JSON object is renamed
// to "<name>.rejected" and never read again.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform {

class Application;

class PushService {
 public:
  static constexpr size_t kTokenBytes = 32;

  // <Library>/pushtoken of the current sandbox.
  static std::string tokenPath();
  // The device token: the stored one, or a new one stored now. Fails when
  // a new one cannot be stored (a token that changed at every start would
  // leave the server pushing to a device that no longer answers to it).
  [[nodiscard]] static Result<Bytes> deviceToken();
  // The token as the platform writes it out: "<", the bytes as lower-case
  // hexadecimal digits in groups of four bytes separated by blanks, ">".
  static std::string tokenDescription(const Bytes& token);
  // Registrations of `app` are answered with deviceToken(), read (or made
  // and stored) on the background writer's thread from this call on: a
  // registration is answered once the token is on the disk, and the main
  // thread never waits for it.
  static void install(Application& app);

  // The payload in the file at `path`; fails for a missing file or one
  // that is not a JSON object. A string JSON refuses is read as null (see
  // parseJsonDroppingBadStrings): the rest of the payload stays.
  [[nodiscard]] static Result<Value> readPayload(const std::string& path);
  // The launch options of a start that came with the payload at `path`.
  [[nodiscard]] static Result<Value> launchOptionsWithPayloadFile(const std::string& path);

  // <Library>/Push of the current sandbox.
  static std::string inboxPath();
  // Delivers every payload waiting in the inbox to `app` (name order) and
  // removes its file. Answers how many were delivered.
  static size_t deliverInbox(Application& app);
  // Delivers what waits in the inbox now, and then on the main loop every
  // payload that lands there (written and closed, or moved in), for as long
  // as the returned subscription lives. The folder is watched, never looked
  // at on a timer, so an idle client sleeps until a payload comes; where the
  // system cannot watch it (said on standard error), it is looked at every
  // `interval` seconds instead.
  static Subscription watchInbox(Application& app, double interval = 1.0);
};

}  // namespace platform
