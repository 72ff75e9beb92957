#include "platform/device/Push.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/FolderWatch.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ValueReading.h"
#include "platform/ui/Application.h"

namespace platform {

std::string PushService::tokenPath() { return fs::join(fs::libraryDir(), "pushtoken"); }

Result<Bytes> PushService::deviceToken() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::string path = tokenPath();
  if (auto stored = fs::readFile(path); stored && stored->size() == kTokenBytes) {
    return Bytes(stored->begin(), stored->end());
  }
  // First start (or a damaged file): a new token.
  Bytes token = randomBytes(kTokenBytes);
  (void)fs::makeDir(fs::parentDir(path));  // a missing folder fails the write below
  if (!fs::writeFileAtomic(path, stringFromBytes(token), 0600)) {
    return Error(Error::Code::Storage, "the device token cannot be stored in " + path);
  }
  return token;
}

std::string PushService::tokenDescription(const Bytes& token) {
  static const char* digits = "0123456789abcdef";
  std::string text = "<";
  for (size_t i = 0; i < token.size(); ++i) {
    if (i > 0 && i % 4 == 0) text += ' ';
    text += digits[token[i] >> 4];
    text += digits[token[i] & 0xf];
  }
  text += '>';
  return text;
}

void PushService::install(Application& app) {
  // A first start makes the token and keeps it, which waits for the disk
  // (milliseconds on a quiet one, far longer on a busy one): that happens on
  // the background writer's thread, in order with the first start's other
  // files, while the launch builds its first screen. A registration asked
  // before the token is stored is answered when it is, on the main thread;
  // nothing on the main thread waits for the disk.
  struct Token {
    std::optional<std::optional<Bytes>> answer;    // main thread only: once known, the token or none
    std::vector<Application::TokenReply> waiting;  // main thread only
  };
  auto token = std::make_shared<Token>();
  auto made = std::make_shared<Result<Bytes>>(Bytes{});  // the writer's, then the main thread's
  BackgroundWriter::shared().post(
      [made]() -> Result<void> {
        *made = deviceToken();
        return success();
      },
      [token, made](Result<void>) {
        if (!*made) std::fprintf(stderr, "push: %s\n", made->error().describe().c_str());
        token->answer.emplace(*made ? std::optional<Bytes>(**made) : std::nullopt);
        for (auto& reply : std::exchange(token->waiting, {})) reply(*token->answer);
      });
  app.setDeviceTokenSource([token](Application::TokenReply reply) {
    if (token->answer) reply(*token->answer);
    else token->waiting.push_back(std::move(reply));
  });
}

Result<Value> PushService::readPayload(const std::string& path) {
  auto text = fs::readFile(path);
  if (!text) return Error(Error::Code::Storage, "no payload file at " + path);
  // A payload is the server's text relayed: one damaged string (bytes
  // that are not UTF-8, a lone surrogate) loses that field only.
  Value payload = parseJsonDroppingBadStrings(*text);
  if (payload.is_discarded() || !payload.is_object()) {
    return Error(Error::Code::BadReply, "the payload in " + path + " is not a JSON object");
  }
  return payload;
}

Result<Value> PushService::launchOptionsWithPayloadFile(const std::string& path) {
  auto payload = readPayload(path);
  if (!payload) return payload.error();
  Value options = Value::object();
  options[kLaunchOptionsRemoteNotificationKey] = std::move(payload).value();
  return options;
}

std::string PushService::inboxPath() { return fs::join(fs::libraryDir(), "Push"); }

size_t PushService::deliverInbox(Application& app) {
  const std::string inbox = inboxPath();
  size_t delivered = 0;
  for (const std::string& name : fs::list(inbox)) {
    if (fs::extension(name) != "json") continue;
    const std::string path = fs::join(inbox, name);
    if (fs::isDirectory(path)) continue;
    auto payload = readPayload(path);
    if (!payload) {
      std::fprintf(stderr, "push: %s\n", payload.error().describe().c_str());
      if (!fs::move(path, path + ".rejected")) (void)fs::remove(path);
      continue;
    }
    // Removed before delivery: a payload is delivered once even when a
    // screen it opens keeps the main loop busy past the next poll.
    if (!fs::remove(path)) {
      std::fprintf(stderr, "push: cannot remove %s; not delivered\n", path.c_str());
      continue;
    }
    app.deliverRemoteNotification(*payload);
    ++delivered;
  }
  return delivered;
}

Subscription PushService::watchInbox(Application& app, double interval) {
  Application* target = &app;
  auto watch = FolderWatch::open(inboxPath(), [target] { deliverInbox(*target); });
  // What came while the client was not running, at the loop's first turn.
  dispatchMain([target] { deliverInbox(*target); });
  if (watch) {
    std::shared_ptr<FolderWatch> watching = std::move(*watch);
    return Subscription([watching]() mutable { watching.reset(); });
  }
  std::fprintf(stderr, "push: %s; looking every %g s instead\n", watch.error().describe().c_str(), interval);
  (void)fs::makeDir(inboxPath());  // so a writer finds the folder; a failure shows as nothing delivered
  auto timer = Timer::scheduled(interval, true, [target](Timer&) { deliverInbox(*target); });
  return Subscription([timer] { timer->invalidate(); });
}

}  // namespace platform
