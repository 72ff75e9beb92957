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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "im/MessageData.h"
#include "platform/xmpp/XmppRoom.h"
#include "server/ServerTypes.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace nimbra::test {
namespace {

namespace fs = std::filesystem;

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
    root_ = fs::path(sandboxRoot()) / "tree";
    fs::create_directories(root_ / "scripts");
    fs::create_directories(root_ / "server");
    fs::copy_file(fs::path(NIMBRA_SOURCE_DIR) / "scripts/run", root_ / "scripts/run");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "server/prosody", root_ / "server/prosody");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "server/demo", root_ / "server/demo");
    fs::create_directory_symlink(fs::path(NIMBRA_SOURCE_DIR) / "im", root_ / "im");
    plant(root_ / "scripts/install-deps", "#!/bin/sh\n");
    plant(root_ / "bin/cmake", "#!/bin/sh\n");
    // The client: notes the chat settings, then runs until told to stop.
    const fs::path settings = root_ / "client-settings";
    plant(root_ / "build/app/nimbra-desktop",
          "#!/bin/sh\n"
          "{ echo \"host=$NIMBRA_DEMO_CHAT_HOST\"; echo \"ca=$NIMBRA_CHAT_CA_FILE\"; echo \"port=$NIMBRA_CHAT_PORT\"; } >'" +
              settings.string() + ".part'\n"
              "mv '" + settings.string() + ".part' '" + settings.string() + "'\n"
              "i=0; while [ ! -e '" + (root_ / "stop").string() + "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n");
    startScript();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(settings) && std::chrono::steady_clock::now() < deadline && scriptRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(settings)) << "the script did not start the client:\n" << scriptOutput();
    given_ = readSettings(settings);
    ASSERT_FALSE(given_["host"].empty()) << "the script started no chat server:\n" << scriptOutput();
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

  void TearDown() override {
    if (pid_ > 0) {
      std::ofstream(root_ / "stop") << "";
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (scriptRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (scriptRunning()) {
        ::kill(-pid_, SIGTERM);  // the script's own process group: it and its Prosody
        int status = 0;
        ::waitpid(pid_, &status, 0);
      }
      pid_ = 0;
      ::unsetenv("NIMBRA_CHAT_CA_FILE");
      ::unsetenv("NIMBRA_CHAT_PORT");
    }
    HomeFixture::TearDown();
  }

  void startScript() {
    const std::string output = (root_ / "script.out").string();
    const std::string command = "cd '" + root_.string() + "' && PATH='" + (root_ / "bin").string() +
                                ":'\"$PATH\" NIMBRA_BUILD_DIR=build NIMBRA_CHAT_PORT=" +
                                std::to_string(freePort()) + " exec scripts/run >'" + output + "' 2>&1";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string shell = "/bin/sh", dashC = "-c";
    char* argv[] = {shell.data(), dashC.data(), const_cast<char*>(command.c_str()), nullptr};
    ::unsetenv("NIMBRA_NO_CHAT");
    if (posix_spawn(&pid_, shell.c_str(), nullptr, &attributes, argv, environ) != 0) pid_ = 0;
    posix_spawnattr_destroy(&attributes);
  }
  bool scriptRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    return true;
  }
  std::string scriptOutput() const {
    std::ifstream in(root_ / "script.out");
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

  fs::path root_;
  pid_t pid_ = 0;
  std::map<std::string, std::string> given_;
};

TEST_F(DemoRunChat, TheDemoLoginComesOnlineOnTheRunsChatServerOverVerifiedTls) {
  EXPECT_EQ(given_["host"], "localhost");
  auto chat = im::MessageData::sharedInstance();
  // Wired from the script's settings, as the program wires itself.
  EXPECT_EQ(chat->streamOptions.caFile, given_["ca"]);
  EXPECT_EQ(std::to_string(chat->streamOptions.port), given_["port"]);

  ASSERT_NO_FATAL_FAILURE(loginOnTheScreen());
  ASSERT_TRUE(waitFor([&] { return chat->isLogined || !chat->lastFailure.empty(); }, 30))
      << "no answer:\n" << scriptOutput();
  ASSERT_TRUE(chat->isLogined) << chat->lastFailure << "\n" << scriptOutput();
  EXPECT_EQ(MobileData::sharedInstance().orlithServer, "localhost");
  EXPECT_EQ(chat->myJID, "demo@127.0.0.1/mobile");
  // The demo's rooms on the run's conference host.
  auto joined = [&](const std::string& room) {
    auto it = chat->roomDict.find(room);
    return it != chat->roomDict.end() && it->second->isJoined();
  };
  EXPECT_TRUE(waitFor([&] { return joined("demoroom") && joined("demogroup"); }, 20));
  chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
