// Entry function of the chat engine's receive path as a whole: stanza text
// as the chat server writes it, read by libstrophe's parser as the stream
// reads it, handed over as the XMPP client hands it (room messages to the
// room first, then everything to the engine), into real store files.
//
// The input is one stanza per field (split at 0x01); the engine starts
// every input knowing two rooms, so room messages reach the stores.
// What must hold, stanza by stanza:
//   - a stanza the parser refuses, or one of type "error", stores nothing;
//   - a message delivered twice (a redelivery, a history replayed at a
//     join) adds no record the second time: one record per message;
//   - what is stored grows no faster than what came in (no expansion);
//   - no crash, no undefined behaviour, no leak (the sanitizers).
#include <libxml/parser.h>
#include <strophe.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/StreamGuard.h"
#include "platform/xmpp/StropheStanza.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingStanzaSink.h"
#include "tests/support/EngineParts.h"

namespace nimbra::fuzz {

namespace {

using platform::Stanza;

constexpr const char* kHost = "oa.example.cn";
// Inputs between two fresh store folders: each new sender makes a table,
// and the counts below read every table.
constexpr int kInputsPerStore = 200;
// Stanzas read of one input; a room remembers its last 200 messages to
// drop repeats, so the check of one record per message holds below that.
constexpr size_t kMaxStanzas = 64;

// The room list the engine knows at the start of every input.
constexpr const char* kRoomList =
    "<iq type='result' id='wang' to='wang@oa.example.cn/mobile'><rooms>"
    "<room id='r1' name='项目组|||li' subject='' type='room' jointime='1765591200'>"
    "<users><user loginid='li'/><user loginid='zhao'/><user loginid='wang'/></users></room>"
    "<room id='g2' name='旧名|||zhao' subject='新名' type='group' jointime='1765591200'>"
    "<users><user loginid='zhao'/><user loginid='wang'/></users></room></rooms></iq>";

struct Engine {
  std::shared_ptr<test::RecordingStanzaSink> sink = std::make_shared<test::RecordingStanzaSink>();
  std::shared_ptr<im::MessageData> chat;
  xmpp_ctx_t* strophe = nullptr;
  int inputs = 0;
};

std::string storeFolder() { return platform::fs::join(platform::fs::documentsDir(), "messager"); }

void newChat(Engine& e) {
  if (e.chat) {
    NIMBRA_FUZZ_CHECK(e.chat->waitForPictures(60));
    e.chat.reset();
    settle();
    std::error_code ec;
    std::filesystem::remove_all(storeFolder(), ec);
  }
  e.sink->sent.clear();
  e.sink->iqs.clear();
  e.chat = std::make_shared<im::MessageData>();
  e.chat->setStanzaSink(e.sink);
  im::EngineParts::session(*e.chat).myJID = std::string("wang@") + kHost + "/mobile";
}

Engine& engine() {
  static Engine e = [] {
    prepareProcess();
    platform::initializeXml();
    auto& data = Session::current();
    data.settings().setServerProtocol("https");
    data.settings().setServerIP(kHost);
    data.settings().setServerPort("");
    data.settings().setServerContext("ctx");
    data.login().setLoginID("wang");
    // The colleagues the receive path names senders by.
    const std::string folder = platform::fs::join(platform::fs::documentsDir(), "fuzz-chat-directory");
    auto opened = platform::DatabaseQueue::open(platform::fs::join(folder, "directory.sqlite"));
    if (!opened) failCheck("the directory database opens", __FILE__, __LINE__);
    auto queue = *opened;
    QuelorDBUtils::setDatabaseProvider([queue] { return DirectoryDatabase{queue, queue->path(), "oa.example.cn_"}; });
    NIMBRA_FUZZ_CHECK(QuelorDBUtils::createTable().ok());
    NIMBRA_FUZZ_CHECK(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(R"({"timestamp": "1", "data": [
      {"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang"},
      {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li"},
      {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"}]})")).ok());
    xmpp_initialize();
    Engine made;
    made.strophe = xmpp_ctx_new(nullptr, nullptr);
    return made;
  }();
  return e;
}

constexpr const char* kStreamOpen =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' from='oa.example.cn' version='1.0'>";

// The stanza as the stream hands it over: the relay's guard bounds the
// bytes, libstrophe's parser reads the text, the transport copies its tree
// into a Stanza. Refused (empty) where any of them refuses it. The copy
// must read as the tree written out and parsed again by libxml2 (the way
// the stream once handed stanzas over).
Stanza readAsTheStreamDoes(Engine& e, const std::string& text) {
  platform::StreamGuard guard;
  if (guard.feed(kStreamOpen) != platform::StreamGuard::Verdict::Fine ||
      guard.feed(text) != platform::StreamGuard::Verdict::Fine)
    return {};
  xmpp_stanza_t* parsed = xmpp_stanza_new_from_string(e.strophe, text.c_str());
  if (!parsed) return {};
  Stanza stanza = platform::stanzaFromStrophe(parsed);
  char* out = nullptr;
  size_t length = 0;
  if (xmpp_stanza_to_text(parsed, &out, &length) == XMPP_EOK && out) {
    auto read = Stanza::parse(std::string_view(out, length));
    if (read) NIMBRA_FUZZ_CHECK(stanza.toString() == read->toString());
    xmpp_free(e.strophe, out);
  }
  xmpp_stanza_release(parsed);
  return stanza;
}

// What the stores hold, in figures one stanza's handling can be checked by.
struct Stored {
  long long records = 0;  // rows of every conversation's table
  long long bytes = 0;    // their texts, pictures and clips
  long long recents = 0;  // recent chats
  std::string recentRows;
  bool operator==(const Stored&) const = default;
};

Stored stored(Engine& e) {
  Stored s;
  NIMBRA_FUZZ_CHECK(e.chat->waitForPictures(60));
  const std::string log = e.chat->messageSqlitePath();
  if (!log.empty() && platform::fs::exists(log)) {
    auto queue = platform::DatabaseQueue::open(log);
    NIMBRA_FUZZ_CHECK(static_cast<bool>(queue));
    (*queue)->inDatabase([&](platform::Db& db) {
      std::vector<std::string> tables;
      for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'detail%'"))
        tables.push_back(row.at(0).toText());
      for (const std::string& table : tables) {
        auto figures = db.query("SELECT count(*), total(length(msg)) + total(length(imageData)) + "
                                "total(length(speechData)) FROM " + platform::quoteIdentifier(table));
        NIMBRA_FUZZ_CHECK(figures.ok);
        for (const auto& row : figures) {
          s.records += row.at(0).toInt();
          s.bytes += static_cast<long long>(row.at(1).toDouble());
        }
      }
    });
  }
  const std::string lately = e.chat->latelySqlitePath();
  if (!lately.empty() && platform::fs::exists(lately)) {
    auto queue = platform::DatabaseQueue::open(lately);
    NIMBRA_FUZZ_CHECK(static_cast<bool>(queue));
    (*queue)->inDatabase([&](platform::Db& db) {
      auto rows = db.query("SELECT loginid, msg, unreadCount FROM Lately ORDER BY rowid");
      if (!rows.ok) return;  // no recent chat yet
      for (const auto& row : rows) {
        ++s.recents;
        for (size_t i = 0; i < row.columnCount(); ++i) s.recentRows += row.at(i).toText() + "\x01";
      }
    });
  }
  return s;
}

// Hands a stanza over as the client does: a room's own stanza to the room
// first (XmppRoom takes a room's groupchat messages and lets them on), the
// answer to a request to its waiter, everything else to the engine.
void deliver(Engine& e, const Stanza& stanza) {
  const std::string name = stanza.name();
  if (name == "iq" && (stanza.type() == "result" || stanza.type() == "error")) {
    for (auto it = e.sink->iqs.begin(); it != e.sink->iqs.end(); ++it) {
      if (it->stanza.id() != stanza.id()) continue;
      auto reply = std::move(it->reply);
      e.sink->iqs.erase(it);
      if (stanza.type() == "result") reply(stanza);
      else reply(platform::Error(platform::Error::Code::ServerError, "refused"));
      return;
    }
  }
  if (name == "message" && stanza.type() == "groupchat") {
    auto from = platform::Jid::parse(stanza.from());
    if (from && from->domain() == std::string("conference.") + kHost &&
        e.chat->rooms().facts(from->node()).has_value())
      e.chat->xmppRoomDidReceiveMessage(stanza);
  }
  e.chat->xmppStreamDidReceive(stanza);
}

}  // namespace

int chatStanza(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.inputs++ % kInputsPerStore == 0) newChat(e);
  e.sink->sent.clear();
  e.sink->iqs.clear();
  deliver(e, *Stanza::parse(kRoomList));

  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t count = 0; start <= all.size() && count < kMaxStanzas; ++count) {
    size_t end = all.find('\x01', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string text(all.substr(start, end - start));
    start = end + 1;

    const Stored before = stored(e);
    const Stanza stanza = readAsTheStreamDoes(e, text);
    if (stanza.empty()) {
      // Refused: nothing of it reaches the engine, nothing is stored.
      NIMBRA_FUZZ_CHECK(stored(e) == before);
      continue;
    }
    deliver(e, stanza);
    settle();
    const Stored after = stored(e);
    if (stanza.type() == "error") NIMBRA_FUZZ_CHECK(after == before);
    // Face codes are shown by name ("/tp" as "[微笑]"): under three times
    // the text; anything beyond four times came from nowhere.
    NIMBRA_FUZZ_CHECK(after.bytes - before.bytes <= 4 * static_cast<long long>(text.size()) + 256);
    if (stanza.name() == "message" && !stanza.attribute("id").empty()) {
      // The same message again, known by its id, adds no record (a message
      // without an id is kept at each delivery: it cannot be told from a
      // second one of the same words).
      deliver(e, stanza);
      settle();
      NIMBRA_FUZZ_CHECK(stored(e).records == after.records);
    }
  }
  settle();
  return 0;
}

// Entry function of the stream's guard: the input is what a server sends
// after it opened the stream. What must hold:
//   - the verdict and the bytes passed do not depend on how the bytes are
//     split into reads;
//   - libxml2's parser, reading what the guard passed, builds nothing past
//     the bounds: the guard never counts less than a real parser builds.
namespace {

struct ParserCounts {
  platform::StreamBounds bounds;
  int depth = 0;  // open elements, the stream's root included
  size_t elements = 0;
  std::vector<size_t> children = std::vector<size_t>(64, 0);
  bool over = false;

  static void start(void* self, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                    const xmlChar**) {
    auto* c = static_cast<ParserCounts*>(self);
    const size_t parent = static_cast<size_t>(c->depth);
    if (parent >= 1) {
      if (parent == 1) c->elements = 0;
      if (parent > c->bounds.maxDepth || ++c->elements > c->bounds.maxElements) c->over = true;
      if (parent >= 2 && parent < c->children.size() && ++c->children[parent] > c->bounds.maxChildren)
        c->over = true;
    }
    ++c->depth;
    if (static_cast<size_t>(c->depth) < c->children.size()) c->children[c->depth] = 0;
  }
  static void end(void* self, const xmlChar*, const xmlChar*, const xmlChar*) { --static_cast<ParserCounts*>(self)->depth; }
};

}  // namespace

int chatStreamGuard(const uint8_t* data, size_t size) {
  platform::StreamBounds bounds;
  bounds.maxDepth = 4;
  bounds.maxElements = 16;
  bounds.maxChildren = 4;
  bounds.maxBytes = 512;
  const std::string text = std::string(kStreamOpen) + std::string(reinterpret_cast<const char*>(data), size);

  platform::StreamGuard whole(bounds);
  const auto verdict = whole.feed(text);
  const size_t passed = whole.passed();
  NIMBRA_FUZZ_CHECK(passed <= text.size());

  const size_t step = 1 + (size == 0 ? 0 : data[0] % 7);
  platform::StreamGuard split(bounds);
  size_t splitPassed = 0;
  auto splitVerdict = platform::StreamGuard::Verdict::Fine;
  for (size_t at = 0; at < text.size() && splitVerdict == platform::StreamGuard::Verdict::Fine; at += step) {
    splitVerdict = split.feed(std::string_view(text).substr(at, step));
    splitPassed += split.passed();
  }
  NIMBRA_FUZZ_CHECK(splitVerdict == verdict);
  NIMBRA_FUZZ_CHECK(splitPassed == passed);

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof(sax));
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &ParserCounts::start;
  sax.endElementNs = &ParserCounts::end;
  ParserCounts counts;
  counts.bounds = bounds;
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, &counts, nullptr, 0, nullptr);
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseChunk(parser, text.data(), static_cast<int>(passed), 1);
  xmlFreeParserCtxt(parser);
  NIMBRA_FUZZ_CHECK(!counts.over);
  return 0;
}

}  // namespace nimbra::fuzz
