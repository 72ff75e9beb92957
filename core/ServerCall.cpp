// The one road to the server and the one session recovery.
//
// A call is sent with the session key of the moment. A reply "005" from a
// server of version 4.59 or later parks the call until the key is renewed:
// the first one starts a silent re-login (the login request with
// "&relogin=1"), later ones wait for it. When the re-login brings a key,
// every parked call is rendered again with it and sent once more, whole; a
// replay that meets "005" again ends as a failure instead of starting
// another re-login. When the re-login fails (refused with "131"/"132",
// no key in its reply, network failure) every parked call ends with that
// reason. A call whose "005" arrives after the key was already renewed
// (it went out before the re-login ended) is replayed at once. A call sent
// while the re-login runs does not go out with the dead key: it is held
// and sent, as a first try, with the new one (or ends with the reason).
//
// Every call ends exactly once: finish() takes it out of the table before
// its completion runs, and a transfer that ends later finds nothing.
#include "core/ServerCall.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "core/ReplyLimits.h"
#include "core/SessionSource.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::Error;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

// Never destroyed at exit: shared objects that end after it (the request
// helper drops its queue's calls when it goes) still find it, whatever the
// order in which the process tears its statics down.
ServerCall* gInstance = nullptr;
std::once_flag gResetHookOnce;

SessionSource& session() { return SessionSource::current(); }

// What a re-login reply says: a new key, or why there is none.
struct ReloginReply {
  RecoveryOutcome outcome = RecoveryOutcome::Renewed;
  Error error{Error::Code::ServerError, ""};  // when there is no key
  std::string key;      // when there is one
  std::string message;  // the server's "error" text
};

ReloginReply readRelogin(const HttpResponse& response) {
  ReloginReply out;
  if (auto error = response.failure()) {
    out.outcome = RecoveryOutcome::NetworkFailure;
    out.error = Error(error->code(), "re-login failed: " + error->message());
    return out;
  }
  const Value reply = platform::parseJson(response.text());
  const std::string errorNo = reply.is_object() ? platform::stringOf(reply, "errorno") : "";
  out.message = reply.is_object() ? platform::stringOf(reply, "error") : "";
  if (errorNo == "131" || errorNo == "132") {
    out.outcome =
        errorNo == "131" ? RecoveryOutcome::WrongPassword : RecoveryOutcome::AccountDisabled;
    out.error =
        Error(Error::Code::ServerError, "re-login refused (" + errorNo + "): " + out.message);
    return out;
  }
  const Value key =
      reply.is_object() && reply.contains("sessionkey") ? reply["sessionkey"] : Value();
  // A key sent with an error status is no login: the server's error page
  // may carry anything.
  if (!key.is_string() || key.get<std::string>().empty() || !response.ok()) {
    // Refused for another reason, or not a login reply at all.
    out.outcome = RecoveryOutcome::NoKeyInReply;
    out.error = Error(
        response.ok() && errorNo.empty() ? Error::Code::BadReply : Error::Code::ServerError,
        "re-login gave no session key" + (errorNo.empty() ? std::string() : " (" + errorNo + ")"));
    return out;
  }
  out.key = key.get<std::string>();
  return out;
}

HttpResponse failedResponse(const Error& error) {
  HttpResponse response;
  response.error = error.is(Error::Code::Cancelled) ? platform::http_error::kCancelled
                                                    : platform::http_error::kUnknown;
  response.errorMessage = error.message();
  return response;
}

}  // namespace

const char* describe(RecoveryOutcome outcome) {
  switch (outcome) {
    case RecoveryOutcome::None: return "none";
    case RecoveryOutcome::Renewed: return "renewed";
    case RecoveryOutcome::ExpiredAfterReplay: return "expired after the replay";
    case RecoveryOutcome::ReplayFailed: return "replay failed";
    case RecoveryOutcome::WrongPassword: return "wrong password";
    case RecoveryOutcome::AccountDisabled: return "account disabled";
    case RecoveryOutcome::NoKeyInReply: return "no key in the re-login reply";
    case RecoveryOutcome::NetworkFailure: return "re-login failed";
    case RecoveryOutcome::ServerTooOld: return "server too old";
    case RecoveryOutcome::NoKeyInRequest: return "no key in the request";
    case RecoveryOutcome::Cancelled: return "cancelled";
  }
  return "?";
}

const Value& ServerReply::json() const {
  static const Value none;
  if (result.ok()) return *result;
  return envelope.is_discarded() ? none : envelope;
}

ServerFailure ServerReply::failure() const {
  if (result.ok()) return ServerFailure::None;
  const Error& error = result.error();
  if (error.is(Error::Code::Cancelled)) return ServerFailure::Cancelled;
  switch (recovery) {
    case RecoveryOutcome::WrongPassword: return ServerFailure::WrongPassword;
    case RecoveryOutcome::AccountDisabled: return ServerFailure::AccountDisabled;
    case RecoveryOutcome::NoKeyInReply:
    case RecoveryOutcome::ExpiredAfterReplay:
    case RecoveryOutcome::ServerTooOld:
    case RecoveryOutcome::NoKeyInRequest:
      return ServerFailure::SessionLost;
    default:
      // A re-login or a replay that got no answer fails for the transfer's
      // own reason, below.
      break;
  }
  // Refused whether the certificate did not verify or its pin could not
  // be kept.
  if (response.error == platform::http_error::kCertificateUntrusted)
    return ServerFailure::CertificateRefused;
  switch (error.code()) {
    case Error::Code::Network: return ServerFailure::Unreachable;
    case Error::Code::TimedOut: return ServerFailure::TimedOut;
    case Error::Code::TlsChanged: return ServerFailure::CertificateChanged;
    case Error::Code::ServerError:
      return serverMessage.empty() ? ServerFailure::ServerStatus : ServerFailure::ServerText;
    case Error::Code::BadReply: return ServerFailure::BadReply;
    case Error::Code::Cancelled: return ServerFailure::Cancelled;
    case Error::Code::Storage:
    case Error::Code::RefusedInput: return ServerFailure::Other;
  }
  return ServerFailure::Other;
}

bool replayAnswered(RecoveryOutcome outcome) {
  return outcome == RecoveryOutcome::Renewed || outcome == RecoveryOutcome::ExpiredAfterReplay;
}

ServerCall& ServerCall::shared() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with no calls and no recovery.
    platform::registerResetHook([] { delete std::exchange(gInstance, nullptr); });
  });
  if (!gInstance) gInstance = new ServerCall();
  return *gInstance;
}

ServerCall::ServerCall() = default;
ServerCall::~ServerCall() = default;

// ---------------------------------------------------------------------------
// Reading a reply

std::optional<Error> ServerCall::transferError(const HttpResponse& response) {
  // The HTTP client names the reason of a failed exchange itself.
  return response.failure();
}

namespace {

// A body that may be the server's JSON: what a bytes reply is looked at for
// an error envelope. Pictures and files never start with "{", so their
// bytes are not run through the JSON reader; nor is a large body, which is
// no envelope: a whole directory fetched as bytes (tens of megabytes, to be
// read row by row by its caller) would otherwise be copied and parsed whole
// on the main thread.
constexpr size_t kLargestEnvelope = 64 * 1024;

bool mayBeJson(const HttpResponse& response, const std::string& body) {
  if (body.size() > kLargestEnvelope) return false;
  const std::string type = platform::toLower(response.header("Content-Type").value_or(""));
  if (type.find("json") != std::string::npos) return true;
  const size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string::npos && body[first] == '{';
}

// The text of a file downloaded to disk when it may be the server's error
// envelope (small, and JSON by its type or first character), else nullopt.
std::optional<std::string> envelopeInFile(const HttpResponse& response) {
  if (response.savedFile.empty() || response.savedBytes > static_cast<long long>(kLargestEnvelope))
    return std::nullopt;
  auto bytes = platform::fs::readFile(response.savedFile);
  if (!bytes || !mayBeJson(response, *bytes)) return std::nullopt;
  HttpResponse read = response;
  read.body = std::move(*bytes);
  return read.text();
}

}  // namespace

ServerReply ServerCall::readReply(HttpRequest request, HttpResponse response, ServerReplyKind kind) {
  ServerReply reply;
  reply.request = std::move(request);
  reply.response = std::move(response);
  if (auto error = transferError(reply.response)) {
    reply.result = std::move(*error);
    return reply;
  }
  const bool bytes = kind != ServerReplyKind::Json;
  bool emptyText = true;
  Value json(Value::value_t::discarded);
  // A download saved to its file has no body to read: its envelope, if it
  // is one, lies in the file (whatever type the server named).
  const bool inFile = !reply.response.savedFile.empty();
  if (!bytes || (!inFile && mayBeJson(reply.response, reply.response.body))) {
    const std::string charset = reply.response.charset();
    const bool utf8 = charset.empty() || charset == "utf-8" || charset == "utf8";
    if (utf8 && !reply.response.body.empty()) {
      // The body as it lies: a large reply is not copied to be read.
      emptyText = false;
      json = platform::parseJson(reply.response.body);
    }
    if (json.is_discarded()) {
      // Another charset, or bytes that are no UTF-8 (read with U+FFFD).
      const std::string text = reply.response.text();
      emptyText = text.empty();
      if (!emptyText) json = platform::parseJson(text);
    }
  } else if (auto inFile = envelopeInFile(reply.response)) {
    json = platform::parseJson(*inFile);
  }
  const bool parsed = !json.is_discarded();
  if (parsed && json.is_object()) {
    const std::string errorNo = platform::stringOf(json, "errorno");
    if (!errorNo.empty()) {
      // The server's words are no file: none is left in its name.
      if (!reply.response.savedFile.empty()) {
        (void)platform::fs::remove(reply.response.savedFile);
        reply.response.savedFile.clear();
      }
      const std::string message = platform::stringOf(json, "error");
      reply.errorNo = errorNo;
      reply.serverMessage = message;
      reply.envelope = json;
      reply.result = Error(Error::Code::ServerError,
                           message.empty() ? "error number " + errorNo
                                           : message + " (" + errorNo + ")");
      return reply;
    }
  }
  if (kind == ServerReplyKind::Page) {
    // Whatever came is the page.
    reply.result = Value();
    return reply;
  }
  if (!reply.response.ok()) {
    // The JSON an error status came with still says something to a
    // caller that reads any answer (the session probe, the configuration).
    if (parsed) reply.envelope = json;
    reply.result = Error(Error::Code::ServerError,
                         "HTTP status " + std::to_string(reply.response.status));
    return reply;
  }
  if (bytes) {
    // What the caller makes of the bytes (a picture, a file) is its own
    // judgement; nothing at all is no reply.
    if (reply.response.body.empty() && reply.response.savedBytes == 0)
      reply.result = Error(Error::Code::BadReply, "the reply is empty");
    else reply.result = Value();
    return reply;
  }
  if (!parsed) {
    reply.result = Error(Error::Code::BadReply, emptyText ? "the reply is empty" : "the reply is not JSON");
    return reply;
  }
  reply.result = json;
  return reply;
}

namespace {

// What a completion left of a large reply (a body it did not take, a
// parsed result it only read) is freed on the global pool: taking apart
// a large parsed reply holds a thread for a while, and the main thread has
// better things to do. Only plain data goes; what the request carries
// (progress callbacks) stays where it was made.
void letGoAside(ServerReply& reply) {
  // Moved into the task, not copied: a reference kept here would outlive
  // the task whenever the pool is quicker than this thread, and the last
  // release, the whole taking apart, would fall on the main thread again.
  platform::dispatchGlobal(
      [body = std::make_shared<std::string>(std::move(reply.response.body)),
       result = std::make_shared<platform::Result<Value>>(std::move(reply.result))]() mutable {
        body.reset();
        result.reset();
      });
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending

uint64_t ServerCall::send(ServerRequest request, Completion done, Options options) {
  platform::assertMainThread("ServerCall::send");
  const uint64_t id = ++nextId_;
  Call call;
  call.request = std::move(request);
  call.done = std::move(done);
  call.options = options;
  calls_.emplace(id, std::move(call));
  start(id);
  return id;
}

void ServerCall::start(uint64_t id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call& call = it->second;
  if (loggingIn_ && !call.replay && !call.joined && call.options.recover &&
      call.request.carriesSessionKey()) {
    // The key of the moment is the one the server has dropped.
    call.state = State::Held;
    updateLock();
    return;
  }
  call.state = State::Sending;
  const std::string key = session().sessionKey();
  HttpRequest http = call.request.render(key);
  call.request.sentKey = key;
  if (call.replay) http.tag = kReplayTag;
  if (call.options.expect != ServerReplyKind::Bytes)
    http.maxResponseBytes = std::min(http.maxResponseBytes, kMostJsonReplyBytes);
  auto weak = weakFactory_.weak();
  auto completion = [weak, id](const HttpRequest& sent, HttpResponse&& response) {
    if (ServerCall* self = weak.get()) self->onTransferEnd(id, sent, std::move(response));
  };
  platform::RequestQueue* queue = call.options.queue;
  const uint64_t transfer = queue ? queue->add(std::move(http), std::move(completion))
                                  : platform::HttpClient::shared().start(std::move(http),
                                                                         std::move(completion));
  it = calls_.find(id);
  if (it != calls_.end()) it->second.transfer = transfer;
}

void ServerCall::onTransferEnd(uint64_t id, const HttpRequest& sent, HttpResponse response) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  it->second.transfer = 0;
  // What follows the reading: a "005" joins the recovery, anything else
  // ends the call.
  auto conclude = [](ServerCall& self, uint64_t id, ServerReply reply) {
    auto it = self.calls_.find(id);
    // Cancelled while its body was parsed aside: it has ended already.
    if (it == self.calls_.end()) return;
    Call& call = it->second;
    if (!call.replay && !call.cancelled && call.options.recover && reply.errorNo == "005") {
      if (!serverKnowsRelogin()) {
        reply.recovery = RecoveryOutcome::ServerTooOld;
      } else if (call.request.carriesSessionKey()) {
        self.join(id);
        return;
      }
    }
    self.finish(id, std::move(reply));
  };
  const ServerReplyKind kind = it->second.options.expect;
  if (response.body.size() < kParseAsideBytes) {
    conclude(*this, id, readReply(sent, std::move(response), kind));
    return;
  }
  // A large body is parsed on the global pool: the main thread goes on
  // drawing and answering meanwhile, and the call still ends once, there.
  // The body moves there and back; it is never copied.
  auto weak = weakFactory_.weak();
  auto body = std::make_shared<HttpResponse>(std::move(response));
  platform::postTaskAndReply(
      nullptr, [sent, body, kind] { return readReply(sent, std::move(*body), kind); },
      [weak, id, conclude](ServerReply reply) {
        if (ServerCall* self = weak.get()) conclude(*self, id, std::move(reply));
      });
}

bool ServerCall::serverKnowsRelogin() { return session().knowsRelogin(); }

bool ServerCall::mayRecover(const std::string& errorNo) const {
  // Only an expired session is recovered.
  return errorNo == "005" && serverKnowsRelogin();
}

bool ServerCall::recover(ServerRequest request, const std::string& errorNo, Completion done,
                         Options options) {
  if (!mayRecover(errorNo) || deliveringReplay_) return false;
  const uint64_t id = ++nextId_;
  Call call;
  if (request.sentKey.empty()) request.sentKey = session().sessionKey();
  call.request = std::move(request);
  call.done = std::move(done);
  call.options = options;
  call.joined = true;
  call.oldKey = call.request.sentKey;
  const bool replayable = call.request.carriesSessionKey();
  calls_.emplace(id, std::move(call));
  if (!replayable) {
    // Nothing in the request names the session: sent again it would fail
    // the same way. The caller hears so once, after it has returned.
    auto weak = weakFactory_.weak();
    platform::dispatchMain([weak, id] {
      ServerCall* self = weak.get();
      if (!self) return;
      auto it = self->calls_.find(id);
      if (it == self->calls_.end()) return;
      const Error error(Error::Code::RefusedInput, "the request carries no session key");
      ServerReply reply;
      reply.request = it->second.request.render(it->second.oldKey);
      reply.response = failedResponse(error);
      reply.result = error;
      reply.recovery = RecoveryOutcome::NoKeyInRequest;
      self->finish(id, std::move(reply));
    });
    return true;
  }
  join(id);
  return true;
}

// ---------------------------------------------------------------------------
// The recovery

void ServerCall::join(uint64_t id) {
  Call& call = calls_.at(id);
  call.joined = true;
  call.oldKey = call.request.sentKey;
  const std::string current = session().sessionKey();
  if (!loggingIn_ && !current.empty() && call.oldKey != current) {
    // The key was renewed after this request went out.
    call.replay = true;
    start(id);
    updateLock();
    return;
  }
  call.state = State::WaitingForKey;
  if (!loggingIn_) startRelogin();
  updateLock();
}

void ServerCall::startRelogin() {
  loggingIn_ = true;
  // The old session's cookies must not ride along with the new login.
  platform::HttpClient::shared().clearCookies();
  HttpRequest login = session().reloginRequest();
  login.tag = kReloginTag;
  login.maxResponseBytes = std::min(login.maxResponseBytes, kMostJsonReplyBytes);
  auto weak = weakFactory_.weak();
  reloginTransfer_ = platform::HttpClient::shared().start(
      std::move(login), [weak](const HttpRequest&, const HttpResponse& response) {
        if (ServerCall* self = weak.get()) self->onReloginEnd(response);
      });
}

void ServerCall::onReloginEnd(const HttpResponse& response) {
  reloginTransfer_ = 0;
  const ReloginReply relogin = readRelogin(response);
  switch (relogin.outcome) {
    case RecoveryOutcome::Renewed:
      break;
    case RecoveryOutcome::WrongPassword:
    case RecoveryOutcome::AccountDisabled:
      // The account may no longer log in: the login decides what follows.
      session().notRenewed(/*accountRefused=*/true, relogin.message);
      failWaiting(relogin.outcome, relogin.error, failedResponse(relogin.error));
      return;
    case RecoveryOutcome::NoKeyInReply:
      // The stored reply and the session key stay as they were.
      session().notRenewed(/*accountRefused=*/false, relogin.message);
      failWaiting(relogin.outcome, relogin.error, failedResponse(relogin.error));
      return;
    case RecoveryOutcome::NetworkFailure:
    default:
      // The transfer failed: the waiting calls get its response as it came.
      failWaiting(relogin.outcome, relogin.error, response);
      return;
  }

  session().renewed(relogin.key, response.text());
  loggingIn_ = false;

  // The replays first, then the calls held while the re-login ran, each in
  // the order it was sent.
  const std::vector<uint64_t> waiting = waitingIds();
  const std::vector<uint64_t> held = idsIn(State::Held);
  for (uint64_t id : waiting) {
    auto it = calls_.find(id);
    if (it == calls_.end()) continue;
    it->second.replay = true;
    start(id);
  }
  for (uint64_t id : held) start(id);
  updateLock();
}

std::vector<uint64_t> ServerCall::idsIn(State state) const {
  // Ids first: starting or finishing a call changes the table.
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.state == state) ids.push_back(id);
  return ids;
}

void ServerCall::failWaiting(RecoveryOutcome outcome, const Error& error,
                             const HttpResponse& response) {
  loggingIn_ = false;
  const std::vector<uint64_t> waiting = waitingIds();
  const std::vector<uint64_t> held = idsIn(State::Held);
  for (uint64_t id : waiting) {
    auto it = calls_.find(id);
    if (it == calls_.end()) continue;
    ServerReply reply;
    reply.request = it->second.request.render(it->second.oldKey);
    reply.response = response;
    reply.result = error;
    reply.recovery = outcome;
    finish(id, std::move(reply));
  }
  // Held calls never went out: they end with the same reason, as sent.
  for (uint64_t id : held) {
    auto it = calls_.find(id);
    if (it == calls_.end()) continue;
    ServerReply reply;
    reply.request = it->second.request.render(session().sessionKey());
    reply.response = response;
    reply.result = error;
    finish(id, std::move(reply));
  }
  updateLock();
}

void ServerCall::finish(uint64_t id, ServerReply reply) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call call = std::move(it->second);
  calls_.erase(it);

  reply.tag = call.request.http.tag;
  if (call.joined) {
    reply.replayed = true;
    reply.request.tag = kReplayTag;
    reply.oldKey = call.oldKey;
    reply.newKey = call.replay ? call.request.sentKey : "";
    if (reply.recovery == RecoveryOutcome::None) {
      // The replay ended (the failures before it set their own outcome).
      if (call.replay && reply.response.completed()) {
        reply.recovery =
            reply.errorNo == "005" ? RecoveryOutcome::ExpiredAfterReplay : RecoveryOutcome::Renewed;
      } else {
        reply.recovery =
            call.cancelled ? RecoveryOutcome::Cancelled : RecoveryOutcome::ReplayFailed;
      }
    }
  }
  updateLock();

  auto weak = weakFactory_.weak();
  const bool answeredReplay = call.joined && replayAnswered(reply.recovery);
  const bool large = reply.response.body.size() >= kParseAsideBytes;
  if (call.done) {
    // A "005" that the caller meets while it handles a replay is not
    // recovered again.
    const bool outer = deliveringReplay_;
    deliveringReplay_ = call.joined;
    call.done(std::move(reply));
    // The completion took what it keeps (`reply` is as it left it).
    if (large) letGoAside(reply);
    if (!weak.get()) return;
    deliveringReplay_ = outer;
  }
  if (answeredReplay) session().replayAnswered();
}

void ServerCall::updateLock() { session().recoveringChanged(recovering()); }

bool ServerCall::recovering() const {
  if (loggingIn_) return true;
  for (const auto& [id, call] : calls_)
    if (call.joined || call.state == State::Held) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Cancelling

void ServerCall::cancel(uint64_t id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call& call = it->second;
  call.cancelled = true;
  if (call.state != State::Sending || call.transfer == 0) {
    const Error error(Error::Code::Cancelled, "the request was cancelled");
    ServerReply reply;
    // A held call was never sent: it comes back as it would have gone.
    reply.request = call.request.render(call.state == State::Held ? session().sessionKey()
                                                                  : call.request.sentKey);
    reply.response = failedResponse(error);
    reply.result = error;
    if (call.joined) reply.recovery = RecoveryOutcome::Cancelled;
    finish(id, std::move(reply));
    return;
  }
  if (call.options.queue) call.options.queue->cancel(call.transfer);
  else platform::HttpClient::shared().cancel(call.transfer);
}

void ServerCall::cancelTag(platform::RequestQueue* queue, int tag) {
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.options.queue == queue && call.request.http.tag == tag) ids.push_back(id);
  for (uint64_t id : ids) cancel(id);
}

void ServerCall::cancelQueue(platform::RequestQueue* queue) {
  std::vector<uint64_t> ids;
  for (const auto& [id, call] : calls_)
    if (call.options.queue == queue) ids.push_back(id);
  for (uint64_t id : ids) cancel(id);
}

void ServerCall::dropQueue(platform::RequestQueue* queue) {
  if (!gInstance) return;
  std::erase_if(gInstance->calls_, [queue](const auto& entry) { return entry.second.options.queue == queue; });
}

std::vector<HttpRequest> ServerCall::waiting(platform::RequestQueue* queue) const {
  std::vector<HttpRequest> out;
  for (const auto& [id, call] : calls_) {
    if (call.options.queue != queue || call.state != State::WaitingForKey) continue;
    out.push_back(call.request.render(call.oldKey));
  }
  return out;
}

}  // namespace nimbra
