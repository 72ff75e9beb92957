// nimbra_chat_peer: one demo user's chat engine as a process of its own, for
// tests that need a second client beside the one they drive, or a client
// they can kill. It logs in to the chat server given (through whatever
// relay the test puts in between), keeps its stores in its own home, and is
// driven by lines on its standard input; it reports on its standard output,
// one line per event, flushed at once:
//
//   online new|resumed      the session came online
//   offline                 it went offline
//   received <from> <text>  a text from <from> was stored (its recent chat changed)
//   settled sent <text>     an own text's record was finished (the server has it)
//   flushed                 every store write handed over has landed
//   stores <log file>       at start: where its conversation tables are
//   joined <room id>        the room let it in (its own presence came back)
//
// Commands:
//   send <to> <text>              one text to <to>'s single chat, as a sender does
//   post <room id> <text>         one text into the group <room id>, as a sender does
//   burst <to> <count> <prefix>   <count> texts "<prefix>1" … at once
//   flush                         lets every store write land, then "flushed"
//   quit                          offline, stores landed, exit 0 (also at end of input)
//
// Arguments: --home DIR --port PORT --ca FILE --login LOGIN [--password P]
// [--domain localhost] [--reconnect SECONDS]. It dies with its parent.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/Value.h"
#include "platform/xmpp/XmppClient.h"

#include "core/Session.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "tests/support/EngineParts.h"

namespace {

using namespace nimbra;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Options {
  std::string home, ca, login, password = "demo", domain = "localhost";
  int port = 0;
  double reconnect = 0.2;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--home") o.home = value;
    else if (key == "--port") o.port = std::atoi(value.c_str());
    else if (key == "--ca") o.ca = value;
    else if (key == "--login") o.login = value;
    else if (key == "--password") o.password = value;
    else if (key == "--domain") o.domain = value;
    else if (key == "--reconnect") o.reconnect = std::atof(value.c_str());
  }
  return o;
}

class Peer final : public im::MessageDelegate, public std::enable_shared_from_this<Peer> {
 public:
  Peer(const Options& options) : options_(options) {}

  void start() {
    auto& data = Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP(options_.domain);
    data.login().setLoginID(options_.login);
    data.login().setLoginPassword(options_.password);
    data.config().setOrginOrlithServer(options_.domain + "|true");
    im::EngineParts::session(*chat_).streamOptions.port = options_.port;
    im::EngineParts::session(*chat_).streamOptions.caFile = options_.ca;
    im::EngineParts::session(*chat_).streamOptions.reconnectDelay = options_.reconnect;
    listening_ = chat_->listen(weak_from_this());
    say("stores " + chat_->messageSqlitePath());
    // Received texts and acknowledgements are said as they are stored or
    // finished.
    following_ = chat_->followRecords({
        .stored = [this](const im::MessageRecord& record) { stored(record); },
        .finished = [this](const std::string& table, const std::string& id) { finished(table, id); },
    });
    chat_->loginMessgeServicer();
    online_ = chat_->session().xmppStream->onConnect([](bool resumed) { say(resumed ? "online resumed" : "online new"); });
    // A room's own presence of the user (status 110): he is in.
    joins_ = chat_->session().xmppStream->addHandler([](const platform::Stanza& stanza) {
      if (stanza.name() != "presence" || !stanza.type().empty()) return false;
      xmlNodePtr x = stanza.child("x", "http://jabber.org/protocol/muc#user");
      for (xmlNodePtr status : platform::Stanza::childrenOf(x, "status"))
        if (platform::Stanza::attributeOf(status, "code") == "110") say("joined " + im::userPart(stanza.from()));
      return false;
    });
  }

  void handle(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "send") {
      std::string to, text;
      in >> to;
      std::getline(in >> std::ws, text);
      send(to, text);
    } else if (command == "post") {
      std::string room, text;
      in >> room;
      std::getline(in >> std::ws, text);
      post(room, text);
    } else if (command == "burst") {
      std::string to, prefix;
      int count = 0;
      in >> to >> count >> prefix;
      for (int i = 1; i <= count; ++i) send(to, prefix + std::to_string(i));
    } else if (command == "flush") {
      (void)chat_->flushStores();
      say("flushed");
    } else if (command == "quit") {
      quit();
    }
  }

  void quit() {
    if (quitting_) return;
    quitting_ = true;
    chat_->disconnect();
    (void)chat_->flushStores();
    say("quit");
    platform::MainLoop::shared().stop();
  }

  void changeLooginedName(const std::string& state) override {
    if (state == "off") say("offline");
  }

 private:
  // As a sender does: a new id, the recent row, the record, the wire.
  void send(const std::string& to, const std::string& text) {
    const im::ConversationAddress address{to + "@" + options_.domain + "/mobile", im::kChatSingle};
    const std::string time = im::getSendTime();
    const std::string id = im::newMessageId();
    chat_->recordRecentChat({.loginId = to, .chatType = im::kChatSingle, .message = text, .msgTime = time});
    if (!chat_->changeToShowText(
            {.kind = im::MessageKind::Text, .text = text, .to = address, .sendTime = time, .messageId = id}))
      return;
    chat_->sendWordContent(address, text, time, id);
  }

  // The same into a group.
  void post(const std::string& room, const std::string& text) {
    const im::ConversationAddress address{room + "@conference." + options_.domain, im::kChatGroup};
    const std::string time = im::getSendTime();
    const std::string id = im::newMessageId();
    chat_->recordRecentChat({.loginId = room,
                             .chatType = im::kChatGroup,
                             .message = text,
                             .msgTime = time,
                             .room = im::OwnRecentRow::Room{.writer = options_.login}});
    if (!chat_->changeToShowText(
            {.kind = im::MessageKind::Text, .text = text, .to = address, .sendTime = time, .messageId = id}))
      return;
    chat_->sendWordContent(address, text, time, id);
  }

  // A received text is said once; an own text once the server has it (its
  // record finished).
  void stored(const im::MessageRecord& record) {
    if (record.isfromme != "1") {
      say("received " + record.loginid + " " + record.msg.value_or(""));
      return;
    }
    if (record.didFinish.isSent()) {
      say("settled sent " + record.msg.value_or(""));
      return;
    }
    unfinished_.push_back({im::ChatStores::tableId(record.loginid, record.chatType), record.detail.value_or(""),
                           record.msg.value_or("")});
  }
  // An acknowledgement finishes its own message, named by its id.
  void finished(const std::string& table, const std::string& id) {
    for (auto it = unfinished_.begin(); it != unfinished_.end(); ++it)
      if (it->table == table && it->id == id) {
        say("settled sent " + it->text);
        unfinished_.erase(it);
        return;
      }
  }

  Options options_;
  std::shared_ptr<im::MessageData> chat_ = std::make_shared<im::MessageData>();
  struct Unfinished {
    std::string table, id, text;
  };
  std::vector<Unfinished> unfinished_;  // own texts not yet acknowledged, oldest first
  bool quitting_ = false;
  platform::Subscription online_, listening_, following_, joins_;
};

}  // namespace

int main(int argc, char** argv) {
  // A test that ends (or crashes) takes its peer with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const Options options = parse(argc, argv);
  if (options.home.empty() || options.port <= 0 || options.login.empty()) {
    std::fprintf(stderr, "usage: nimbra_chat_peer --home DIR --port PORT --ca FILE --login LOGIN\n");
    return 2;
  }
  ::setenv("NIMBRA_HOME", options.home.c_str(), 1);
  platform::fs::setHome(options.home);
  auto& loop = platform::MainLoop::shared();
  loop.bindToCurrentThread();

  auto peer = std::make_shared<Peer>(options);
  peer->start();
  // Lines from the test arrive on a thread of their own; the end of them
  // ends the peer as "quit" does.
  std::thread reader([&loop, weak = std::weak_ptr<Peer>(peer)] {
    std::string line;
    while (std::getline(std::cin, line)) {
      loop.post([weak, line] {
        if (auto p = weak.lock()) p->handle(line);
      });
    }
    loop.post([weak] {
      if (auto p = weak.lock()) p->quit();
    });
  });
  reader.detach();
  loop.run();
  std::fflush(stdout);
  // The reader thread may still wait on the input: leave without joining it.
  std::_Exit(0);
}
