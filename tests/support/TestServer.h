#pragma once
// The demo OA server in-process on a free loopback port, for tests.
//
// Every request is logged (method, path, query items, headers, form fields
// and multipart parts, all in the order sent). Scripted handlers take
// precedence over the demo data: per page ("/client.do" or "client.do",
// matched by last path segment) and optionally per `method` parameter.
// Replies can be delayed or made to fail (see server::Reply). TLS on demand
// with a self-signed certificate made for the test.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/DemoServer.h"
#include "server/ServerTypes.h"

namespace nimbra::test {

using server::Reply;
using RecordedRequest = server::Request;

struct TestServerOptions {
  bool tls = false;
  // Common name / subject alternative name of the generated certificate.
  std::string certificateHost = "127.0.0.1";
  // Connections answered at once; a kept-alive one holds its worker while
  // idle, so this stays above the client's 100 connections.
  int threads = 512;
  int port = 0;      // 0: any free port
  std::string dataDir = server::defaultDataDir();
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT/" (https with TLS), ending in "/".
  std::string baseUrl() const;
  // baseUrl() + path (without its leading "/").
  std::string url(const std::string& path) const;

  // Scripted replies. `page` is the last path segment ("client.do"); with
  // `method` only requests whose `method` parameter matches are taken.
  // Later scripts for the same key replace earlier ones.
  void on(const std::string& page, server::Handler handler);
  void on(const std::string& page, const std::string& method, server::Handler handler);
  void onMethod(const std::string& method, server::Handler handler) {
    on("client.do", method, std::move(handler));
  }
  void clearScripts();

  // Every reply, scripted or not, waits this long first (real seconds).
  void setDelay(double seconds);
  // Replies to requests of this `method` parameter wait, once logged, until
  // releaseHeld() (or the server stops): a reply that must still be on its
  // way at a later step stays so however slow the machine is, where a delay
  // runs out while a loaded machine gets to that step.
  void holdMethod(const std::string& method);
  // The same for the requests `which` picks (a page whose requests name no
  // "method", such as the micro-blog's operations by their "operation").
  void holdWhere(std::function<bool(const RecordedRequest&)> which);
  void releaseHeld();

  // The log.
  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  // Requests to `page` (and `method` parameter, when given).
  std::vector<RecordedRequest> requestsTo(const std::string& page,
                                          const std::string& method = "") const;
  std::optional<RecordedRequest> lastRequest() const;
  void clearLog();
  // Requests being answered right now (for concurrency tests).
  int inFlight() const;
  int maxInFlight() const;

  // Waits (real time) until `count` requests have been logged.
  bool waitForRequests(size_t count, double timeout = 60.0) const;

  server::DemoServer& demo();

  // TLS: the PEM certificate the server presents (empty without TLS) and
  // its SHA-256 fingerprint as lower-case hex.
  std::string certificatePem() const;
  std::string certificateFingerprint() const;

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a fresh self-signed certificate and key (PEM) for `host` to the two
// paths. Returns the certificate's SHA-256 fingerprint as lower-case hex,
// or "" on failure.
std::string makeSelfSignedCertificate(const std::string& host, const std::string& certPath,
                                      const std::string& keyPath);

}  // namespace nimbra::test
