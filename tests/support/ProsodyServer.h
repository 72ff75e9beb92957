#pragma once
// Prosody, Debian's XMPP server, started for one fixture on 127.0.0.1 with a
// configuration generated in the test's sandbox: a free port, TLS required
// (a certificate from a test CA made for this run, for "localhost" and
// "conference.localhost"), stream management, a conference component whose
// rooms keep an archive (mod_muc_mam, each room's newest keptPerRoom
// posts), and an account with password "demo" for every demo user of
// server/demo. Our modules answer the chat server product's client-key
// request and record token requests, keep keptPerUser messages for a user
// who is away and tell both sides of the rest, and hide what a room said
// while a member was out from him; a module of the tests' own places
// network faults where only the server sees the moment
// (Options::loseAfterBinding). It runs in
// the foreground as the test's user (root in CI too), without any system
// service.
#include <string>
#include <vector>

#include "platform/xmpp/XmppClient.h"

namespace nimbra::test {

class ProsodyServer {
 public:
  struct Options {
    // How long a session whose connection was lost waits to be resumed.
    int hibernationSeconds = 600;
    // The largest stanza a client may send (Prosody's own default is 256
    // KiB, less than a received picture may take).
    int stanzaSizeLimit = 16 << 20;
    // The rooms file the chat server lists and opens (the demo's chat.json
    // when empty).
    std::string roomsFile;
    // A login whose first session to bind a resource loses everything the
    // server writes to it from the binding on (the binding's result
    // included), while the server reads what it writes and routes to it as
    // usual; the log then holds kLostAfterBinding. None when empty.
    std::string loseAfterBinding;
    // The port to try first; 0 picks a free one. Either way, a port another
    // program holds when Prosody binds it is left for a free one.
    int port = 0;
    // How many stanzas the server keeps for a user to deliver later: those
    // a session has not counted as handled (sent again after a crash or a
    // quit), and the texts kept while the user is offline. Past it the
    // server forgets the oldest of a session's, and refuses to keep more
    // for an offline user (to their sender, saying why; the user is told
    // at his next login): a flood larger than this to a client that falls
    // behind or is away loses texts on the server's side.
    int keptPerUser = 10000;
    // Each account's archive (Prosody's mod_mam), as the run script's chat
    // server keeps it: every one-to-one message is stamped with the server's
    // id for it (XEP-0359), which names it however often it is handed over.
    // Off: a server that stamps nothing.
    bool userArchive = true;
    // Our module refusing a stanza whose id is over 4 KB as it is read
    // (mod_nimbra_ids), as the run script's chat server does. Off: a
    // server that passes ids of any length on.
    bool refuseLongIds = true;
    // How many posts each room's archive keeps (the newest; past it the
    // oldest hundredth goes). A member who was away longer than that many
    // posts is told that earlier ones may be missing.
    int keptPerRoom = 10000;
    // Whether the rooms keep an archive at all (a server that keeps none
    // replays only its last 20 posts at a join).
    bool roomArchive = true;
  };
  static constexpr const char* kLostAfterBinding = "losing everything sent to this session from its binding on";
  // Starts Prosody; a failure to start fails the running test with the log.
  ProsodyServer() : ProsodyServer(Options{}) {}
  explicit ProsodyServer(Options options);
  ~ProsodyServer();
  ProsodyServer(const ProsodyServer&) = delete;
  ProsodyServer& operator=(const ProsodyServer&) = delete;

  // Whether the prosody program is installed.
  static bool installed();

  bool running() const { return pid_ > 0; }
  // The server's process id while it runs (0 when it does not).
  int pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& domain() const { return domain_; }
  std::string conferenceDomain() const { return "conference." + domain_; }
  const std::string& caFile() const { return caFile_; }
  // A client configuration for a demo account (resource "mobile").
  platform::XmppConfig config(const std::string& login, const std::string& password = "demo") const;

  // Stops Prosody (SIGTERM, as a shutdown would) and waits for it.
  void stop();
  // Starts it again on the same port with the same data; false with the log
  // in the test's failure when it does not come up.
  bool start();

  // The token requests the module recorded: one line each, tab-separated
  // from, to, id, token, client type.
  std::vector<std::string> tokenRequests() const;
  // The read markers the module recorded: from, room, time, tab-separated.
  std::vector<std::string> readMarkers() const;
  std::string log() const;
  // How many lines of the log hold `text`.
  size_t logCount(const std::string& text) const;

 private:
  std::string dir_;
  std::string domain_ = "localhost";
  std::string caFile_;
  std::string configFile_;
  std::string logFile_;
  int port_ = 0;
  int pid_ = 0;
  bool everUp_ = false;  // a restart keeps the port its clients know
  // One spawn, waiting until it listens: 1 up, 0 failed (reported),
  // -1 its port was taken by another program meanwhile.
  int spawn();
};

}  // namespace nimbra::test
