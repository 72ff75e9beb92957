// The chat server scripts/run starts beside the demo: the script runs in a
// planted tree (its package check and build only say what they were asked,
// and the "client" it starts notes the chat settings it was given and waits),
// with the real Prosody, the real certificate it makes, our modules and the
// demo's data. A client wired from those settings, as the program wires
// itself, logs in on the screen to the demo at 127.0.0.1 and comes online
// over TLS verified against the run's CA, as a person running the script
// would.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "im/MessageData.h"
#include "platform/xmpp/XmppRoom.h"
#include "core/ServerUrl.h"
#include "platform/base/Url.h"
#include "platform/net/HttpClient.h"
#include "server/DemoRoomFiles.h"
#include "server/DemoServer.h"
#include "server/ServerHost.h"
#include "server/ServerTypes.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

extern char** environ;

namespace nimbra::test {
namespace {

namespace fs = std::filesystem;

// What the script says when Prosody found its port taken as it started.
constexpr const char* kPortTaken = "was taken by another program as Prosody started";

void plant(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  fs::permissions(file, fs::perms::owner_all);
}

std::map<std::string, std::string> readSettings(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

bool onPath(const char* program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
    if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

class DemoRunChat : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  void SetUp() override {
    if (!ProsodyServer::installed() || !onPath("openssl")) GTEST_SKIP() << "prosody or openssl is not installed";
    // A port the kernel handed out and took back can be taken again by any
    // other program before Prosody binds it (a connection of another test
    // takes its local port from the same range); the script says so and
    // runs without chat, and the run starts again on another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
      root_ = fs::path(sandboxRoot()) / ("tree" + std::to_string(attempt));
      port_ = freePort();
      plantTree(root_);
      pid_ = startScript(root_, port_);
      given_ = awaitClient(root_, pid_);
      if (HasFatalFailure() || scriptOutput(root_).find(kPortTaken) == std::string::npos) break;
      stop(root_, pid_);
    }
    if (HasFatalFailure()) return;
    ASSERT_FALSE(given_["host"].empty()) << "the script started no chat server:\n" << scriptOutput(root_);
    // The program's own wiring reads these.
    ::setenv("NIMBRA_CHAT_CA_FILE", given_["ca"].c_str(), 1);
    ::setenv("NIMBRA_CHAT_PORT", given_["port"].c_str(), 1);
    HomeFixture::SetUp();
    // The demo's configuration with chat enabled on the host the script
    // named, as the demo run answers it.
    server.onMethod("getconfig", [host = given_["host"]](const RecordedRequest&) {
      auto config = platform::Value::parse(R"({"config": {"version": "4.60", "showrememberme": "1",
        "showautologin": "1", "pagesize": "10"}})");
      config["config"]["orlithServer"] = host + "|true";
      return server::Reply::json(config);
    });
  }

  // A source tree with the script, our Prosody modules and the demo's
  // data; its package check and build only say what they were asked, and
  // its "client" notes the chat settings it was given and waits.
  static void plantTree(const fs::path& root) {
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "server");
    fs::copy_file(fs::path(NIMBRA_SOURCE_DIR) / "scripts/run", root / "scripts/run");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "server/prosody", root / "server/prosody");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "server/demo", root / "server/demo");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "im", root / "im");
    plant(root / "scripts/install-deps", "#!/bin/sh\n");
    plant(root / "bin/cmake", "#!/bin/sh\n");
    // The client: notes the chat settings, then runs until told to stop.
    const fs::path settings = root / "client-settings";
    plant(root / "build/app/nimbra-desktop",
          "#!/bin/sh\n"
          "{ echo \"host=$NIMBRA_DEMO_CHAT_HOST\"; echo \"ca=$NIMBRA_CHAT_CA_FILE\"; echo \"port=$NIMBRA_CHAT_PORT\";"
          " echo \"files=$NIMBRA_ROOM_FILES\"; } >'" +
              settings.string() + ".part'\n"
              "mv '" + settings.string() + ".part' '" + settings.string() + "'\n"
              "i=0; while [ ! -e '" + (root / "stop").string() + "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n");
  }

  // The settings the run's client was started with, once it was.
  std::map<std::string, std::string> awaitClient(const fs::path& root, pid_t& pid) {
    const fs::path settings = root / "client-settings";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(60));
    while (!fs::exists(settings) && std::chrono::steady_clock::now() < deadline && running(pid))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(settings)) << "the script did not start the client:\n" << scriptOutput(root);
    return readSettings(settings);
  }

  void TearDown() override {
    stop(root_, pid_);
    stopLeftServer();
    ::unsetenv("NIMBRA_CHAT_CA_FILE");
    ::unsetenv("NIMBRA_CHAT_PORT");
    HomeFixture::TearDown();
  }

  // Tells the run's client to end, and the run ends with it.
  static void stop(const fs::path& root, pid_t& pid) {
    if (pid <= 0) return;
    std::ofstream(root / "stop") << "";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(20));
    while (running(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (running(pid)) {
      ::kill(-pid, SIGTERM);  // the script's own process group: it and its Prosody
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    pid = 0;
  }

  // The chat server runs in a session of its own, out of the reach of a
  // terminal's signals to the run that started it: a run a case left
  // running (the case failed before its end) has its server stopped here.
  void stopLeftServer() {
    if (given_["ca"].empty()) return;
    std::ifstream file{fs::path(given_["ca"]).parent_path() / "server.pid"};
    pid_t pid = 0;
    if (!(file >> pid) || pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(20));
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // The runs' temporary folder: the chat server's folder and locks, and
  // the rooms' files a run keeps for the next, stay in the case's sandbox.
  static fs::path runsTemp() {
    const fs::path temp = fs::path(sandboxRoot()) / "tmp";
    fs::create_directories(temp);
    return temp;
  }

  static pid_t startScript(const fs::path& root, int port) {
    const std::string output = (root / "script.out").string();
    const std::string command = "cd '" + root.string() + "' && PATH='" + (root / "bin").string() +
                                ":'\"$PATH\" TMPDIR='" + runsTemp().string() +
                                "' NIMBRA_BUILD_DIR=build NIMBRA_CHAT_PORT=" + std::to_string(port) +
                                " exec scripts/run >'" + output + "' 2>&1";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string shell = "/bin/sh", dashC = "-c";
    char* argv[] = {shell.data(), dashC.data(), const_cast<char*>(command.c_str()), nullptr};
    ::unsetenv("NIMBRA_NO_CHAT");
    pid_t pid = 0;
    if (spawnChild(&pid, shell, nullptr, &attributes, argv, environ) != 0) pid = 0;
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  static bool running(pid_t& pid) {
    if (pid <= 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0;
      return false;
    }
    return true;
  }
  static std::string scriptOutput(const fs::path& root) {
    std::ifstream in(root / "script.out");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static int freePort() {
    // A port the kernel just handed out and took back: free for the run.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  // A second run at once, in a tree of its own on the first run's port:
  // the settings its client was given and what it said.
  struct SecondRun {
    fs::path root;
    pid_t pid = 0;
    std::map<std::string, std::string> settings;
    std::string output;
  };
  SecondRun startSecondRun() {
    SecondRun run;
    run.root = fs::path(sandboxRoot()) / "second";
    plantTree(run.root);
    run.pid = startScript(run.root, port_);
    run.settings = awaitClient(run.root, run.pid);
    run.output = scriptOutput(run.root);
    return run;
  }

  fs::path root_;
  int port_ = 0;
  pid_t pid_ = 0;
  std::map<std::string, std::string> given_;
};

TEST_F(DemoRunChat, TheDemoLoginComesOnlineOnTheRunsChatServerOverVerifiedTls) {
  EXPECT_EQ(given_["host"], "localhost");
  auto chat = im::MessageData::sharedInstance();
  // Wired from the script's settings, as the program wires itself.
  EXPECT_EQ(chat->session().streamOptions.caFile, given_["ca"]);
  EXPECT_EQ(std::to_string(chat->session().streamOptions.port), given_["port"]);

  ASSERT_NO_FATAL_FAILURE(loginOnTheScreen());
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined || !chat->session().lastFailure.empty(); }))
      << "no answer:\n" << scriptOutput(root_);
  ASSERT_TRUE(chat->session().isLogined) << chat->session().lastFailure << "\n" << scriptOutput(root_);
  EXPECT_EQ(Session::current().config().orlithServer(), "localhost");
  EXPECT_EQ(chat->session().myJID, "demo@127.0.0.1/mobile");
  // The demo's rooms on the run's conference host.
  auto joined = [&](const std::string& room) {
    auto it = chat->rooms().roomDict.find(room);
    return it != chat->rooms().roomDict.end() && it->second->isJoined();
  };
  EXPECT_TRUE(waitFor([&] { return joined("demoroom") && joined("demogroup"); }));
  chat->disconnect();
}

// Every demo user chats with the password its demo login takes: the
// run's chat accounts are made from the demo's own users, so a user whose
// password is not "demo" is not refused by the chat server.
TEST_F(DemoRunChat, AUserWhosePasswordIsNotDemoComesOnlineToo) {
  std::ifstream file(fs::path(NIMBRA_SOURCE_DIR) / "server/demo/users.json");
  std::stringstream text;
  text << file.rdbuf();
  std::string password;
  const auto users = platform::Value::parse(text.str());
  for (const auto& user : users.at("users"))
    if (platform::stringOf(user, "loginid") == "privacy") password = platform::stringOf(user, "password");
  ASSERT_FALSE(password.empty());
  ASSERT_NE(password, "demo");

  auto chat = im::MessageData::sharedInstance();
  ASSERT_NO_FATAL_FAILURE(loginOnTheScreen("privacy", password));
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined || !chat->session().lastFailure.empty(); }))
      << "no answer:\n" << scriptOutput(root_);
  EXPECT_TRUE(chat->session().isLogined) << chat->session().lastFailure << "\n" << scriptOutput(root_);
  EXPECT_EQ(chat->session().myJID, "privacy@127.0.0.1/mobile");
  chat->disconnect();
}

// A second run while the first runs (a second client, as another demo
// user): it finds the first run's Prosody on the port, starts none of its
// own, and hands its client the CA of the server that runs; the client
// wired from the second run's settings comes online over verified TLS.
TEST_F(DemoRunChat, ASecondRunAtOnceUsesTheFirstRunsChatServer) {
  SecondRun second = startSecondRun();
  stop(second.root, second.pid);
  ASSERT_FALSE(HasFatalFailure());
  auto& settings = second.settings;
  const std::string& output = second.output;
  EXPECT_EQ(settings, given_) << output;
  EXPECT_NE(output.find("another run holds the chat server"), std::string::npos) << output;
  EXPECT_EQ(output.find("starting Prosody"), std::string::npos) << output;
  // The second run's end leaves the first one's server up.
  auto chat = im::MessageData::sharedInstance();
  EXPECT_EQ(chat->session().streamOptions.caFile, settings["ca"]);
  ASSERT_NO_FATAL_FAILURE(loginOnTheScreen());
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined || !chat->session().lastFailure.empty(); }))
      << "no answer:\n" << scriptOutput(root_);
  EXPECT_TRUE(chat->session().isLogined) << chat->session().lastFailure << "\n" << scriptOutput(root_);
  chat->disconnect();
}

// The demo server a run's client starts with --demo (app/demo): it takes
// the room-files file the run names in the environment as it starts.
struct DemoRunServer {
  explicit DemoRunServer(const std::string& roomFiles) {
    ::setenv("NIMBRA_ROOM_FILES", roomFiles.c_str(), 1);
    demo = std::make_unique<server::DemoServer>();
    ::unsetenv("NIMBRA_ROOM_FILES");
    server::HostOptions options;
    options.host = "127.0.0.1";
    host = std::make_unique<server::ServerHost>([this](const server::Request& r) { return demo->handle(r); },
                                                options);
    started = host->start();
  }
  ~DemoRunServer() { host.reset(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(host->port()) + "/" + path; }
  // A GET of `path`, its reply.
  platform::HttpResponse get(const std::string& path) const {
    std::optional<platform::HttpResponse> reply;
    platform::HttpClient::shared().start(platform::HttpRequest::get(url(path)),
                                         [&](const platform::HttpRequest&, const platform::HttpResponse& r) { reply = r; });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }));
    return reply.value_or(platform::HttpResponse{});
  }
  // `bytes` put into room `room` as a client does: uploaded under a key of
  // its own, then made a file of the room. The file's id ("" on failure).
  std::string putFile(const std::string& loginId, const std::string& password, const std::string& room,
                      const std::string& name, const std::string& bytes) const {
    const std::string key = platform::stringOf(
        platform::parseJson(get("client.do?method=login&loginid=" + loginId + "&password=" +
                                platform::url::escapeComponent(password))
                                .text()),
        "sessionkey");
    EXPECT_FALSE(key.empty()) << loginId << " logged in";
    const std::string uploadKey = "K-" + name;
    ServerRequest upload = ServerRequest::postMultipart(ServerUrl(url("client.do")));
    upload.field("method", "upload").sessionKeyField().field("uploadKey", uploadKey).field("uploadFileName", name)
        .field("uploadContentType", "text/plain");
    upload.file("uploadFile", bytes, std::nullopt, "text/plain");
    ServerRequest message = ServerRequest::postForm(ServerUrl(url("client.do")));
    message.field("method", "postjson").sessionKeyField().field("func", "docupload").field("roomid", room)
        .field("uploadID", uploadKey);
    std::string fileId;
    for (const ServerRequest* request : {&upload, &message}) {
      std::optional<platform::HttpResponse> reply;
      platform::HttpClient::shared().start(request->render(key),
                                           [&](const platform::HttpRequest&, const platform::HttpResponse& r) { reply = r; });
      EXPECT_TRUE(waitFor([&] { return reply.has_value(); }));
      if (!reply || !reply->ok()) return "";
      fileId = platform::stringOf(platform::parseJson(reply->text()), "fileid");
    }
    return fileId;
  }

  std::unique_ptr<server::DemoServer> demo;
  std::unique_ptr<server::ServerHost> host;
  bool started = false;
};

// The README's two-client set-up: a second run while the first runs. Both
// runs' demo servers (one in each client) keep the rooms' files in the one
// room-files file the chat server reads, whichever run started it: a file
// put into a room through either is listed by the chat server and by
// both, and opens through both.
TEST_F(DemoRunChat, TwoRunsShareTheChatServersRoomFiles) {
  SecondRun second = startSecondRun();
  ASSERT_FALSE(HasFatalFailure());
  auto& settings = second.settings;
  const std::string& output = second.output;
  ASSERT_FALSE(given_["files"].empty()) << "the first run names no room-files file:\n" << scriptOutput(root_);
  EXPECT_EQ(settings["files"], given_["files"]) << "the second run's demo keeps another list:\n" << output;
  // The one the chat server reads.
  const fs::path chatFolder = fs::path(given_["ca"]).parent_path();
  std::ifstream config(chatFolder / "prosody.cfg.lua");
  std::stringstream text;
  text << config.rdbuf();
  EXPECT_NE(text.str().find("nimbra_room_files = \"" + given_["files"] + "\""), std::string::npos) << text.str();

  DemoRunServer firstDemo(given_["files"]), secondDemo(settings["files"]);
  ASSERT_TRUE(firstDemo.started && secondDemo.started);
  const std::string fromFirst =
      firstDemo.putFile("demo", "demo", "demoroom", "first.txt", "written in the first window");
  const std::string fromSecond = secondDemo.putFile("privacy", "Pv-9xq!kept-secret", "demoroom", "second.txt",
                                                    "written in the second window");
  ASSERT_FALSE(fromFirst.empty());
  ASSERT_FALSE(fromSecond.empty());
  stop(second.root, second.pid);
  for (const DemoRunServer* demo : {&firstDemo, &secondDemo}) {
    SCOPED_TRACE(demo == &firstDemo ? "the first run's demo" : "the second run's demo");
    std::vector<std::string> listed;
    for (const auto& file : server::roomFiles(*demo->demo, "demoroom")) listed.push_back(platform::stringOf(file, "fileid"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), fromFirst), listed.end()) << "the first window's file listed";
    EXPECT_NE(std::find(listed.begin(), listed.end(), fromSecond), listed.end()) << "the second window's file listed";
    const auto first = demo->get("download.do?fileid=" + fromFirst);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.text(), "written in the first window");
    const auto again = demo->get("download.do?fileid=" + fromSecond);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.text(), "written in the second window");
  }
}

// Whether something listens on 127.0.0.1:`port`.
bool listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return open;
}

// Two windows of the README's two-client set-up, the first one closed
// first: the chat server the first run started lives on for the second,
// which still logs in to it, and every file either window put into a room
// still opens in the second. The last run's end stops the server and
// leaves the rooms' files for the next run.
TEST_F(DemoRunChat, TheFirstRunsEndLeavesTheSecondItsChatServerAndItsFiles) {
  SecondRun second = startSecondRun();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(given_["files"].empty()) << "the first run names no room-files file:\n" << scriptOutput(root_);
  ASSERT_EQ(second.settings["files"], given_["files"]) << second.output;
  std::vector<std::pair<std::string, std::string>> files;  // id, bytes
  {
    DemoRunServer firstDemo(given_["files"]), secondDemo(second.settings["files"]);
    ASSERT_TRUE(firstDemo.started && secondDemo.started);
    files.emplace_back(firstDemo.putFile("demo", "demo", "demoroom", "first.txt", "written in the first window"),
                       "written in the first window");
    files.emplace_back(secondDemo.putFile("privacy", "Pv-9xq!kept-secret", "demoroom", "second.txt",
                                          "written in the second window"),
                       "written in the second window");
  }
  for (const auto& [id, bytes] : files) ASSERT_FALSE(id.empty());

  // The first window closes; its run ends.
  stop(root_, pid_);
  const std::string firstOutput = scriptOutput(root_);
  DemoRunServer secondDemo(second.settings["files"]);
  ASSERT_TRUE(secondDemo.started);
  for (const auto& [id, bytes] : files) {
    const auto opened = secondDemo.get("download.do?fileid=" + id);
    EXPECT_EQ(opened.status, 200) << "the second window's file " << id << " went with the first run:\n"
                                  << firstOutput;
    EXPECT_EQ(opened.text(), bytes);
  }
  std::vector<std::string> listed;
  for (const auto& file : server::roomFiles(*secondDemo.demo, "demoroom")) listed.push_back(platform::stringOf(file, "fileid"));
  for (const auto& [id, bytes] : files)
    EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id << " is no longer listed";
  // The second window's client still chats on the server.
  auto chat = im::MessageData::sharedInstance();
  ASSERT_NO_FATAL_FAILURE(loginOnTheScreen());
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined || !chat->session().lastFailure.empty(); }));
  EXPECT_TRUE(chat->session().isLogined) << "the chat server went with the first run: "
                                         << chat->session().lastFailure << "\n" << firstOutput;
  chat->disconnect();

  // The last run ends: the chat server stops with it, and the rooms'
  // files are kept for the next run.
  stop(second.root, second.pid);
  EXPECT_TRUE(waitFor([&] { return !listening(port_); })) << "the chat server outlived every run:\n"
                                                          << scriptOutput(second.root);
  DemoRunServer nextDemo(given_["files"]);
  ASSERT_TRUE(nextDemo.started);
  for (const auto& [id, bytes] : files) {
    const auto kept = nextDemo.get("download.do?fileid=" + id);
    EXPECT_EQ(kept.status, 200) << id;
    EXPECT_EQ(kept.text(), bytes);
  }
}

// A program that takes the port between the script's look at it and
// Prosody's start answers on it as well; the run must not name it as its
// chat server, or the client logs in to a stranger.
TEST_F(DemoRunChat, APortTakenAsProsodyStartsIsSaidAndNeverUsedAsTheRunsServer) {
  // Bound but not yet listening: the script's look finds the port closed,
  // and Prosody cannot bind it.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  const fs::path third = fs::path(sandboxRoot()) / "taken";
  plantTree(third);
  pid_t pid = startScript(third, port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(120));
  while (scriptOutput(third).find("starting Prosody") == std::string::npos && running(pid) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Now the other program listens: the port answers, but not as Prosody.
  ASSERT_EQ(::listen(held, 8), 0);
  auto settings = awaitClient(third, pid);
  const std::string output = scriptOutput(third);
  stop(third, pid);
  ::close(held);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(settings["host"].empty()) << "the run named a port it does not serve:\n" << output;
  EXPECT_NE(output.find(kPortTaken), std::string::npos) << output;
}

}  // namespace
}  // namespace nimbra::test
