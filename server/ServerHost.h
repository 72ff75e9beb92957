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
  int threads = 16;  // requests answered at once
  bool keepAlive = true;
};

class ServerHost {
 public:
  ServerHost(Handler handler, HostOptions options = {});
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  // Binds and starts answering on a background thread. False when the
  // address cannot be bound (or the certificate cannot be loaded).
  bool start();
  // Binds and answers on the calling thread until stop().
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
