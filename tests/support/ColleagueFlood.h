#pragma once
// A program of the client (nimbra, nimbra-desktop) logging in to chat on
// Prosody, and a colleague who floods its user with texts: for the tests
// of the program's end while texts keep arriving. The program is the demo
// user on a test server whose configuration names the chat server
// ("localhost"); the colleague ("token") is a chat stream of the test's
// own. The flood is sent while the user is away: the server keeps it and
// hands it all over at his login, faster than any client stores it, so
// the program's main loop has thousands of texts queued whenever the test
// looks. What the program stored is read from its home's message
// database, which only the program writes.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "im/MessageBody.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/ClientProgram.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

class ColleagueFlood {
 public:
  static constexpr const char* kColleague = "token";
  static constexpr const char* kSendTime = "2026-03-01 10:00:00";

  // Prosody keeps every text the program has not counted as handled, and
  // every one for the user while he is offline, the whole flood included,
  // so that none is lost on the server's side.
  explicit ColleagueFlood(int floodSize)
      : floodSize_(floodSize), prosody_(options(floodSize)), home_(platform::fs::join(sandboxRoot(), "program")) {
    // The configuration enables chat on the chat server's host, as a
    // server with chat does; the value is made before the server runs.
    platform::Value config = server_.demo().data("config");
    if (config.is_object() && config.contains("config")) config["config"]["orlithServer"] = "localhost|true";
    server_.onMethod("getconfig", [config](const RecordedRequest&) { return Reply::json(config); });
    saved_ = saveAutoLogin(home_, server_, "localhost");
  }

  bool ready() const { return prosody_.running() && saved_; }
  const std::string& home() const { return home_; }
  int floodSize() const { return floodSize_; }
  static std::string floodText(int i) { return "flood " + std::to_string(i); }

  // The environment a program of the client runs in: the chat server's
  // port and CA, the maker's update service never asked (a closed port
  // refuses at once) and the calendar question answered.
  std::map<std::string, std::string> environment() const {
    return {{"NIMBRA_CHAT_PORT", std::to_string(prosody_.port())},
            {"NIMBRA_CHAT_CA_FILE", prosody_.caFile()},
            {Session::kEnvCheckVersionHost, "127.0.0.1:1"},
            {"NIMBRA_CALENDAR_ACCESS", "deny"}};
  }

  // The colleague's stream, online.
  bool colleagueOnline() {
    if (!colleague_.isOnline()) {
      colleague_.setDelegate(counter_);
      if (!colleague_.connect(prosody_.config(kColleague))) return false;
      if (!waitFor([&] { return colleague_.isOnline(); }, scaledWait(60))) return false;
    }
    return true;
  }
  // One text from the colleague to the program's user, under an id of its
  // own as a client sends it (a redelivery carries it again).
  void send(const std::string& text) {
    (void)colleague_.send(im::messageStanza("chat", std::string("demo@") + prosody_.domain(),
                                            im::body::oneToOne(im::body::text(text), kSendTime),
                                            im::newMessageId()));
    ++sent_;
  }
  void sendFlood() {
    for (int i = 0; i < floodSize_; ++i) send(floodText(i));
  }
  // Waits until the chat server has every text the colleague sent.
  bool serverHasAll(double timeout) {
    return waitFor([&] { return counter_->acknowledged == sent_; }, scaledWait(timeout));
  }

  // Waits (real time, a guard against a hang) until the test server has
  // answered `count` logins of a program.
  bool waitForLogins(size_t count, double timeout) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
    while (server_.requestsTo("client.do", "login").size() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The texts of the colleague's conversation the program stored, in the
  // order stored; empty while there is none yet.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    const std::string table = std::string("detail") + kColleague;
    for (const std::string& path : databases()) {
      auto queue = platform::DatabaseQueue::open(path);
      if (!queue) continue;
      bool found = false;
      (*queue)->inReader([&](platform::Db& db) {
        if (!db.tableExists(table)) return;
        found = true;
        (void)db.forEach("SELECT msg FROM \"" + table + "\" ORDER BY rowid", {}, [&](const platform::DbRow& row) {
          out.push_back(row.at(0).toText());
          return true;
        });
      });
      if (found) break;
    }
    return out;
  }
  // How many of `texts` are texts of the flood.
  static size_t floodTexts(const std::vector<std::string>& texts) {
    size_t n = 0;
    for (const auto& t : texts) n += t.rfind("flood ", 0) == 0;
    return n;
  }

  // Waits (real time, a guard against a hang) until `done` holds for what
  // the program stored, looking again every 50 ms: another process's
  // database has no event this one could wait on.
  bool waitForStored(const std::function<bool(const std::vector<std::string>&)>& done, double timeout) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
    for (;;) {
      if (done(stored())) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Every text of the flood (and `others`) once, else what is wrong.
  std::string everyTextOnce(const std::vector<std::string>& texts, const std::vector<std::string>& others) const {
    std::map<std::string, int> seen;
    for (const auto& t : texts) ++seen[t];
    std::vector<std::string> expected = others;
    for (int i = 0; i < floodSize_; ++i) expected.push_back(floodText(i));
    std::string wrong;
    size_t missing = 0, doubled = 0;
    for (const auto& t : expected) {
      const int n = seen.count(t) ? seen[t] : 0;
      if (n == 0 && ++missing <= 5) wrong += "missing \"" + t + "\"; ";
      if (n > 1 && ++doubled <= 5) wrong += "\"" + t + "\" " + std::to_string(n) + " times; ";
    }
    if (texts.size() != expected.size())
      wrong += std::to_string(texts.size()) + " rows for " + std::to_string(expected.size()) + " texts (" +
               std::to_string(missing) + " missing, " + std::to_string(doubled) + " doubled)";
    return wrong;
  }

  std::string serverLog() const { return prosody_.log(); }

  // The whole road of the tests: the flood sent while the user is away,
  // then `program` (with `args`) started, logging in and storing the flood
  // as it arrives, held (SIGSTOP) as soon as it has stored a first text,
  // and ended by SIGTERM (let go on to take it). What the end came to; a
  // failed step fails the running test.
  struct End {
    bool ended = false;
    std::string status;  // describeStatus() of how it ended
    std::string output;  // its standard output and error
    double seconds = 0;  // from SIGTERM to its end (the bench's measure)
    size_t storedWhenAsked = 0, storedAtTheEnd = 0;
  };
  End endWhileFlooding(const std::string& program, const std::vector<std::string>& args,
                       const std::function<void()>& whileRunning = {}) {
    End end;
    if (!colleagueOnline()) {
      ADD_FAILURE() << "the colleague did not come online\n" << serverLog();
      return end;
    }
    sendFlood();
    if (!serverHasAll(300)) {
      ADD_FAILURE() << "the chat server did not take the flood\n" << serverLog();
      return end;
    }
    ClientProgram running(program, args, home_, environment());
    if (!running.started()) {
      ADD_FAILURE() << program << " did not start";
      return end;
    }
    if (!waitForStored([](const auto& texts) { return !texts.empty(); }, 120)) {
      ADD_FAILURE() << "the program stored none of the flood\n" << running.output();
      return end;
    }
    // Held where it is while the test looks: what it had stored when the
    // end was asked is then exact, however slowly the test looks.
    if (!running.pause()) {
      ADD_FAILURE() << "the program could not be held\n" << running.output();
      return end;
    }
    if (whileRunning) whileRunning();
    end.storedWhenAsked = stored().size();
    const auto asked = std::chrono::steady_clock::now();
    const auto status = running.terminate(120);
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    end.output = running.output();
    end.storedAtTheEnd = stored().size();
    end.ended = status.has_value();
    if (status) end.status = describeStatus(*status);
    return end;
  }

  // "" when the program ended as it must (exit status 0, no sanitizer's or
  // heap check's report) and at once: while texts of the flood were still
  // arriving, not once it had stored them all; else what is wrong. (How
  // soon after SIGTERM is bench/programend's to measure: a loaded machine
  // stretches any time, not what the end waits for.)
  std::string endedAtOnce(const End& end) const {
    if (!end.ended) return "SIGTERM did not end the program\n" + end.output;
    std::string wrong;
    if (end.status != "exit status 0") wrong += end.status + "; ";
    if (const std::string report = crashReport(end.output); !report.empty()) wrong += report + "; ";
    const std::string counts = std::to_string(end.storedWhenAsked) + " of " + std::to_string(floodSize_) +
                               " texts were stored when the end was asked, " + std::to_string(end.storedAtTheEnd) +
                               " at the end; ";
    if (end.storedWhenAsked >= static_cast<size_t>(floodSize_))
      wrong += "the program had stored the whole flood before the end was asked: " + counts;
    else if (end.storedAtTheEnd >= static_cast<size_t>(floodSize_))
      wrong += "the program stored the rest of the flood before it ended: " + counts;
    return wrong;
  }

  // The next login of `program`: once it has logged in, the colleague sends
  // one more text, which the server hands over after what it kept; once
  // that and the whole flood are stored the program is ended. "" when every
  // text is there once, else what is wrong.
  std::string nextLoginHasEveryTextOnce(const std::string& program, const std::vector<std::string>& args) {
    const size_t logins = server_.requestsTo("client.do", "login").size();
    ClientProgram running(program, args, home_, environment());
    if (!running.started()) return program + " did not start";
    if (!waitForLogins(logins + 1, 120)) return "the program did not log in again\n" + running.output();
    send("after the login");
    const size_t all = static_cast<size_t>(floodSize_) + 1;
    const bool complete = waitForStored(
        [&](const auto& texts) {
          const std::set<std::string> distinct(texts.begin(), texts.end());
          return distinct.size() >= all && distinct.count("after the login");
        },
        600);
    const auto status = running.terminate(120);
    std::string wrong;
    if (!status) wrong += "SIGTERM did not end the program; ";
    else if (describeStatus(*status) != "exit status 0") wrong += describeStatus(*status) + "; ";
    if (!complete) wrong += std::to_string(stored().size()) + " texts stored after the next login; ";
    wrong += everyTextOnce(stored(), {"after the login"});
    if (!wrong.empty()) wrong += "\n" + running.output();
    return wrong;
  }

 private:
  class Counter : public platform::XmppClientDelegate {
   public:
    void xmppDidAcknowledge(platform::XmppClient&, uint64_t) override { ++acknowledged; }
    size_t acknowledged = 0;
  };

  static ProsodyServer::Options options(int floodSize) {
    ProsodyServer::Options o;
    o.keptPerUser = std::max(o.keptPerUser, 2 * floodSize);
    return o;
  }

  // The message databases under the program's documents (a "message.sqlite"
  // in a "log" folder: the chat's, and the item conversations' of the
  // content), none until they are made.
  std::vector<std::string> databases() const {
    std::vector<std::string> found;
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
      for (const auto& name : platform::fs::list(dir)) {
        const std::string path = platform::fs::join(dir, name);
        if (platform::fs::isDirectory(path)) walk(path);
        else if (name == "message.sqlite" && platform::fs::lastComponent(dir) == "log") found.push_back(path);
      }
    };
    walk(platform::fs::join(home_, "Documents"));
    return found;
  }

  const int floodSize_;
  ProsodyServer prosody_;
  TestServer server_;
  std::string home_;
  bool saved_ = false;
  std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
  platform::XmppClient colleague_;
  size_t sent_ = 0;
};

}  // namespace nimbra::test
