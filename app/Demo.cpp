// --demo: the demo server in the client's own process.
#include <cstdio>

#include "app/Start.h"
#include "core/MobileData.h"
#include "server/DemoServer.h"
#include "server/ServerHost.h"

namespace nimbra::app {

// Runs a demo server inside the client's process and points the client's saved server entry at it.
// Requests reaching the host are passed to the demo's handler, whose "users" data also supplies
// the accounts listed in the greeting. The port is known only after a successful start, so the
// settings and the greeting are filled in afterwards.
class DemoRun {
 public:
  DemoRun() : host_([this](const server::Request& r) { return demo_.handle(r); }, options()) {}
  bool start() { return host_.start(); }
  int port() const { return host_.port(); }
  std::string error() const { return host_.error(); }
  const platform::Value& users() { return demo_.data("users"); }

 private:
  static server::HostOptions options() {
    server::HostOptions o;
    o.host = "127.0.0.1";
    o.port = 0;  // any free port
    return o;
  }
  // Declared before host_, so it is built first and destroyed last: the host's handler calls into
  // it.
  server::DemoServer demo_;
  server::ServerHost host_;
};

namespace {
constexpr const char* kDemoName = "Nimbra demo";
}

// Defined here because deleting needs the complete DemoRun.
void DemoRunEnd::operator()(DemoRun* run) const { delete run; }

DemoHandle startDemoServer() {
  DemoHandle run(new DemoRun());
  if (!run->start()) {
    std::fprintf(stderr, "nimbra: the demo server did not start: %s\n", run->error().c_str());
    return nullptr;
  }
  // The port is new at every start: a server the demo saved before is
  // pointed at it again; a server the person set up is left alone.
  MobileData& data = MobileData::sharedInstance();
  data.loadClientData();
  auto& settings = data.settings();
  const bool none = settings.serverIP().empty();
  const bool earlierDemo = settings.serverName() == kDemoName && settings.serverIP() == "127.0.0.1";
  if (none || earlierDemo) {
    settings.setServerID("1");
    settings.setServerName(kDemoName);
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(run->port()));
    settings.setServerContext("");
    if (!data.saveClientData())
      std::fprintf(stderr, "nimbra: the demo server's address could not be saved; enter it on the login screen\n");
  }
  return run;
}

std::string demoGreeting(DemoRun& demo) {
  std::string text = "Demo server: http://127.0.0.1:" + std::to_string(demo.port()) + "/\n";
  text += "Accounts (password \"demo\"):";
  const platform::Value& users = demo.users();
  // Data of another shape leaves the account list empty.
  if (users.is_object() && users.contains("users") && users["users"].is_array()) {
    for (const auto& u : users["users"]) {
      std::string id = u.value("loginid", "");
      if (id.empty()) continue;
      text += " " + id;
      std::string challenge = u.value("challenge", "");
      // A captcha account shows the one captcha shared by all; other challenges show the account's
      // own answer, so "ann" with answer "42" gives " ann (42)".
      if (challenge == "captcha" && users.contains("captcha")) text += " (captcha " + users["captcha"].get<std::string>() + ")";
      else if (!challenge.empty() && u.contains("answer")) text += " (" + u.value("answer", "") + ")";
    }
  }
  return text + "\n";
}

}  // namespace nimbra::app
