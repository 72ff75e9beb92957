#pragma once
// A second chat client as a process of its own (nimbra_chat_peer): another
// demo user's chat engine with its own home and stores, driven by lines
// and heard by the lines it writes (see ChatPeerMain.cpp). A test waits for
// what the peer says, never for a time; the peer can be killed as a phone's
// system kills an app, and started again on the same home.
#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::test {

class ChatPeerProcess {
 public:
  struct Options {
    std::string home;  // its sandbox root (made when missing)
    int port = 0;      // where its chat stream connects (a relay's port, or the server's)
    std::string caFile;
    std::string login;
    double reconnectDelay = 0.2;
  };

  // Whether the peer program was built beside the tests.
  static bool available();

  explicit ChatPeerProcess(Options options);
  // Kills a peer still running.
  ~ChatPeerProcess();
  ChatPeerProcess(const ChatPeerProcess&) = delete;
  ChatPeerProcess& operator=(const ChatPeerProcess&) = delete;

  // Starts the program (again after a kill or quit); false when it cannot.
  bool start();
  // One command line.
  void command(const std::string& line);
  // SIGKILL, and waits for the process to be gone.
  void kill();
  // "quit", then waits (up to `timeout` real seconds, times the wait scale)
  // for a clean exit.
  bool quit(double timeout = 60);
  bool running() const { return pid_ > 0; }

  // Every line the peer said (since the first start), in order.
  std::vector<std::string> lines() const;
  // The lines starting with `prefix`, the prefix cut off.
  std::vector<std::string> linesAfter(const std::string& prefix) const;
  // Pumps the main loop until `done` holds for the lines or `timeout` real
  // seconds pass.
  bool waitFor(const std::function<bool(const ChatPeerProcess&)>& done, double timeout = 60);
  // Until some line starts with `prefix` (counting from line `from`).
  bool waitForLine(const std::string& prefix, size_t from = 0, double timeout = 60);
  // Where its conversation tables are ("stores" line of its last start).
  std::string logStore() const;

 private:
  void readLoop(int fd);

  Options options_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace nimbra::test
