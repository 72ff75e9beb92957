/*
 * Plays an XMPP server on a loopback port, for one client connection at a time, and records what
 * the client does so that a test can check it. One thread runs loop(): it accepts connections,
 * feeds bytes to a StreamReader and answers the elements in onElement(), which leads the client
 * through TLS, login, binding and stream management. The test reads results and changes options
 * under one mutex, and hands over work on the connection itself as commands for the peer thread.
 * Reader callbacks leave flags instead of replacing or closing the reader; readClient() acts on
 * them once the parser has returned.
 */
#include "tests/support/ScriptedXmppPeer.h"

#include <arpa/inet.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/base/Crypto.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

namespace {

constexpr const char* kNsTls = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char* kNsSasl = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr const char* kNsBind = "urn:ietf:params:xml:ns:xmpp-bind";
constexpr const char* kNsSm = "urn:xmpp:sm:3";
constexpr const char* kNsStreams = "http://etherx.jabber.org/streams";

using platform::Stanza;

std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// The server side of SCRAM (RFC 5802), written from the RFC rather than
// shared with the client's code, so that a fault in one does not hide in
// the other.
namespace scram {

// Every name but "SCRAM-SHA-256" gets SHA-1, so a further mechanism needs its own case here before
// it is offered.
const EVP_MD* digestOf(const std::string& mechanism) {
  return mechanism == "SCRAM-SHA-256" ? EVP_sha256() : EVP_sha1();
}

std::string hmac(const EVP_MD* md, const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
       out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hash(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// The result is as long as the digest, 20 bytes with SHA-1 and 32 with SHA-256, because SCRAM
// takes one PBKDF2 block of the hash's own size.
std::string saltedPassword(const EVP_MD* md, const std::string& password, const std::string& salt, int iterations) {
  std::string out(EVP_MD_get_size(md), '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations, md,
                    static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// The value of attribute `name` in "a=1,b=2" ("" when absent).
std::string attribute(const std::string& message, char name) {
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find(',', start);
    if (end == std::string::npos) end = message.size();
    // Only the first "=" of a part separates name from value, so base64 padding stays in the
    // value: in "r=abc,s=QUI=,i=4096", 's' gives "QUI=".
    if (end - start >= 2 && message[start] == name && message[start + 1] == '=')
      return message.substr(start + 2, end - start - 2);
    start = end + 1;
  }
  return {};
}

// "=2C" and "=3D" back to "," and "=".
std::string unescapeName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The extra step of two, with the loop's own, passes the whole escape: "a=2Cb" becomes "a,b".
    // Near the end compare() looks at fewer than three characters and simply finds no match.
    if (name.compare(i, 3, "=2C") == 0) out += ',', i += 2;
    else if (name.compare(i, 3, "=3D") == 0) out += '=', i += 2;
    else out += name[i];
  }
  return out;
}

}  // namespace scram

// Reads the client's stream with libxml2's push parser and hands over each
// complete top-level element; a new reader starts each restarted stream.
class StreamReader {
 public:
  // Called at the stream's start tag, without waiting for its end, since the server has to answer
  // while the stream is still open.
  std::function<void()> onOpen;
  std::function<void(Stanza)> onElement;
  std::function<void()> onClose;

  StreamReader() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    // libxml2 calls the namespace-aware startElementNs and endElementNs only when this mark is
    // set.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &StreamReader::start;
    sax.endElementNs = &StreamReader::end;
    sax.characters = &StreamReader::characters;
    ctx_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    doc_ = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  }
  // An element cut off halfway still hangs in doc_, so freeing the document frees it too.
  ~StreamReader() {
    xmlFreeParserCtxt(ctx_);
    xmlFreeDoc(doc_);
  }
  bool feed(const char* data, size_t size) { return xmlParseChunk(ctx_, data, static_cast<int>(size), 0) == 0; }

 private:
  static void start(void* self, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                    int nbAttributes, int, const xmlChar** attributes) {
    auto* r = static_cast<StreamReader*>(self);
    // Depth 0 is the stream's own start tag: it is announced and gets no node, so each of its
    // children is built as the root of a small tree of its own.
    if (r->depth_++ == 0) {
      if (r->onOpen) r->onOpen();
      return;
    }
    xmlNodePtr node = xmlNewDocNode(r->doc_, nullptr, localname, nullptr);
    if (r->current_) xmlAddChild(r->current_, node);
    else xmlDocSetRootElement(r->doc_, node);
    if (uri) {
      // A child in its parent's namespace shares the parent's declaration; otherwise the namespace
      // is declared on the node itself, without a prefix. The URIs are compared as text.
      xmlNsPtr parentNs = r->current_ ? r->current_->ns : nullptr;
      if (parentNs && str(parentNs->href) == str(uri)) node->ns = parentNs;
      else xmlSetNs(node, xmlNewNs(node, uri, nullptr));
    }
    for (int i = 0; i < nbAttributes; ++i) {
      // libxml2 passes five pointers for an attribute: local name, prefix, URI, start and end of
      // the value. The value has no terminating zero, hence the copy by length. Only the local
      // name is kept.
      const xmlChar** a = attributes + i * 5;
      std::string value(reinterpret_cast<const char*>(a[3]), a[4] - a[3]);
      xmlNewProp(node, a[0], reinterpret_cast<const xmlChar*>(value.c_str()));
    }
    r->current_ = node;
  }
  static void end(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* r = static_cast<StreamReader*>(self);
    if (--r->depth_ == 0) {
      if (r->onClose) r->onClose();
      return;
    }
    xmlNodePtr node = r->current_;
    // The parent of a top-level element is the document, not an element, so current_ falls back to
    // null there.
    r->current_ = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
    // Depth 1 after the decrement means a direct child of the stream has just ended. It is copied
    // out and its nodes freed before the callback, so that a long stream does not pile up in doc_.
    if (r->depth_ == 1) {
      Stanza element = Stanza::copyOf(node);
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      if (r->onElement) r->onElement(std::move(element));
    }
  }
  static void characters(void* self, const xmlChar* text, int length) {
    auto* r = static_cast<StreamReader*>(self);
    // Text directly under the stream, such as whitespace sent to keep the connection alive, has no
    // current element and is dropped.
    if (r->current_) xmlNodeAddContentLen(r->current_, text, length);
  }

  xmlParserCtxtPtr ctx_;
  xmlDocPtr doc_;
  xmlNodePtr current_ = nullptr;
  int depth_ = 0;
};

}  // namespace

struct ScriptedXmppPeer::Impl {
  // The fields the setters change are read under the mutex. The domain, accounts and mechanisms
  // are read without it, as nothing writes them after the constructor; a setter for one of them
  // would need the lock at each read.
  ScriptedPeerOptions options;
  std::unique_ptr<TestCertificateAuthority> ca;
  SSL_CTX* tls = nullptr;
  int listenFd = -1;
  // An eventfd that cuts the poll in loop() short when a command is posted or the peer is to end.
  int wakeFd = -1;
  int port = 0;
  std::thread thread;
  std::atomic<bool> quit{false};

  mutable std::mutex mutex;  // guards what the test reads and the commands
  std::vector<std::string> events;
  std::vector<Received> stanzas;
  bool sawAuth = false;
  // Stays -1 until the client reports a count, so that a reported 0 can be told from no report.
  long long clientCount = -1;
  size_t clientReports = 0;
  int connections = 0;
  bool isConnected = false;
  std::deque<std::function<void()>> commands;
  std::function<std::string(const Stanza&)> responder;
  // Added to the count in the answer to a resumption only; acknowledgements keep giving the real
  // count.
  long long resumedCountAhead = 0;

  // Peer thread only.
  struct Session {
    std::string jid;
    uint32_t handled = 0;  // the client's stanzas counted
  };
  // Kept by session id across connections, so that a client that reconnects can resume with the
  // count it had.
  std::map<std::string, Session> sessions;
  int nextSession = 1;
  int fd = -1;
  SSL* ssl = nullptr;
  std::unique_ptr<StreamReader> reader;
  // Set inside a reader callback when the client's next bytes begin a new stream. Making the new
  // reader there would destroy the parser that is still running.
  bool restart = false;
  std::string closeAfterRead;  // set while the reader runs, acted on after it
  bool authenticated = false;
  // A SCRAM exchange under way on this connection.
  struct ScramExchange {
    std::string mechanism, login, clientFirstBare, serverFirst, nonce, salt;
    int iterations = 4096;
  };
  std::optional<ScramExchange> exchange;
  std::string user;
  std::string boundJid;
  std::string sessionId;  // the stream-management session of this connection
  bool smEnabled = false;
  // The binding's answer, held until what was read with it is handled.
  std::string bindAnswer;

  // Takes the mutex itself, which is not recursive, so it must not be called with the lock held.
  void log(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }

  void post(std::function<void()> command) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    // Several posts before the thread wakes add up in the eventfd and are cleared by one read,
    // which is enough because runCommands() takes the whole queue.
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof(one));
  }

  void write(const std::string& text) {
    // Without a client the text is dropped, so a command that comes after a disconnection does no
    // harm.
    if (fd < 0) return;
    if (ssl) {
      SSL_write(ssl, text.data(), static_cast<int>(text.size()));
    } else {
      size_t done = 0;
      while (done < text.size()) {
        // send() may take only a part of the text, hence the loop. MSG_NOSIGNAL covers this
        // branch; the TLS branch relies on loop() having blocked SIGPIPE.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
  }

  // Destroys the reader, so it must not run inside a reader callback; those set closeAfterRead
  // instead. A second call finds no client and logs nothing, which gives each connection one
  // closing event. TLS is not shut down first: the client just sees the connection end.
  void closeClient(const char* why) {
    if (fd < 0) return;
    if (ssl) {
      SSL_free(ssl);
      ssl = nullptr;
    }
    ::close(fd);
    fd = -1;
    reader.reset();
    log(why);
    std::lock_guard lock(mutex);
    isConnected = false;
  }

  void accept() {
    int client = ::accept(listenFd, nullptr, nullptr);
    if (client < 0) return;
    bool take;
    {
      std::lock_guard lock(mutex);
      take = options.acceptLogins;
      // Refused connections count as well, so a test can see a client's attempts while logins are
      // turned away.
      ++connections;
    }
    if (!take) {
      ::close(client);
      log("refused connection");
      return;
    }
    // A new connection displaces the one still open, as when a client comes back before the peer
    // has noticed its loss.
    closeClient("disconnect");
    fd = client;
    // What belongs to one connection starts afresh; the stream-management sessions stay, or no
    // resumption could succeed.
    authenticated = false;
    exchange.reset();
    smEnabled = false;
    sessionId.clear();
    user.clear();
    boundJid.clear();
    bindAnswer.clear();
    newReader();
    {
      std::lock_guard lock(mutex);
      isConnected = true;
    }
    log("connect");
  }

  void newReader() {
    reader = std::make_unique<StreamReader>();
    reader->onOpen = [this] { openStream(); };
    reader->onElement = [this](Stanza element) { onElement(element); };
    reader->onClose = [this] {
      // The closing tag has to be answered before the connection goes, so the close itself waits
      // until the reader is done.
      log("close");
      write("</stream:stream>");
      closeAfterRead = "disconnect";
    };
  }

  void openStream() {
    {
      std::lock_guard lock(mutex);
      if (options.silent) return;
    }
    write("<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
          "from='" + options.domain + "' id='s" + std::to_string(std::rand()) + "' version='1.0'>");
    std::string features = "<stream:features>";
    // The features follow the state of the connection. A full login opens three streams: the first
    // offers TLS alone, the second the login mechanisms, the third binding and stream management.
    // With offerStartTls off, the first already offers the mechanisms.
    if (!ssl && options.offerStartTls) {
      features += std::string("<starttls xmlns='") + kNsTls + "'><required/></starttls>";
    } else if (!authenticated) {
      // Without TLS a careless client would send its password in clear here.
      features += std::string("<mechanisms xmlns='") + kNsSasl + "'>";
      for (const std::string& mechanism : options.mechanisms) features += "<mechanism>" + mechanism + "</mechanism>";
      features += "</mechanisms>";
    } else {
      features += std::string("<bind xmlns='") + kNsBind + "'/>";
      if (options.offerStreamManagement) features += std::string("<sm xmlns='") + kNsSm + "'/>";
    }
    write(features + "</stream:features>");
  }

  void onElement(const Stanza& element) {
    std::string name = element.name();
    std::string ns = element.ns();
    // Negotiation elements and the binding return before the counting below, so they appear
    // neither in `stanzas` nor in the handled count.
    if (ns == kNsTls && name == "starttls") return startTls();
    if (ns == kNsSasl) return authenticate(element);
    if (ns == kNsSm) return streamManagement(element);
    if (ns == kNsStreams && name == "error") return streamError(element);
    if (name == "iq" && element.child("bind", kNsBind)) return bind(element);
    if (name != "message" && name != "presence" && name != "iq") return;
    // Counted before the responder runs, so that an acknowledgement asked for later includes this
    // stanza whatever the answer to it was.
    if (smEnabled) ++sessions[sessionId].handled;
    log("stanza " + element.toString());
    std::function<std::string(const Stanza&)> respond;
    {
      std::lock_guard lock(mutex);
      stanzas.push_back({connections, element});
      // The responder is copied and called without the lock, so it may use the peer's own
      // accessors and setters without a deadlock.
      respond = responder;
    }
    if (respond) {
      std::string reply = respond(element);
      if (!reply.empty()) write(reply);
    }
  }

  // The client ended the stream with an error: its condition, and the
  // elements of other namespaces that say more, as "stream error
  // undefined-condition handled-count-too-high h=5 send-count=1".
  void streamError(const Stanza& error) {
    std::string event = "stream error";
    for (xmlNodePtr c = error.root() ? error.root()->children : nullptr; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      event += " " + Stanza::nameOf(c);
      for (const char* attribute : {"h", "send-count"}) {
        const std::string value = Stanza::attributeOf(c, attribute);
        if (!value.empty()) event += std::string(" ") + attribute + "=" + value;
      }
    }
    log(event);
  }

  void startTls() {
    log("starttls");
    // Goes out while `ssl` is still null, hence in clear, as the client expects it. Once `ssl` is
    // set, write() would send it through a TLS session with no handshake done.
    write(std::string("<proceed xmlns='") + kNsTls + "'/>");
    ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    // The socket is blocking, so the peer thread waits here until the handshake ends; posted
    // commands wait with it.
    if (SSL_accept(ssl) != 1) {
      closeAfterRead = "tls failed";
      return;
    }
    restart = true;
  }

  void authenticate(const Stanza& element) {
    {
      std::lock_guard lock(mutex);
      // Set by any element of the SASL namespace, before it is decoded or checked, so a refused or
      // malformed attempt counts as well.
      sawAuth = true;
    }
    if (element.name() == "response") return scramResponse(element);
    if (element.name() != "auth") return;
    auto decoded = platform::base64Decode(element.text());
    std::string message = decoded ? platform::stringFromBytes(*decoded) : "";
    const std::string mechanism = element.attribute("mechanism");
    const bool offered =
        std::find(options.mechanisms.begin(), options.mechanisms.end(), mechanism) != options.mechanisms.end();
    if (offered && mechanism.rfind("SCRAM-", 0) == 0) return scramFirst(mechanism, message);
    // PLAIN carries an authorisation name, the login and the password, parted by zero bytes. For
    // "\0anna\0demo" the zeros are at 0 and 5, giving "anna" and "demo". With fewer than two zeros
    // both stay empty.
    size_t first = message.find('\0');
    size_t second = first == std::string::npos ? first : message.find('\0', first + 1);
    std::string login = second == std::string::npos ? "" : message.substr(first + 1, second - first - 1);
    std::string password = second == std::string::npos ? "" : message.substr(second + 1);
    // Logged before the check, so that refused attempts show too, marked when they came without
    // TLS.
    log("auth " + mechanism + " " + login + (ssl ? "" : " in clear"));
    auto account = options.accounts.find(login);
    if (!offered || mechanism != "PLAIN" || account == options.accounts.end() || account->second != password)
      return refuseLogin();
    succeed(login, "");
  }

  void refuseLogin() {
    log("auth refused");
    exchange.reset();
    // The connection and its stream stay open, so the client may try another login on them.
    write(std::string("<failure xmlns='") + kNsSasl + "'><not-authorized/></failure>");
  }

  // The client-first message "n,,n=<login>,r=<nonce>": the challenge
  // carries the client's nonce with the peer's appended, a salt and the
  // iteration count.
  void scramFirst(const std::string& mechanism, const std::string& message) {
    // Only a client that neither uses channel binding nor names another identity to act as is
    // taken; any other header is refused.
    if (message.rfind("n,,", 0) != 0) return refuseLogin();
    ScramExchange x;
    x.mechanism = mechanism;
    x.clientFirstBare = message.substr(3);
    x.login = scram::unescapeName(scram::attribute(x.clientFirstBare, 'n'));
    const std::string clientNonce = scram::attribute(x.clientFirstBare, 'r');
    log("auth " + mechanism + " " + x.login + (ssl ? "" : " in clear"));
    if (clientNonce.empty()) return refuseLogin();
    x.nonce = clientNonce + platform::hexString(platform::randomBytes(12), false);
    x.salt = platform::stringFromBytes(platform::randomBytes(16));
    // Kept exactly as sent, because both sides sign this text: a difference of one character would
    // make a correct proof fail.
    x.serverFirst = "r=" + x.nonce + ",s=" + platform::base64Encode(std::string_view(x.salt)) +
                    ",i=" + std::to_string(x.iterations);
    ScramSuccess shortcut;
    ScramSignature kind;
    {
      std::lock_guard lock(mutex);
      shortcut = options.scramSuccess;
      kind = options.scramSignature;
    }
    // Both shortcuts log the client in without a proof and without looking up the account, for
    // tests of a client that must not accept this. This one sends no challenge at all; BeforeProof
    // sends it and does not wait for the response.
    if (shortcut == ScramSuccess::InsteadOfChallenge) {
      log("scram skipped");
      return succeed(x.login, unprovedFinal(kind));
    }
    write(std::string("<challenge xmlns='") + kNsSasl + "'>" + platform::base64Encode(std::string_view(x.serverFirst)) +
          "</challenge>");
    if (shortcut == ScramSuccess::BeforeProof) {
      log("scram skipped");
      return succeed(x.login, unprovedFinal(kind));
    }
    // An unknown login is challenged like a known one and refused only at its response.
    exchange = std::move(x);
  }

  // The client-final message: its proof is checked against the account's
  // password, then the success carries the server's signature as scripted.
  void scramResponse(const Stanza& element) {
    if (!exchange) return refuseLogin();
    // Taken out before any check, so an exchange serves one response; after a failure the client
    // has to begin again with a new nonce and salt.
    ScramExchange x = std::move(*exchange);
    exchange.reset();
    auto decoded = platform::base64Decode(element.text());
    const std::string clientFinal = decoded ? platform::stringFromBytes(*decoded) : "";
    const size_t proofAt = clientFinal.rfind(",p=");
    if (proofAt == std::string::npos || scram::attribute(clientFinal, 'r') != x.nonce) return refuseLogin();
    // The part before the proof is cut from the received text, not put together again, since the
    // client signed exactly these bytes.
    const std::string withoutProof = clientFinal.substr(0, proofAt);
    auto proof = platform::base64Decode(scram::attribute(clientFinal, 'p'));
    auto account = options.accounts.find(x.login);
    if (!proof || account == options.accounts.end()) return refuseLogin();

    const EVP_MD* md = scram::digestOf(x.mechanism);
    const std::string authMessage = x.clientFirstBare + "," + x.serverFirst + "," + withoutProof;
    // Gives the salted password and the signature made directly with the named key. That signature
    // is the right one for "Server Key"; the client's is made with the hash of its key, so only
    // the salted password is used from the first call.
    auto signatureWith = [&](const std::string& password, const char* key) {
      const std::string salted = scram::saltedPassword(md, password, x.salt, x.iterations);
      return std::make_pair(salted, scram::hmac(md, scram::hmac(md, salted, key), authMessage));
    };
    // ClientKey = proof XOR HMAC(StoredKey, AuthMessage); H(ClientKey) must be StoredKey.
    const std::string salted = signatureWith(account->second, "Client Key").first;
    const std::string storedKey = scram::hash(md, scram::hmac(md, salted, "Client Key"));
    const std::string clientSignature = scram::hmac(md, storedKey, authMessage);
    std::string clientKey = platform::stringFromBytes(*proof);
    // A proof of another length than the digest could not be undone byte by byte, and the loop
    // below would read past the shorter string.
    if (clientKey.size() != clientSignature.size()) return refuseLogin();
    for (size_t i = 0; i < clientKey.size(); ++i) clientKey[i] = static_cast<char>(clientKey[i] ^ clientSignature[i]);
    if (scram::hash(md, clientKey) != storedKey) return refuseLogin();
    log("scram proof");

    ScramSignature kind;
    {
      std::lock_guard lock(mutex);
      kind = options.scramSignature;
    }
    std::string serverFinal;
    // The wrong signature comes from the password with an "x" added: correct in form and length,
    // so only a client that really compares it notices.
    if (kind == ScramSignature::Right)
      serverFinal = "v=" + platform::base64Encode(std::string_view(signatureWith(account->second, "Server Key").second));
    else if (kind == ScramSignature::Wrong)
      serverFinal = "v=" + platform::base64Encode(std::string_view(signatureWith(account->second + "x", "Server Key").second));
    else
      serverFinal = unprovedFinal(kind);
    succeed(x.login, serverFinal);
  }

  // The success data of a peer that proves nothing.
  static std::string unprovedFinal(ScramSignature kind) {
    switch (kind) {
      case ScramSignature::Empty: return "v=";
      case ScramSignature::Undecodable: return "v=%%not*base64%%";
      case ScramSignature::Wrong:
        // Random bytes here, as no proof was checked and no key worked out.
        return "v=" + platform::base64Encode(std::string_view(platform::stringFromBytes(platform::randomBytes(32))));
      // Without an exchange there is no right signature to give, so Right is answered like
      // Missing, with no data.
      case ScramSignature::Right:
      case ScramSignature::Missing: break;
    }
    return "";
  }

  void succeed(const std::string& login, const std::string& additionalData) {
    user = login;
    authenticated = true;
    // The data is base64-encoded here, so an Empty signature arrives as "dj0=", the encoding of
    // "v=". With no data the element is empty.
    write(std::string("<success xmlns='") + kNsSasl + "'>" +
          (additionalData.empty() ? std::string() : platform::base64Encode(std::string_view(additionalData))) +
          "</success>");
    restart = true;
  }

  void bind(const Stanza& iq) {
    std::string resource = Stanza::textOf(Stanza::childOf(iq.child("bind", kNsBind), "resource"));
    // A client that names no resource gets "peer"; login "anna" then binds "anna@<domain>/peer".
    if (resource.empty()) resource = "peer";
    boundJid = user + "@" + options.domain + "/" + resource;
    log("bind " + resource);
    std::string answer = "<iq type='result' id='" + iq.id() + "'><bind xmlns='" + std::string(kNsBind) + "'><jid>" +
                         boundJid + "</jid></bind></iq>";
    bool later;
    {
      std::lock_guard lock(mutex);
      later = options.bindingAnsweredAfterRead;
    }
    // Held until readClient() has fed everything that came in the same read, so the peer handles
    // what the client sent along with the binding before answering it.
    if (later) bindAnswer = std::move(answer);
    else write(answer);
  }

  void streamManagement(const Stanza& element) {
    std::string name = element.name();
    if (name == "a" || name == "resume") {
      std::lock_guard lock(mutex);
      // The leading zero turns a missing count into 0 where stoll() would throw on an empty
      // string; "5" becomes "05" and still reads as 5.
      clientCount = std::stoll("0" + element.attribute("h"));
      ++clientReports;
    }
    // A held answer means the binding is not complete yet, so stream management is asked for too
    // early.
    if (name == "enable" && !bindAnswer.empty()) {
      log("enable refused");
      write("<failed xmlns='" + std::string(kNsSm) +
            "'><unexpected-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></failed>");
    } else if (name == "enable") {
      sessionId = "sm-" + std::to_string(nextSession++);
      // Counting starts at zero with the stanza after the enabling; what came before is not part
      // of the session.
      sessions[sessionId] = Session{boundJid, 0};
      smEnabled = true;
      log("enable");
      write("<enabled xmlns='" + std::string(kNsSm) + "' id='" + sessionId + "' resume='true'/>");
    } else if (name == "resume") {
      std::string previd = element.attribute("previd");
      bool allow;
      long long ahead;
      {
        std::lock_guard lock(mutex);
        allow = options.allowResumption;
        ahead = resumedCountAhead;
      }
      auto it = sessions.find(previd);
      // The connection stays open after a refusal, and the client can still bind a new resource on
      // it.
      if (!allow || it == sessions.end()) {
        log("resume refused");
        write("<failed xmlns='" + std::string(kNsSm) +
              "'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></failed>");
        return;
      }
      log("resume " + previd);
      // Taking over the old id lets further stanzas add to the old count.
      sessionId = previd;
      boundJid = it->second.jid;
      smEnabled = true;
      // With 3 stanzas handled and 2 ahead the answer says 5, more than the client sent in the
      // session.
      write("<resumed xmlns='" + std::string(kNsSm) + "' previd='" + previd + "' h='" +
            std::to_string(static_cast<long long>(it->second.handled) + ahead) + "'/>");
    } else if (name == "r") {
      bool ack;
      {
        std::lock_guard lock(mutex);
        ack = options.acknowledge;
      }
      log("ack-request");
      // With acknowledgements off the request is only logged, so the client's stanzas stay
      // unconfirmed.
      if (ack && smEnabled)
        write("<a xmlns='" + std::string(kNsSm) + "' h='" + std::to_string(sessions[sessionId].handled) + "'/>");
    }
  }

  void readClient() {
    char buffer[8192];
    int n;
    if (ssl) {
      n = SSL_read(ssl, buffer, sizeof(buffer));
    } else {
      n = static_cast<int>(::recv(fd, buffer, sizeof(buffer), 0));
    }
    // An orderly end and an error are treated alike: the connection is over.
    if (n <= 0) {
      closeClient("disconnect");
      return;
    }
    // Elements after a restart point (the TLS handshake, a SASL success)
    // belong to the next stream; clients wait for the reply before
    // sending more, so a restart always falls between reads.
    reader->feed(buffer, static_cast<size_t>(n));
    if (!bindAnswer.empty()) write(std::exchange(bindAnswer, std::string()));
    // Comes before the restart, since closing has already destroyed the reader and leaves no
    // stream to begin anew.
    if (!closeAfterRead.empty()) {
      closeClient(std::exchange(closeAfterRead, std::string()).c_str());
      return;
    }
    if (restart && fd >= 0) {
      restart = false;
      newReader();
    }
  }

  void runCommands() {
    std::deque<std::function<void()>> pending;
    {
      std::lock_guard lock(mutex);
      // The commands run after the lock is released, because they log, and log() takes the same
      // mutex. One posted meanwhile waits for the next round.
      pending.swap(commands);
    }
    for (auto& command : pending) command();
  }

  void loop() {
    // OpenSSL writes to the socket without MSG_NOSIGNAL, so a client that has gone would raise
    // SIGPIPE and end the whole test program. Blocked in this thread, it leaves only a failed
    // write.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!quit) {
      pollfd fds[3] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
      int count = fd >= 0 ? 3 : 2;
      // A TLS record may hold more than one read takes. The rest then lies decrypted inside
      // OpenSSL, where poll() cannot see it, so the loop goes on without waiting.
      bool pending = ssl && SSL_pending(ssl) > 0;
      ::poll(fds, count, pending ? 0 : 50);
      if (fds[1].revents & POLLIN) {
        uint64_t value;
        (void)!::read(wakeFd, &value, sizeof(value));
      }
      runCommands();
      if (fds[0].revents & POLLIN) accept();
      // A command run above may have closed the client after the poll, hence the test of `fd`
      // again.
      if (fd >= 0 && (pending || (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))))) readClient();
    }
    closeClient("disconnect");
  }
};

ScriptedXmppPeer::ScriptedXmppPeer(ScriptedPeerOptions options) : impl_(std::make_unique<Impl>()) {
  platform::initializeXml();
  Impl& p = *impl_;
  p.options = std::move(options);
  // The object's address keeps the directories of peers living at the same time apart.
  std::string dir = sandboxRoot() + "/xmpp-peer-" + std::to_string(reinterpret_cast<uintptr_t>(this));
  p.ca = std::make_unique<TestCertificateAuthority>(dir);
  ServerCertificate cert = p.ca->issue("peer", p.options.certificateNames);
  p.tls = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(p.tls, cert.certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(p.tls, cert.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("scripted peer: cannot load its certificate");

  p.listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(p.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  // The port is left at 0, so the system picks a free one; getsockname() below tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(p.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(p.listenFd, 4) != 0)
    throw std::runtime_error("scripted peer: cannot listen");
  socklen_t length = sizeof(address);
  ::getsockname(p.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  p.port = ntohs(address.sin_port);
  p.wakeFd = ::eventfd(0, EFD_NONBLOCK);
  // Started last, when all it uses is set up. The socket listens already, so a client connecting
  // as soon as the constructor returns waits in the queue.
  p.thread = std::thread([&p] { p.loop(); });
}

ScriptedXmppPeer::~ScriptedXmppPeer() {
  impl_->quit = true;
  uint64_t one = 1;
  (void)!::write(impl_->wakeFd, &one, sizeof(one));
  // The thread closes its client and frees the TLS session on its way out, so the descriptors and
  // the TLS context may go only after it has ended.
  impl_->thread.join();
  ::close(impl_->listenFd);
  ::close(impl_->wakeFd);
  SSL_CTX_free(impl_->tls);
}

int ScriptedXmppPeer::port() const { return impl_->port; }
const std::string& ScriptedXmppPeer::caFile() const { return impl_->ca->caFile(); }

platform::XmppConfig ScriptedXmppPeer::config(const std::string& login, const std::string& password) const {
  platform::XmppConfig config;
  config.host = "localhost";
  config.port = impl_->port;
  // The login must form a valid address with the domain, as the result is used without a check.
  config.jid = *platform::Jid::make(login, impl_->options.domain, "mobile");
  config.password = password;
  config.caFile = impl_->ca->caFile();
  return config;
}

std::vector<std::string> ScriptedXmppPeer::events() const {
  std::lock_guard lock(impl_->mutex);
  // A copy, as the peer thread may add events the moment the lock is released.
  return impl_->events;
}

std::vector<ScriptedXmppPeer::Received> ScriptedXmppPeer::stanzas() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stanzas;
}

size_t ScriptedXmppPeer::stanzaCount() const {
  std::lock_guard lock(impl_->mutex);
  // Lets a waiting test poll the number without copying the stanzas each time.
  return impl_->stanzas.size();
}

long long ScriptedXmppPeer::clientCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clientCount;
}

size_t ScriptedXmppPeer::clientReports() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clientReports;
}

bool ScriptedXmppPeer::sawAuthentication() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sawAuth;
}

int ScriptedXmppPeer::connectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

bool ScriptedXmppPeer::connected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->isConnected;
}

void ScriptedXmppPeer::send(const std::string& xml) {
  // Returns before anything is written; texts go out in the order sent, as they are. The raw
  // pointer stays valid because the destructor joins the thread before `impl_` is freed.
  impl_->post([p = impl_.get(), xml] { p->write(xml); });
}

void ScriptedXmppPeer::dropConnection() {
  // Ends the connection without a closing stream tag, like a lost network. The session is kept, so
  // the client may resume it.
  impl_->post([p = impl_.get()] { p->closeClient("dropped"); });
}

void ScriptedXmppPeer::setAllowResumption(bool allow) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.allowResumption = allow;
}

void ScriptedXmppPeer::setAcceptLogins(bool accept) {
  std::lock_guard lock(impl_->mutex);
  // Takes effect at the next connection; one already open stays.
  impl_->options.acceptLogins = accept;
}

void ScriptedXmppPeer::setAcknowledge(bool acknowledge) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.acknowledge = acknowledge;
}

void ScriptedXmppPeer::setResumedCountAhead(int ahead) {
  std::lock_guard lock(impl_->mutex);
  impl_->resumedCountAhead = ahead;
}

void ScriptedXmppPeer::setResponder(std::function<std::string(const platform::Stanza&)> responder) {
  std::lock_guard lock(impl_->mutex);
  // Runs on the peer thread. An empty answer sends nothing, and an empty function turns the
  // answers off. A call already under way may still finish with the former responder.
  impl_->responder = std::move(responder);
}

}  // namespace nimbra::test
