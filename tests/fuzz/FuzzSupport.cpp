/*
 * Gives the fuzz entries a process they can run in again and again: a throwaway home folder, a
 * virtual clock, and a main loop bound to the calling thread. It also runs a loopback server whose
 * handler tries the scripted replies first and the demo server after them, and it cuts an input
 * into fields at \x01 bytes. The process has to be prepared before anything uses the home folder
 * or the loop. The server is built on first use and shared from then on, so its scripts carry over
 * from one input to the next until cleared.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "server/DemoServer.h"
#include "server/ServerHost.h"

namespace nimbra::fuzz {

// The work sits in a static's initializer, so it runs on the first call and later calls cost
// almost nothing. The thread making that first call becomes the main loop's thread.
void prepareProcess() {
  static const bool prepared = [] {
    // In memory when the machine has a tmpfs: the parsers' atomic writes
    // flush every file, which on a disk would take most of each run.
    std::string pattern = platform::fs::isDirectory("/dev/shm") ? "/dev/shm/nimbra-fuzz-XXXXXX"
                                                                : "/tmp/nimbra-fuzz-XXXXXX";
    // mkdtemp fills in the X's inside pattern and returns a pointer to that same buffer, so root
    // is good only within this lambda.
    const char* root = mkdtemp(pattern.data());
    if (!root) std::abort();
    // The sandbox goes with the process (the replay test runs in every build).
    static std::string sandbox = root;
    // Registered after the static string is built, so at exit it runs before that string is
    // destroyed. The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(sandbox, ec);
    });
    ::setenv("NIMBRA_HOME", root, 1);
    platform::fs::setHome(root);
    // Port 9 (discard) on the loopback: nothing answers, so a download that
    // a parser starts fails at once instead of reaching the network.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      ::setenv(name, "http://127.0.0.1:9", 1);
    // Except the loopback, where the entries' own server answers.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    platform::MainLoop::shared().bindToCurrentThread();
    platform::Clock::useVirtual(1772438400.0);
    return true;
  }();
  (void)prepared;
}

// Background work may post back to the main loop, hence the second drain. The wait between is
// given 5 seconds.
void settle() {
  platform::MainLoop::shared().drainMain();
  platform::waitGlobalIdle(5.0);
  platform::MainLoop::shared().drainMain();
}

bool runUntil(const std::function<bool()>& done, double timeout) {
  return platform::MainLoop::shared().runUntil(done, timeout);
}

struct ReplyServer::Impl {
  server::DemoServer demo;
  std::mutex mutex;
  struct Script {
    server::Reply reply;
    bool once = false;
  };
  std::map<std::string, Script> scripted;  // by "method:<m>" or "page:<p>"
  std::unique_ptr<server::ServerHost> host;
  std::string loginReply;

  server::Reply handle(const server::Request& request) {
    {
      std::lock_guard lock(mutex);
      // A method script wins only on client.do; other pages go by page name, even when their
      // method parameter matches a script.
      auto it = scripted.find("method:" + request.paramOr("method"));
      if (request.page() != "client.do" || it == scripted.end()) it = scripted.find("page:" + request.page());
      if (it != scripted.end()) {
        // Copied before the erase, which would destroy the script it points to.
        server::Reply reply = it->second.reply;
        if (it->second.once) scripted.erase(it);
        return reply;
      }
    }
    // Reached with the mutex released, so the demo's work does not hold up other requests or new
    // scripts.
    return demo.handle(request);
  }
};

ReplyServer& ReplyServer::shared() {
  static ReplyServer* server = new ReplyServer();  // lives as long as the process
  return *server;
}

ReplyServer::ReplyServer() : impl_(std::make_shared<Impl>()) {
  // The host is owned by Impl and keeps this handler; a shared pointer here would make a cycle
  // that never frees either.
  std::weak_ptr<Impl> weak = impl_;
  server::HostOptions options;
  options.threads = 8;
  impl_->host = std::make_unique<server::ServerHost>(
      [weak](const server::Request& request) {
        auto impl = weak.lock();
        return impl ? impl->handle(request) : server::Reply::withStatus(503);
      },
      options);
  if (!impl_->host->start()) {
    std::fprintf(stderr, "fuzz: the loopback server did not start: %s\n", impl_->host->error().c_str());
    std::abort();
  }
}

void ReplyServer::answerMethod(const std::string& method, std::string body, std::string contentType, bool once) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted.insert_or_assign("method:" + method,
                                   Impl::Script{server::Reply::text(std::move(body), std::move(contentType)), once});
}

void ReplyServer::answerPage(const std::string& page, std::string body, std::string contentType) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted.insert_or_assign("page:" + page,
                                   Impl::Script{server::Reply::text(std::move(body), std::move(contentType)), false});
}

void ReplyServer::clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted.clear();
}

std::string ReplyServer::baseUrl() const { return impl_->host->baseUrl() + "/"; }

void ReplyServer::logIn() {
  Session& mobile = Session::current();
  mobile.settings().setServerProtocol("http");
  mobile.settings().setServerIP("127.0.0.1");
  mobile.settings().setServerPort(std::to_string(impl_->host->port()));
  mobile.settings().setServerContext("");
  mobile.login().setLoginID("demo");
  mobile.login().setLoginPassword("demo");
  // An empty loginReply means no login has been fetched yet; clear() leaves it alone, so scripts
  // can change without another login.
  if (impl_->loginReply.empty()) {
    // The demo's login reply, asked for over the loopback once; each input
    // reads it again into the session.
    bool done = false;
    platform::HttpClient::shared().start(
        mobile.requestWithURL(mobile.textOf(mobile.getLoginRequestURL())),
        [&](const platform::HttpRequest&, const platform::HttpResponse& response) {
          impl_->loginReply = response.text();
          done = true;
        });
    // Aborting on a timeout also means the callback cannot run later against a done that has gone
    // out of scope.
    if (!runUntil([&] { return done; }, 10.0) || impl_->loginReply.find("sessionkey") == std::string::npos) {
      std::fprintf(stderr, "fuzz: the demo login failed: %s\n", impl_->loginReply.c_str());
      std::abort();
    }
  }
  mobile.analysisWithLoginJsonString(impl_->loginReply);
}

Fields::Fields(const uint8_t* data, size_t size)
    : all_(reinterpret_cast<const char*>(data), size) {}

// For "a\x01b" the calls give "a", then "b", then empty strings. The last field leaves pos_ one
// past the size, 4 for these 3 bytes, which is why the test is >=. An empty field and the end of
// input look the same to the caller.
std::string Fields::next() {
  if (pos_ >= all_.size()) return {};
  size_t end = all_.find('\x01', pos_);
  if (end == std::string_view::npos) end = all_.size();
  std::string field(all_.substr(pos_, end - pos_));
  pos_ = end + 1;
  return field;
}

// Separators in the remainder are kept, so a body containing \x01 arrives whole.
std::string Fields::rest() {
  if (pos_ >= all_.size()) return {};
  std::string field(all_.substr(pos_));
  pos_ = all_.size();
  return field;
}

}  // namespace nimbra::fuzz
