#pragma once
// The one road to the OA server.
//
// ServerCall sends a ServerRequest, reads the reply once (HTTP status, JSON,
// the server's error envelope {"errorno", "error"}) and ends each request
// exactly once, with the parsed reply or the reason it failed. It also runs
// the one session recovery of the client: a reply "005" (the server dropped
// the session) on a server of version 4.59 or later is answered by one
// silent re-login, however many requests met it, after which every waiting
// request is sent again whole (method, headers, body) with the new key, or
// ends with the reason the re-login failed.
//
// A reply is read as the server's JSON, or, for pictures and files, as the
// bytes it is (ServerReplyKind::Bytes): the same request, queue, time-out
// and single ending, without parsing a body that is no text. A file is
// downloaded to disk as it arrives when its request names the place
// (HttpRequest::saveBodyTo, bounded by its maxResponseBytes): the reply
// then names the file (ServerReply::file) instead of holding its bytes, and
// a small file that turns out to be the server's error envelope is removed
// and heard as the envelope.
//
// The product's request names (Session::addOperation, the loaders, the
// picture and welcome-image downloads) are adapters over this class that
// hand their callers the ServerReply whole, recovery included: a screen
// reads reply.result, reply.errorNo and reply.recovery and keeps its own
// context in its completion. Only the request helper NetAccess, whose
// retry list the product names, still hears a recovery through
// Session::errorFixedWithErrorNO and its user-info texts.
//
// The session (key, re-login) is read through SessionSource.
//
// Main thread only: sends, completions, cancels.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace nimbra {

// What the body of a reply is read as.
enum class ServerReplyKind {
  // The server's JSON: parsed once, the error envelope recognised.
  Json,
  // Bytes as they came (a picture, a file): the transfer and the HTTP
  // status decide, and an empty body is a failure. A server that answers
  // with its JSON error envelope instead is still heard as such.
  Bytes,
  // A page of text (HTML, or whatever the server renders): any body the
  // transfer brought is the page, an error status or an empty body too,
  // unless it is the server's JSON error envelope. Read it with text().
  Page,
};

// Why a call failed, as a screen tells its user (see core/FailureWords.h).
enum class ServerFailure {
  None,                // the call succeeded
  Cancelled,           // the caller (or a logout) cancelled it: nothing to say
  Unreachable,         // connection refused, host not found, connection lost
  TimedOut,            // the server did not answer in time
  CertificateChanged,  // the server's certificate is not the one first seen
  CertificateRefused,  // a certificate that does not verify, refused
  ServerText,          // the server's error envelope, with its "error" text
  ServerStatus,        // an error status or an envelope without words
  BadReply,            // a reply the client cannot read
  WrongPassword,       // the silent re-login was refused ("131")
  AccountDisabled,     // the silent re-login was refused ("132")
  SessionLost,         // the session expired and could not be renewed
  Other,               // refused input, storage: the client's own failure
};


// How the session recovery went for one call.
enum class RecoveryOutcome {
  None,                // the call took no part in a recovery
  Renewed,             // a re-login brought a new key and the replay was answered
  ExpiredAfterReplay,  // the replay met "005" again; no second re-login is made
  ReplayFailed,        // the replay was sent but got no answer
  WrongPassword,       // the re-login was refused with "131"
  AccountDisabled,     // the re-login was refused with "132"
  NoKeyInReply,        // the re-login reply held no session key
  NetworkFailure,      // the re-login got no answer
  ServerTooOld,        // "005" from a server before 4.59, which knows no re-login
  NoKeyInRequest,      // the request names no session: a new key cannot help it
  Cancelled,           // cancelled while it waited for the new key or its replay
};

// The outcome's name, for logs and test messages.
const char* describe(RecoveryOutcome outcome);
// The replay was sent and the server answered it (whatever it said).
bool replayAnswered(RecoveryOutcome outcome);

// How one request ended.
struct ServerReply {
  // The request as last sent. A request that took part in a recovery comes
  // back as the replay, with tag 120 and its own user info unchanged: the
  // texts the product's reply handlers read about the recovery are added by
  // the adapters (Session::reconnectRequest) from the fields below.
  platform::HttpRequest request;
  platform::HttpResponse response;
  // The reply parsed as JSON, or why there is none: the transfer failed
  // (network, time-out, certificate changed, cancelled), the server
  // answered with an error status or an error envelope, or the body is not
  // JSON. A reply read as bytes holds null here on success; its bytes are
  // bytes() below.
  platform::Result<platform::Value> result = platform::Value();
  // "errorno" of an error envelope; "" otherwise.
  std::string errorNo;
  // The envelope's "error" text (the server's words); "" otherwise.
  std::string serverMessage;
  // The JSON the server sent with a failure, as it sent it: its error
  // envelope (an object; the login reads its challenges there), or the
  // JSON body of an error status. Null for every other reply.
  platform::Value envelope;
  // The request met an expired session and took part in a recovery: it was
  // sent again after a re-login, or was to be.
  bool replayed = false;
  // How that recovery went for it; None for every other reply, except
  // ServerTooOld for a "005" that was not recovered for the server's age.
  RecoveryOutcome recovery = RecoveryOutcome::None;
  // The session key the request met "005" with, and the key its replay was
  // sent with ("" when it was not replayed).
  std::string oldKey;
  std::string newKey;
  // The tag the caller gave the request (a replay is sent with tag 120).
  int tag = 0;

  bool ok() const { return result.ok(); }
  // The body as received (what a Bytes reply is about).
  const std::string& bytes() const { return response.body; }
  // The file a download was put in (HttpRequest::saveBodyTo); "" when the
  // body is in bytes().
  const std::string& file() const { return response.savedFile; }
  // The JSON the server sent: the result on success, else `envelope`
  // (null when the body was no JSON, or nothing came).
  const platform::Value& json() const;
  // The body decoded as text by its charset (what a Page reply is about).
  std::string text() const { return response.text(); }
  // Why the call failed, for a screen to switch on; None on success.
  ServerFailure failure() const;
  // The call was cancelled: a screen says nothing.
  bool cancelled() const { return failure() == ServerFailure::Cancelled; }
  // The reason text of a failure ("" on success).
  std::string reason() const { return result.ok() ? "" : result.error().describe(); }
};

// Where a call runs and whether it takes part in the session recovery.
struct ServerCallOptions {
  // The queue the request runs on; null starts it directly.
  platform::RequestQueue* queue = nullptr;
  // Recover a "005" reply by the silent re-login and replay.
  bool recover = true;
  // How the reply is read.
  ServerReplyKind expect = ServerReplyKind::Json;
};

class ServerCall {
 public:
  // Runs once with the reply, which it owns: a large body or parsed result
  // moves on to whoever keeps it and is never copied (a completion that
  // takes `const ServerReply&` only reads it). What the completion leaves
  // of a large reply is let go off the main thread.
  using Completion = std::function<void(ServerReply&&)>;

  static constexpr int kReloginTag = 110;
  static constexpr int kReplayTag = 120;

  using Options = ServerCallOptions;

  // The instance of the process (a fresh one per test case).
  static ServerCall& shared();
  ~ServerCall();
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

  // Sends `request` with the current session key. `done` runs once, on the
  // main thread. Returns the call's id (never 0). While a re-login runs, a
  // request that takes part in the recovery and carries the session key
  // is held and goes out once, with the new key, when the re-login has
  // brought one (or ends with the re-login's reason when it has not): the
  // dead key would only earn another "005".
  uint64_t send(ServerRequest request, Completion done, Options options = {});
  uint64_t send(ServerRequest request, Completion done, platform::RequestQueue* queue,
                bool recover) {
    return send(std::move(request), std::move(done), Options{queue, recover});
  }

  // Sends `request` for the bytes of its reply (options.expect is Bytes).
  uint64_t fetchBytes(ServerRequest request, Completion done, Options options = {}) {
    options.expect = ServerReplyKind::Bytes;
    return send(std::move(request), std::move(done), options);
  }

  // A caller that sent `request` itself and met the error number `errorNo`
  // hands it over: for "005" on a server of version 4.59 or later it joins
  // the recovery and `done` runs once with the replay (or the reason there
  // is none). Returns false, and never calls `done`, for any other number,
  // an older server, or when called from inside the completion of a replay
  // (a replay that meets "005" again does not start another re-login).
  bool recover(ServerRequest request, const std::string& errorNo, Completion done,
               Options options = {});

  // Ends a call: its completion runs with the reason "cancelled" (at once
  // when it waits for a re-login, else when the transfer stops).
  void cancel(uint64_t id);
  // Cancels the calls sent on `queue` (null: the direct ones) with `tag`,
  // or all of them.
  void cancelTag(platform::RequestQueue* queue, int tag);
  void cancelQueue(platform::RequestQueue* queue);
  // Forgets the calls of a queue that is going away, without calling them
  // (nothing when no instance exists).
  static void dropQueue(platform::RequestQueue* queue);

  // A re-login is under way or replays are out.
  bool recovering() const;
  // Requests of `queue` that met "005" and wait for the re-login to be
  // replayed, in order (as last sent). Requests held unsent are not listed.
  std::vector<platform::HttpRequest> waiting(platform::RequestQueue* queue) const;
  // Calls not yet ended.
  size_t pending() const { return calls_.size(); }

  // The reason a finished transfer failed, or nullopt when it completed.
  static std::optional<platform::Error> transferError(const platform::HttpResponse& response);
  // Reads a completed reply: status, JSON (or bytes) and error envelope.
  // The body is read where it lies: a UTF-8 reply is parsed without a
  // copy of its text.
  static ServerReply readReply(platform::HttpRequest request, platform::HttpResponse response,
                               ServerReplyKind kind = ServerReplyKind::Json);

 private:
  ServerCall();

  // Sending: out (or on its queue). WaitingForKey: met "005", waits for
  // the re-login to be replayed. Held: sent while a re-login ran, with a
  // key that is known dead; it goes out first when the new key is there.
  enum class State { Sending, WaitingForKey, Held };
  struct Call {
    ServerRequest request;
    Completion done;
    Options options;
    State state = State::Sending;
    uint64_t transfer = 0;   // id on the queue or the client
    bool replay = false;     // this send is the replay
    bool joined = false;     // took part in a recovery
    std::string oldKey;      // the key it met "005" with
    bool cancelled = false;
  };

  void start(uint64_t id);
  void onTransferEnd(uint64_t id, const platform::HttpRequest& sent, platform::HttpResponse response);
  static bool serverKnowsRelogin();
  bool mayRecover(const std::string& errorNo) const;
  void join(uint64_t id);
  void startRelogin();
  void onReloginEnd(const platform::HttpResponse& response);
  // Calls in `state`, in the order they were sent.
  std::vector<uint64_t> idsIn(State state) const;
  std::vector<uint64_t> waitingIds() const { return idsIn(State::WaitingForKey); }
  void failWaiting(RecoveryOutcome outcome, const platform::Error& error,
                   const platform::HttpResponse& response);
  void finish(uint64_t id, ServerReply reply);
  void updateLock();

  std::map<uint64_t, Call> calls_;
  uint64_t nextId_ = 0;
  bool loggingIn_ = false;
  uint64_t reloginTransfer_ = 0;
  bool deliveringReplay_ = false;
  platform::WeakPtrFactory<ServerCall> weakFactory_{this};
};

}  // namespace nimbra
