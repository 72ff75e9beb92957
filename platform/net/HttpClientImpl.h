#pragma once
// Inside the HTTP client: one transfer, the client's shared state, and the
// pieces each concern lends the others. Not for use outside platform/net.
//
//   HttpClient.cpp    the worker thread, its multi loop, starting, ending,
//                     cancelling and delivering transfers
//   HttpTransfer.cpp  one easy handle: options, body, headers, callbacks,
//                     progress, what a curl code means
//   TlsPolicy.cpp     certificate verification and pinning on first use
//   RequestQueue.cpp  queues that limit how many requests run at once
//   Cookies.cpp       the process's cookie jar
//   CurlLibrary.cpp   libcurl, opened on first use
#include <curl/curl.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"

namespace platform::net_detail {

using Steady = std::chrono::steady_clock;

struct Transfer : std::enable_shared_from_this<Transfer> {
  uint64_t id = 0;
  uint64_t generation = 0;
  HttpRequest request;
  HttpResponse response;
  HttpCompletion done;                                // async: runs on main
  std::function<void(const HttpResponse&)> syncDone;  // fetchSync: runs on the worker
  std::atomic<bool> delivered{false};

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string sendBody;
  Steady::time_point startedAt;
  Steady::time_point lastActivity;
  // The current reply's header block has ended (its blank line came); a
  // transfer that finishes without it was cut inside its headers.
  bool headersEnded = false;
  bool sawStatusLine = false;
  curl_off_t lastDown = -1, lastUp = -1;
  HttpHeaders receivedHeaders;
  std::optional<CachedResponse> cached;
  bool tooLarge = false;
  // The status of the reply whose headers came last.
  int replyStatus = 0;
  // The body on its way to request.saveBodyTo (BodyFile.cpp); dropping it
  // removes what was written.
  std::unique_ptr<fs::AtomicFile> bodyFile;
  std::optional<Error> bodyFileError;
  Steady::time_point lastProgressReport;
  curl_off_t reportedDown = -1, reportedUp = -1;
  char curlError[CURL_ERROR_SIZE] = {};  // curl's own detail of a failure

  // What the certificate check found (TlsPolicy.cpp), worker thread only.
  std::string tlsHost;
  int tlsPort = 0;
  bool certChanged = false;
  bool certUntrusted = false;
  bool certPinStorage = false;  // refused because the pin file failed
  std::string certMessage;
};

// ---- HttpTransfer.cpp

// Why the method or a header of `rq` cannot be sent, if so.
std::optional<std::string> unsafeRequestLine(const HttpRequest& rq);
// A finished response that carries only an error.
HttpResponse failedResponse(const std::string& url, int error, std::string message);
HttpResponse cancelledResponse(const std::string& url);
HttpResponse responseFromCache(const CachedResponse& cached);
// A new easy handle for `t` with every option, body and header line set,
// sharing `share` (cookies, DNS). `mayRevalidate` adds the cached copy's
// validators.
CURL* makeEasyHandle(Transfer& t, CURLSH* share, bool mayRevalidate);
// The numeric code (http_error) and message of a finished transfer.
int errorCodeOf(CURLcode rc, const Transfer& t);
std::string errorMessageOf(CURLcode rc, const Transfer& t);
// Posts the progress callbacks of an async transfer to the main thread;
// `final` reports the totals once at the end.
void reportProgress(Transfer& t, bool final);
// The lower-case host of `url` without IPv6 brackets, "" when none.
std::string hostOf(const char* url);
// The port of an absolute URL (the scheme's own when it names none); 0 when
// the URL does not parse.
int portOf(const char* url);

// ---- BodyFile.cpp

// Takes `n` bytes of body: into the file of a download with a 2xx status,
// else into the response's body; false stops the transfer (too large, or
// the file cannot be written).
bool receiveBody(Transfer& t, const char* data, size_t n);
// Bytes of body received so far, in memory or in the file.
long long bodyBytes(const Transfer& t);
// How large the body may grow where it goes.
size_t bodyLimit(const Transfer& t);
// Puts the download's file in place once the transfer completed whole, and
// names it in the response; a file that cannot be put there fails it.
void landBodyFile(Transfer& t);

// ---- TlsPolicy.cpp

// Lets the transfer's own check decide on the server certificate
// (CertificatePolicy): sets the TLS options of `easy`.
void applyCertificatePolicy(CURL* easy, Transfer& t);

}  // namespace platform::net_detail

namespace platform {

using net_detail::curl;

struct HttpClient::Impl {
  using Transfer = net_detail::Transfer;

  // Made with libcurl by the worker when the first request starts it, or
  // by the first cookie set (openCurl), not when the client is made: a
  // start that sends nothing never opens it. Set under `mutex`.
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::once_flag curlOpened;
  // libcurl could not be opened: requests end at once with the reason.
  // Under `mutex`.
  bool curlMissing = false;
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];

  std::mutex mutex;
  std::condition_variable cv;
  std::thread worker;
  bool workerStarted = false;
  // The process is ending (stopForExit): the worker calls libcurl no more
  // and ends at its next turn, or as soon as libcurl is open. Under `mutex`.
  bool exiting = false;
  bool workerEnded = false;
  pid_t workerProcess = 0;  // the process that started the worker
  std::vector<std::shared_ptr<Transfer>> toAdd;
  std::vector<uint64_t> toRemove;
  uint64_t abortRequested = 0;
  uint64_t abortDone = 0;
  // Async transfers whose completion has not run yet (main thread view).
  std::map<uint64_t, std::shared_ptr<Transfer>> active;

  std::atomic<uint64_t> nextId{1};
  // Bumped by the test reset: transfers of earlier generations are dropped
  // without their completions.
  std::atomic<uint64_t> generation{1};

  // Worker thread only.
  std::map<uint64_t, std::shared_ptr<Transfer>> running;
  // Async transfers that ended in this turn of the worker's loop, handed to
  // the main thread together at its end (flushOutbox).
  std::vector<std::shared_ptr<Transfer>> outbox;

  Impl();

  // Any thread.
  void submit(std::shared_ptr<Transfer> t);
  // Hands several transfers over with one wake-up of the worker.
  void submitAll(std::vector<std::shared_ptr<Transfer>> transfers);
  void requestRemove(uint64_t id);
  // Registers an async transfer as active (its completion still to run).
  void addActive(const std::shared_ptr<Transfer>& t);
  // Takes an async transfer out of the active set; null when it is not in.
  std::shared_ptr<Transfer> takeActive(uint64_t id);
  // Ends every transfer of earlier generations without completions and
  // waits until the worker has let go of them.
  void abortOldGenerations();

  // At exit, before the statics and the libraries go: stops the worker and
  // waits for its thread to end (bounded).
  void stopForExit();

  // Opens libcurl and makes the multi and share handles, once; false (and
  // the reason in net_detail::curlLibrary()) when the library cannot be had.
  bool openCurl();
  // A handle on the shared cookie jar (Cookies.cpp); the caller cleans it
  // up. Null without libcurl, or when `open` is false and nothing opened it
  // yet (the jar is then empty).
  CURL* cookieHandle(bool open);

 private:
  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* userp);
  static void unlockShare(CURL*, curl_lock_data data, void* userp);
  void ensureWorker();
  // Ends `t` with the reason libcurl cannot be had, as a transfer ends.
  void failWithoutCurl(const std::shared_ptr<Transfer>& t);

  // Main thread.
  void completeOnMain(const std::shared_ptr<Transfer>& t);

  // Worker thread.
  void run();
  // True when the process is ending; the worker then goes no further.
  bool stopping();
  void endWorker();
  void deliver(const std::shared_ptr<Transfer>& t);
  void flushOutbox();
  void begin(const std::shared_ptr<Transfer>& t);
  void release(const std::shared_ptr<Transfer>& t);
  void finish(const std::shared_ptr<Transfer>& t, CURLcode rc, int forcedError = 0,
              std::string forcedMessage = "");
  void applyCache(const std::shared_ptr<Transfer>& t);
};

}  // namespace platform
