#pragma once
// Runs a Handler as an HTTP (or HTTPS) server on a background thread.
#include <memory>
#include <string>

#include "server/ServerTypes.h"

namespace nimbra::server {

struct HostOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // HTTPS when both are set (PEM files).
  std::string certFile;
  std::string keyFile;
  // Connections served at once. A kept-alive connection holds its worker
  // while it waits for the next request, so this must exceed the client's
  // own limit of connections (100); workers are made as connections come.
  int threads = 512;
  bool keepAlive = true;
  // A kept-alive connection that sends nothing for this long is closed.
  double idleTimeout = 60.0;
};

class ServerHost {
 public:
  ServerHost(Handler handler, HostOptions options = {});
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  // Binds the address (once); false when it is taken or the certificate
  // cannot be loaded, with the reason in error(). Another server already
  // listening on the port makes it fail: the port is never shared.
  bool bind();
  const std::string& error() const;
  // Binds if not yet bound and starts answering on a background thread.
  bool start();
  // Binds if not yet bound and answers on the calling thread until stop().
  bool run();
  void stop();
  bool isRunning() const;
  int port() const;
  bool isTls() const;
  // "http://127.0.0.1:PORT" (or https).
  std::string baseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra::server
