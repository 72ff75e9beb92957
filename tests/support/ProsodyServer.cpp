#include "tests/support/ProsodyServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "im/ChatNamespace.h"
#include "im/MessageBody.h"
#include "tests/support/WaitScale.h"
#include "tests/support/ChildProcesses.h"
#include "server/DemoServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/RoomFiles.h"

extern char** environ;

namespace nimbra::test {

namespace {

// Prosody's storage names files by escaping every byte that is not a letter
// or a digit as "%xx".
std::string storageName(const std::string& name) {
  std::string out;
  char buffer[4];
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof(buffer), "%%%02x", c);
      out += buffer;
    }
  }
  return out;
}

std::string luaString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int freePort() {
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

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool ProsodyServer::installed() { return ::access("/usr/bin/prosody", X_OK) == 0; }

ProsodyServer::ProsodyServer(Options options) {
  dir_ = sandboxRoot() + "/prosody";
  std::filesystem::create_directories(dir_ + "/data");
  std::filesystem::create_directories(dir_ + "/certs");
  TestCertificateAuthority ca(dir_ + "/ca");
  caFile_ = ca.caFile();
  // Prosody finds a host's certificate by the host's name in this folder.
  for (const std::string& host : {domain_, conferenceDomain()}) {
    ServerCertificate cert = ca.issue(host, {domain_, conferenceDomain()});
    std::filesystem::copy_file(cert.certificateFile, dir_ + "/certs/" + host + ".crt");
    std::filesystem::copy_file(cert.keyFile, dir_ + "/certs/" + host + ".key");
  }

  std::string accounts = dir_ + "/data/" + storageName(domain_) + "/accounts";
  std::filesystem::create_directories(accounts);
  auto users = nlohmann::json::parse(readText(server::defaultDataDir() + "/users.json"));
  for (const auto& user : users["users"]) {
    std::string login = user["loginid"].get<std::string>();
    writeText(accounts + "/" + storageName(login) + ".dat",
              "return { [\"password\"] = " + luaString(user.value("password", "demo")) + "; };\n");
  }

  port_ = options.port > 0 ? options.port : freePort();
  logFile_ = dir_ + "/prosody.log";
  configFile_ = dir_ + "/prosody.cfg.lua";
  std::string config =
      "-- Generated for one test run.\n"
      "pidfile = " + luaString(dir_ + "/prosody.pid") + "\n"
      "data_path = " + luaString(dir_ + "/data") + "\n"
      "certificates = " + luaString(dir_ + "/certs") + "\n"
      "plugin_paths = { " + luaString(NIMBRA_PROSODY_PLUGINS) + ", " + luaString(NIMBRA_PROSODY_TEST_PLUGINS) + " }\n"
      "log = { debug = " + luaString(logFile_) + " }\n"
      "daemonize = false\n"
      "run_as_root = true\n"
      "interfaces = { \"127.0.0.1\" }\n"
      "c2s_ports = { " + std::to_string(port_) + " }\n"
      "c2s_direct_tls_ports = { }\nlegacy_ssl_ports = { }\ns2s_ports = { }\n"
      "component_ports = { }\nhttp_ports = { }\nhttps_ports = { }\n"
      "c2s_require_encryption = true\n"
      "allow_unencrypted_plain_auth = false\n"
      "authentication = \"internal_plain\"\n"
      "storage = \"internal\"\n"
      "smacks_hibernation_time = " + std::to_string(options.hibernationSeconds) + "\n"
      "c2s_stanza_size_limit = " + std::to_string(options.stanzaSizeLimit) + "\n"
      // What the server keeps of the stanzas a client has not counted as
      // handled, to send them again after a crash: by default the last
      // 500, fewer than the bursts the tests send at once. The texts kept
      // for an offline user (10,000 by default) are bounded alike; past
      // that, each further one is refused to its sender and the user is
      // told at his next login (nimbra_offline).
      "smacks_max_queue_size = " + std::to_string(options.keptPerUser) + "\n"
      "storage_archive_item_limit = " + std::to_string(options.keptPerUser) + "\n"
      "limits = { c2s = { rate = \"10mb/s\" } }\n"
      "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"vcard_legacy\"; \"smacks\";\n"
      "  \"ping\"; \"posix\"; \"presence\"; \"message\"; \"iq\"; \"offline\"; \"nimbra_chat\"; "
      "\"nimbra_offline\"" +
      std::string(options.loseAfterBinding.empty() ? "" : "; \"nimbra_faults\"") + " }\n" +
      (options.loseAfterBinding.empty() ? std::string()
                                        : "nimbra_lose_after_binding = " + luaString(options.loseAfterBinding) + "\n") +
      "modules_disabled = { \"s2s\" }\n"
      "nimbra_namespace_base = " + luaString(std::string(im::kChatNamespaceBase)) + "\n"
      "nimbra_token_log = " + luaString(dir_ + "/tokens.log") + "\n"
      "nimbra_rooms = " +
      luaString(options.roomsFile.empty() ? server::defaultDataDir() + "/chat.json" : options.roomsFile) + "\n"
      "nimbra_read_log = " + luaString(dir_ + "/read.log") + "\n"
      "nimbra_room_files = " + luaString(roomFilesPath()) + "\n"
      "nimbra_text_namespace = " + luaString(im::kTextFlowNamespace) + "\n"
      "VirtualHost " + luaString(domain_) + "\n" +
      // Each account's archive (the server's stamp on every one-to-one
      // message) and the bound on ids: added to the modules above, not in
      // their place.
      "  modules_enabled = { " + std::string(options.userArchive ? "\"mam\"; " : "") +
      (options.refuseLongIds ? "\"nimbra_ids\"" : "") + " }\n" +
      "Component " + luaString(conferenceDomain()) + " \"muc\"\n"
      "  restrict_room_creation = false\n"
      // Every room stays live: the default keeps 100 and writes the rest to
      // disk one by one, minutes for a large organisation's rooms.
      "  muc_room_cache_size = 200000\n"
      // Rooms show every occupant's real address to everyone, so clients
      // attribute messages by address, not by a nickname anyone can take.
      "  muc_room_default_public_jids = true\n"
      // Every room keeps its archive (XEP-0313), by post count, not by age.
      "  modules_enabled = { " + std::string(options.roomArchive ? "\"muc_mam\", " : "") +
      "\"nimbra_muc\", \"nimbra_muc_history\" }\n"
      "  muc_log_all_rooms = true\n"
      "  muc_log_expires_after = \"never\"\n"
      "  storage_archive_item_limit = " + std::to_string(options.keptPerRoom) + "\n";
  writeText(configFile_, config);
  start();
}

ProsodyServer::~ProsodyServer() { stop(); }

platform::XmppConfig ProsodyServer::config(const std::string& login, const std::string& password) const {
  platform::XmppConfig config;
  config.host = "localhost";
  config.port = port_;
  config.jid = *platform::Jid::make(login, domain_, "mobile");
  config.password = password;
  config.caFile = caFile_;
  return config;
}

bool ProsodyServer::start() {
  if (pid_ > 0) return true;
  // The port was free when it was picked, but another program (a test's
  // connection, another test's server) may have taken it before Prosody
  // binds it. A first start then takes another port; a restart keeps its
  // own, which its clients know.
  for (int attempt = 1;; ++attempt) {
    const int outcome = spawn();
    if (outcome >= 0) return outcome == 1;
    if (everUp_ || attempt == 5) {
      ADD_FAILURE() << "prosody could not listen at port " << port_ << ", taken by another program:\n" << log();
      return false;
    }
    const std::string taken = "c2s_ports = { " + std::to_string(port_) + " }";
    port_ = freePort();
    std::string config = readText(configFile_);
    config.replace(config.find(taken), taken.size(), "c2s_ports = { " + std::to_string(port_) + " }");
    writeText(configFile_, config);
  }
}

int ProsodyServer::spawn() {
  // What this spawn logs comes after what is there (a restart appends).
  const size_t logged = readText(logFile_).size();
  const std::string portTaken = "Failed to open server port " + std::to_string(port_);
  const std::string listening = "Activated service 'c2s' on [127.0.0.1]:" + std::to_string(port_);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  std::string output = dir_ + "/prosody.out";
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // Nothing else of the test goes with it: a socket it kept a copy of would
  // stay open when the test closes or cuts it.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  std::string program = "/usr/bin/prosody";
  std::string configArg = "--config";
  std::string foreground = "-F";
  char* argv[] = {program.data(), configArg.data(), configFile_.data(), foreground.data(), nullptr};
  pid_t pid = 0;
  int rc = spawnChild(&pid, program, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start prosody: " << std::strerror(rc);
    return 0;
  }
  pid_ = pid;
  // Up when its port accepts; it takes well under a second, but a loaded
  // machine can hold it up for much longer: the limit is a hang guard.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(60));
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      ADD_FAILURE() << "prosody exited at start:\n" << readText(output) << log();
      return 0;
    }
    // Only its own listener counts: a port another program took answers
    // too (the client would log in to the wrong server).
    const std::string said = readText(logFile_);
    if (said.find(portTaken, logged) != std::string::npos) {
      stop();
      return -1;
    }
    if (said.find(listening, logged) != std::string::npos && accepts(port_)) {
      everUp_ = true;
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "prosody did not open port " << port_ << ":\n" << readText(output) << log();
  stop();
  return 0;
}

void ProsodyServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // A clean end takes well under a second; a loaded machine stretches it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(10));
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = 0;
}

std::vector<std::string> ProsodyServer::tokenRequests() const {
  std::vector<std::string> lines;
  std::istringstream in(readText(dir_ + "/tokens.log"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> ProsodyServer::readMarkers() const {
  std::vector<std::string> lines;
  std::istringstream in(readText(dir_ + "/read.log"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string ProsodyServer::log() const { return readText(logFile_); }

size_t ProsodyServer::logCount(const std::string& text) const {
  size_t count = 0;
  std::istringstream in(log());
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

}  // namespace nimbra::test
