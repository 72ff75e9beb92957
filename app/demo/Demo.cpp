#include "app/demo/Demo.h"

#include <cstdio>
#include <cstdlib>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/CalendarStore.h"
#include "server/DemoSchedule.h"
#include "server/DemoServer.h"
#include "server/ServerHost.h"

namespace nimbra::app {

class DemoRun {
 public:
  explicit DemoRun(int port) : host_([this](const server::Request& r) { return demo_.handle(r); }, options(port)) {
    enableChat();
  }
  bool start() { return host_.start(); }
  bool isRunning() const { return host_.isRunning(); }
  int port() const { return host_.port(); }
  std::string error() const { return host_.error(); }
  const platform::Value& users() { return demo_.data("users"); }
  const server::DemoServer& server() const { return demo_; }

 private:
  // NIMBRA_DEMO_CHAT_HOST names the chat server a run started beside the
  // demo (scripts/run's Prosody): the configuration then enables chat on
  // that host ("host|true"), as a server with chat does.
  void enableChat() {
    const char* host = std::getenv("NIMBRA_DEMO_CHAT_HOST");
    if (!host || !*host) return;
    demo_.addMethod("getconfig", [chatHost = std::string(host)](server::DemoServer& s, const server::Request&) {
      platform::Value config = s.data("config");
      if (!config.is_object() || !config.contains("config")) return server::Reply::error("no configuration", "001");
      config["config"]["orlithServer"] = chatHost + "|true";
      return server::Reply::json(config);
    });
  }
  static server::HostOptions options(int port) {
    server::HostOptions o;
    o.host = "127.0.0.1";
    o.port = port;  // 0: any free port
    return o;
  }
  server::DemoServer demo_;
  server::ServerHost host_;
};

namespace {
constexpr const char* kDemoName = "Nimbra demo";
// The port the demo last ran at, kept apart from the server entry: a login
// saves the entry again under a name of its own ("custom"), and the demo
// must still know its address on the next run.
constexpr const char* kDemoPortKey = "NimbraDemoPort";
}

void DemoRunEnd::operator()(DemoRun* run) const { delete run; }

namespace {

int rememberedDemoPort() {
  const long long port = platform::UserDefaults::standardUserDefaults().integerForKey(kDemoPortKey);
  return port > 0 && port < 65536 ? static_cast<int>(port) : 0;
}

// The saved entry is the demo's when it is saved under the demo's name, or
// when it names the loopback address at the port the demo last ran at,
// whatever a login has renamed it to since.
bool isEarlierDemo(ClientSettings& settings) {
  if (settings.serverIP() != "127.0.0.1") return false;
  if (settings.serverName() == kDemoName) return true;
  const int remembered = rememberedDemoPort();
  return remembered != 0 && std::atoi(settings.serverPort().c_str()) == remembered &&
         settings.serverContext().empty();
}

// The port an earlier demo was saved at; 0 when there is none.
int earlierDemoPort(ClientSettings& settings) {
  if (!isEarlierDemo(settings)) return 0;
  const int port = std::atoi(settings.serverPort().c_str());
  return port > 0 && port < 65536 ? port : 0;
}

}  // namespace

DemoHandle startDemoServer() {
  Session& data = Session::current();
  data.loadClientData();
  auto& settings = data.settings();
  const bool none = settings.serverIP().empty();
  const bool earlierDemo = isEarlierDemo(settings);
  const int earlier = earlierDemoPort(settings);
  // The demo comes back at the port it had, so the address the login
  // screen shows and every account saved with it still reach it; only a
  // port taken since then gives a new one, which is saved in its place.
  DemoHandle run(new DemoRun(earlier));
  if (!run->start() && earlier != 0) {
    std::fprintf(stderr, "nimbra: port %d of the earlier demo is taken (%s); the demo takes another\n", earlier,
                 run->error().c_str());
    run.reset(new DemoRun(0));
    (void)run->start();
  }
  if (!run->isRunning()) {
    std::fprintf(stderr, "nimbra: the demo server did not start: %s\n", run->error().c_str());
    return nullptr;
  }
  // "Check for updates" asks the demo too, unless told where to ask: the
  // maker's host is not there for a demo run.
  const std::string here = "127.0.0.1:" + std::to_string(run->port());
  setenv(Session::kEnvCheckVersionHost, here.c_str(), 0);
  // A server the person set up is left alone.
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
  if (!platform::UserDefaults::standardUserDefaults().setInteger(run->port(), kDemoPortKey))
    std::fprintf(stderr, "nimbra: the demo server's port could not be remembered\n");
  // A device that has no calendar yet gets the demo's, with its repeating
  // event; one the person already has is left alone.
  const std::string calendar = platform::CalendarStore::pathOf(platform::CalendarStore::kDefaultCalendar);
  if (!platform::fs::exists(calendar))
    if (auto written = platform::fs::writeFileAtomic(calendar, server::demoCalendarText(platform::Clock::now()));
        !written)
      std::fprintf(stderr, "nimbra: the demo calendar could not be written: %s\n", written.error().describe().c_str());
  return run;
}

const server::DemoServer& demoServer(const DemoRun& demo) { return demo.server(); }

std::shared_ptr<void> startDemoForProgram() {
  DemoHandle demo = startDemoServer();
  if (!demo) return nullptr;
  std::printf("%s", demoGreeting(*demo).c_str());
  std::fflush(stdout);
  return std::shared_ptr<DemoRun>(demo.release(), DemoRunEnd{});
}

std::string demoGreeting(DemoRun& demo) {
  std::string text = "Demo server: http://127.0.0.1:" + std::to_string(demo.port()) + "/\n";
  text += "Accounts (password \"demo\"):";
  const platform::Value& users = demo.users();
  if (users.is_object() && users.contains("users") && users["users"].is_array()) {
    for (const auto& u : users["users"]) {
      std::string id = u.value("loginid", "");
      if (id.empty()) continue;
      text += " " + id;
      std::string challenge = u.value("challenge", "");
      if (challenge == "captcha" && users.contains("captcha")) text += " (captcha " + users["captcha"].get<std::string>() + ")";
      else if (!challenge.empty() && u.contains("answer")) text += " (" + u.value("answer", "") + ")";
    }
  }
  return text + "\n";
}

}  // namespace nimbra::app
