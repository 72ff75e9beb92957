#include "platform/xmpp/XmppRelay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/base/Crypto.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform {

namespace {

constexpr const char* kNsStreams = "http://etherx.jabber.org/streams";
constexpr const char* kNsTls = "urn:ietf:params:xml:ns:xmpp-tls";
// What one side may have waiting before the relay stops reading the other:
// a slow reader slows the writer instead of growing a buffer.
constexpr size_t kHeld = 256 * 1024;

bool isAddress(const std::string& name) {
  unsigned char address[16];
  return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

std::string escapeAttr(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The first child element of the root: the element a wrapped stream holds.
xmlNodePtr firstElement(const Stanza& wrapped) {
  for (xmlNodePtr c = wrapped.root() ? wrapped.root()->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// Bytes taken from the front of a buffer without moving the rest each time.
struct Pipe {
  std::string data;
  size_t at = 0;
  size_t size() const { return data.size() - at; }
  bool empty() const { return size() == 0; }
  const char* front() const { return data.data() + at; }
  void append(std::string_view bytes) { data.append(bytes); }
  void consume(size_t n) {
    at += n;
    if (at == data.size()) {
      data.clear();
      at = 0;
    } else if (at > (1u << 20) && at > data.size() / 2) {
      data.erase(0, at);
      at = 0;
    }
  }
};

// Whether what libstrophe is handed is well-formed XML, read as it goes
// with libxml2's push parser and no tree. libstrophe's parser stops at a
// mismatched end tag or bytes that are not UTF-8, and says nothing but a
// stream error to the server: the stream stayed up with nothing read on it
// until the acknowledgement time-out. What the checker refuses never
// reaches libstrophe, and the relay ends the stream at once.
class WellFormed {
 public:
  WellFormed() { start(); }
  ~WellFormed() { stop(); }
  WellFormed(const WellFormed&) = delete;
  WellFormed& operator=(const WellFormed&) = delete;

  // The next bytes of the stream: false when they break it (why() says how).
  bool feed(std::string_view bytes) {
    if (!why_.empty()) return false;
    if (!parser_) {
      why_ = "it could not be read";
      return false;
    }
    while (!bytes.empty() && why_.empty()) {
      const size_t n = std::min<size_t>(bytes.size(), 1 << 20);
      if (xmlParseChunk(parser_, bytes.data(), static_cast<int>(n), 0) != 0 && why_.empty()) why_ = "not well-formed";
      bytes.remove_prefix(n);
    }
    return why_.empty();
  }
  const std::string& why() const { return why_; }
  // A new stream follows on the same connection (after a login's success).
  void restart() {
    stop();
    why_.clear();
    start();
  }

 private:
  static void onError(void* self, xmlErrorPtr error) {
    auto* checker = static_cast<WellFormed*>(self);
    if (!error || error->level < XML_ERR_ERROR || !checker->why_.empty()) return;  // warnings change nothing
    std::string message = error->message ? error->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    checker->why_ = message.empty() ? "not well-formed" : message;
  }
  void start() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;  // namespaces checked, as libstrophe's parser does
    sax.serror = &WellFormed::onError;
    parser_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (parser_) xmlCtxtUseOptions(parser_, XML_PARSE_NONET);
  }
  void stop() {
    if (parser_) xmlFreeParserCtxt(std::exchange(parser_, nullptr));
  }

  xmlParserCtxtPtr parser_ = nullptr;
  std::string why_;
};

// The local name of the element `bytes` start with ("" when none).
std::string elementNameAt(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != '<') return {};
  size_t end = 1;
  while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '>' && bytes[end] != '/' && bytes[end] != '\t' &&
         bytes[end] != '\r' && bytes[end] != '\n')
    ++end;
  std::string name(bytes.substr(1, end - 1));
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Carves the awaited answers out of the server's stream (see the header):
// everything else goes on to libstrophe.
class Carver final : public StreamGuard::Router {
 public:
  Carver(const StreamGuard& guard, const AwaitedAnswers* awaited, Pipe& toClient,
         std::function<std::string(CarvedAnswer)> keep)
      : guard_(guard), awaited_(awaited), toClient_(toClient), keep_(std::move(keep)) {}

  void pass(std::string_view bytes) override { toLibstrophe(bytes); }

  // Why the stream broke in what was to be passed ("" while it did not),
  // and whether that was in a stanza the server counts.
  const std::string& broken() const { return broken_; }
  bool brokenInAStanza() const { return brokenInAStanza_; }
  void streamRestarts() { checker_.restart(); }

  bool carve(std::string_view startTag) override {
    if (!awaited_ || !startTag.starts_with("<iq") || startTag.size() < 5) return false;
    // Only a plain "iq" (no prefix): its stand-in closes with "</iq>".
    if (const char after = startTag[3]; after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '>')
      return false;
    // The start tag alone, as an empty element, tells its type and id.
    std::string alone(startTag.substr(0, startTag.size() - 1));
    alone += "/>";
    auto tag = Stanza::parse(alone);
    if (!tag) return false;
    const std::string type = tag->type();
    if ((type != "result" && type != "error") || !awaited_->awaits(tag->id())) return false;
    standIn_.assign(startTag);
    text_.clear();
    return true;
  }

  void carved(std::string_view bytes) override { text_.append(bytes); }

  // A stanza past the stream's bounds is one a peer may have written and
  // the server only forwarded: ending the stream for it would let any
  // colleague keep the user offline (the server sends it again at each
  // resumption). It is dropped alone, and libstrophe gets a stand-in in its
  // place, so that stream management counts it and the client reports it
  // handled: the server does not send it again. Anything else past the
  // bounds is the server's own doing and ends the stream.
  bool refuseAlone(std::string_view startTag, StreamGuard::Verdict verdict) override {
    const std::string name = guard_.currentElement();
    if (name != "message" && name != "presence" && name != "iq") return false;
    std::string attributes;
    if (startTag.size() > 1 && startTag.back() == '>') {
      std::string alone(startTag.substr(0, startTag.size() - 1));
      alone += "/>";
      if (auto tag = Stanza::parse(alone)) {
        for (const char* attribute : {"from", "to", "id", "type"}) {
          const std::string value = tag->attribute(attribute);
          if (!value.empty()) attributes += std::string(" ") + attribute + "='" + escapeAttr(value) + "'";
        }
      }
    }
    toLibstrophe("<" + name + attributes + "><refused xmlns='" + kNsRefused + "' reason='" +
                 escapeAttr(guard_.describeStanza(verdict)) + "'/></" + name + ">");
    return true;
  }

  void carveEnded(StreamGuard::Verdict verdict) override {
    CarvedAnswer answer;
    if (verdict == StreamGuard::Verdict::Fine) answer.text = std::move(text_);
    else answer.refusal = guard_.describeAnswer(verdict);
    text_.clear();
    const std::string token = keep_(std::move(answer));
    toLibstrophe(standIn_ + "<carved xmlns='" + kNsCarved + "' token='" + token + "'/></iq>");
    standIn_.clear();
  }

 private:
  const StreamGuard& guard_;
  const AwaitedAnswers* awaited_;
  Pipe& toClient_;
  std::function<std::string(CarvedAnswer)> keep_;
  // Everything libstrophe gets goes through the checker first, in order;
  // nothing after a fault goes on. The guard hands on each top-level
  // element whole, so a stanza that breaks the stream gives libstrophe
  // nothing of itself.
  void toLibstrophe(std::string_view bytes) {
    if (!broken_.empty()) return;
    if (!checker_.feed(bytes)) {
      broken_ = checker_.why();
      const std::string name = elementNameAt(bytes);
      brokenInAStanza_ = name == "message" || name == "presence" || name == "iq";
      return;
    }
    toClient_.append(bytes);
  }

  std::string standIn_;  // the carved answer's start tag
  std::string text_;
  WellFormed checker_;
  std::string broken_;
  bool brokenInAStanza_ = false;
};

}  // namespace

// The relay thread's own state.
struct XmppRelay::Run {
  XmppRelay& relay;
  int client = -1;  // libstrophe's connection
  int server = -1;
  // OpenSSL, opened by the handshake: a stream that never reached TLS
  // has no context and no connection to free.
  const OpenSslApi* tls = nullptr;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;

  explicit Run(XmppRelay& r) : relay(r) {}
  ~Run() {
    if (ssl) tls->SSL_free(ssl);
    if (context) tls->SSL_CTX_free(context);
    if (server >= 0) ::close(server);
    if (client >= 0) ::close(client);
  }

  std::string host() const { return relay.target_.host + ":" + std::to_string(relay.target_.port); }
  std::string tlsName() const { return relay.target_.tlsName.empty() ? relay.target_.host : relay.target_.tlsName; }

  bool stopped() const {
    pollfd p{relay.stopFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // Waits until `fd` is ready for `events`; false once the relay is stopped.
  bool wait(int fd, short events) {
    pollfd fds[2] = {{relay.stopFd_, POLLIN, 0}, {fd, events, 0}};
    for (;;) {
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (fds[0].revents) return false;
      return true;
    }
  }

  bool acceptClient() {
    for (;;) {
      if (!wait(relay.listenFd_, POLLIN)) return false;
      sockaddr_in peer{};
      socklen_t length = sizeof(peer);
      int fd = ::accept4(relay.listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) continue;
      int expected = relay.expectedPeer_.load();
      if (expected != 0 && ntohs(peer.sin_port) != expected) {
        ::close(fd);  // not libstrophe's socket
        continue;
      }
      client = fd;
      ::close(std::exchange(relay.listenFd_, -1));
      return true;
    }
  }

  bool connectServer() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(relay.target_.host.c_str(), std::to_string(relay.target_.port).c_str(), &hints, &found);
    if (rc != 0) {
      relay.setFailure(XmppFailure::Unreachable, Error(Error::Code::Network, "The chat server at " + host() +
                                                                                 " cannot be reached (" +
                                                                                 ::gai_strerror(rc) + ")."));
      return false;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo* a = found; a && server < 0; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      int error = 0;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
          if (!wait(fd, POLLOUT)) {
            ::close(fd);
            ::freeaddrinfo(found);
            return false;
          }
          socklen_t length = sizeof(error);
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
      }
      if (error == 0) {
        server = fd;
      } else {
        lastError = error;
        ::close(fd);
      }
    }
    ::freeaddrinfo(found);
    if (server >= 0) return true;
    if (stopped()) return false;
    const bool timedOut = lastError == ETIMEDOUT;
    relay.setFailure(timedOut ? XmppFailure::TimedOut : XmppFailure::Unreachable,
                     Error(timedOut ? Error::Code::TimedOut : Error::Code::Network,
                           "The chat server at " + host() + " cannot be reached (" + std::strerror(lastError) + ")."));
    return false;
  }

  bool writePlain(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::send(server, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait(server, POLLOUT)) return false;
      } else {
        return closedDuringLogin();
      }
    }
    return true;
  }

  bool closedDuringLogin() {
    if (!stopped())
      relay.setFailure(XmppFailure::StreamError,
                       Error(Error::Code::Network, "The chat server closed the connection during the login."));
    return false;
  }

  // The next top-level element of the stream before TLS, read through
  // `guard` (which keeps its text), parsed inside the stream's own root so
  // its prefixes resolve.
  std::optional<Stanza> readElement(StreamGuard& guard) {
    const uint64_t before = guard.elementsEnded();
    char buffer[4096];
    // One byte at a time past the element's end would be wasteful; reading
    // ahead is harmless before TLS, as the server says nothing after
    // <proceed/> until the client's handshake.
    while (guard.elementsEnded() == before) {
      ssize_t n = ::recv(server, buffer, sizeof(buffer), 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait(server, POLLIN)) return std::nullopt;
        continue;
      }
      if (n <= 0) {
        closedDuringLogin();
        return std::nullopt;
      }
      if (auto verdict = guard.feed(std::string_view(buffer, static_cast<size_t>(n)));
          verdict != StreamGuard::Verdict::Fine) {
        relay.setFailure(XmppFailure::RefusedElement, Error(Error::Code::BadReply, guard.describe(verdict)));
        return std::nullopt;
      }
    }
    auto wrapped = Stanza::parse(guard.rootTag() + guard.lastElement() + "</" + guard.rootName() + ">");
    xmlNodePtr element = wrapped ? firstElement(*wrapped) : nullptr;
    if (!element) {
      relay.setFailure(XmppFailure::StreamError,
                       Error(Error::Code::BadReply, "The chat server sent a login step that is not well-formed XML."));
      return std::nullopt;
    }
    return Stanza::copyOf(element);
  }

  // STARTTLS on the server's stream, before anything of libstrophe's.
  bool negotiateTls() {
    StreamGuard guard(relay.bounds_);
    guard.capture(true);
    if (!writePlain("<?xml version='1.0'?><stream:stream to='" + escapeAttr(relay.target_.domain) +
                    "' version='1.0' xmlns='jabber:client' xmlns:stream='" + kNsStreams + "'>"))
      return false;
    for (;;) {
      auto element = readElement(guard);
      if (!element) return false;
      if (element->ns() == kNsStreams && element->name() == "error") return streamError(*element);
      if (element->ns() == kNsStreams && element->name() == "features") {
        if (!element->child("starttls", kNsTls)) {
          relay.setFailure(XmppFailure::NoEncryption,
                           Error(Error::Code::Network, "The chat server at " + host() +
                                                           " offers no encryption; the client does not log in without TLS."));
          return false;
        }
        if (!writePlain(std::string("<starttls xmlns='") + kNsTls + "'/>")) return false;
        continue;
      }
      if (element->ns() == kNsTls && element->name() == "proceed") return handshake();
      if (element->ns() == kNsTls) {
        relay.setFailure(XmppFailure::NoEncryption,
                         Error(Error::Code::Network, "The chat server refused to start TLS."));
        return false;
      }
    }
  }

  bool streamError(const Stanza& error) {
    std::string condition, text;
    for (xmlNodePtr c : Stanza::childrenOf(error.root())) {
      if (Stanza::nameOf(c) == "text") text = Stanza::textOf(c);
      else if (condition.empty()) condition = Stanza::nameOf(c);
    }
    relay.setFailure(XmppFailure::StreamError,
                     Error(Error::Code::ServerError, "The chat server ended the stream (" + condition + ")" +
                                                         (text.empty() ? "" : ": " + text) + "."));
    return false;
  }

  // The certificate must chain to the CA file or the system's roots and
  // name the chat host (or the configured TLS name); the server is asked
  // for the account's domain, as a server of several domains needs.
  bool handshake() {
    const auto& library = openSslLibrary();
    if (!library) {
      relay.setFailure(XmppFailure::StreamError,
                       Error(Error::Code::Network, "The secure connection to the chat server could not be set up: " +
                                                       library.error().message()));
      return false;
    }
    tls = *library;
    context = tls->SSL_CTX_new(tls->TLS_client_method());
    if (!context) return setupFailed();
    tls->SSL_CTX_set_default_verify_paths(context);
    if (!relay.target_.caFile.empty() &&
        tls->SSL_CTX_load_verify_locations(context, relay.target_.caFile.c_str(), nullptr) != 1) {
      relay.setFailure(XmppFailure::UnverifiedCertificate,
                       Error(Error::Code::Network, "The chat's trusted certificates cannot be read from " +
                                                       relay.target_.caFile + "."));
      return false;
    }
    tls->SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // SSL_CTX_set_mode, a macro over SSL_CTX_ctrl.
    tls->SSL_CTX_ctrl(context, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER,
                      nullptr);
    ssl = tls->SSL_new(context);
    if (!ssl) return setupFailed();
    tls->SSL_set_fd(ssl, server);
    if (!relay.target_.domain.empty() && !isAddress(relay.target_.domain))
      // SSL_set_tlsext_host_name, a macro over SSL_ctrl.
      tls->SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    const_cast<char*>(relay.target_.domain.c_str()));
    X509_VERIFY_PARAM* param = tls->SSL_get0_param(ssl);
    const std::string name = tlsName();
    if (isAddress(name)) {
      tls->X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
      tls->X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      tls->X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    }
    for (;;) {
      tls->ERR_clear_error();
      int rc = tls->SSL_connect(ssl);
      if (rc == 1) return true;
      int error = tls->SSL_get_error(ssl, rc);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (!wait(server, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return false;
        continue;
      }
      long verified = tls->SSL_get_verify_result(ssl);
      if (verified != X509_V_OK) {
        std::string problem = tls->X509_verify_cert_error_string(verified);
        if (X509* cert = tls->SSL_get1_peer_certificate(ssl)) {
          char subject[256] = {};
          tls->X509_NAME_oneline(tls->X509_get_subject_name(cert), subject, sizeof(subject));
          problem += std::string(", ") + subject;
          tls->X509_free(cert);
        }
        relay.setFailure(XmppFailure::UnverifiedCertificate,
                         Error(Error::Code::Network,
                               "The chat server's certificate does not verify for " + name + " (" + problem + ")."));
        return false;
      }
      return setupFailed();
    }
  }

  bool setupFailed() {
    if (!stopped())
      relay.setFailure(XmppFailure::StreamError,
                       Error(Error::Code::Network, "The secure connection to the chat server could not be set up."));
    return false;
  }

  // After TLS: the stream both ways until one side ends it.
  void carry() {
    StreamGuard guard(relay.bounds_);
    Pipe toServer, toClient;
    Carver carver(guard, relay.awaited_.get(), toClient,
                  [this](CarvedAnswer answer) { return relay.keepCarved(std::move(answer)); });
    bool clientOpen = true, serverOpen = true;
    bool writeWantsRead = false, readWantsWrite = false;
    char buffer[16384];
    for (;;) {
      // libstrophe -> server
      while (clientOpen && toServer.size() < kHeld) {
        ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n > 0) {
          toServer.append(std::string_view(buffer, static_cast<size_t>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          clientOpen = false;
        } else {
          break;
        }
      }
      writeWantsRead = false;
      while (serverOpen && !toServer.empty()) {
        tls->ERR_clear_error();
        int n = tls->SSL_write(ssl, toServer.front(), static_cast<int>(std::min<size_t>(toServer.size(), 1 << 20)));
        if (n > 0) {
          toServer.consume(static_cast<size_t>(n));
          continue;
        }
        int error = tls->SSL_get_error(ssl, n);
        if (error == SSL_ERROR_WANT_READ) writeWantsRead = true;
        else if (error != SSL_ERROR_WANT_WRITE) serverOpen = false;
        break;
      }
      // server -> libstrophe, through the guard
      readWantsWrite = false;
      while (serverOpen && toClient.size() < kHeld) {
        tls->ERR_clear_error();
        int n = tls->SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0) {
          int error = tls->SSL_get_error(ssl, n);
          if (error == SSL_ERROR_WANT_WRITE) readWantsWrite = true;
          else if (error != SSL_ERROR_WANT_READ) serverOpen = false;
          break;
        }
        // libstrophe restarts its parser right after <success/>; the
        // guard restarts at the same byte or the stream ends here.
        if (relay.restart_.exchange(false)) {
          if (!guard.restartAfterSuccess()) {
            relay.setFailure(XmppFailure::StreamError,
                             Error(Error::Code::BadReply, "The chat server sent more after the login's success "
                                                          "before the client opened the new stream."));
            serverOpen = false;
            break;
          }
          carver.streamRestarts();
        }
        std::string_view chunk(buffer, static_cast<size_t>(n));
        auto verdict = guard.feed(chunk, carver);
        if (!carver.broken().empty()) {
          // Ended at once, rather than left to the acknowledgement
          // time-out; a stanza is counted as handled when the session
          // resumes, like one past the bounds.
          relay.refusedStanza_ = carver.brokenInAStanza();
          relay.setFailure(XmppFailure::RefusedElement,
                           Error(Error::Code::BadReply, "The chat server sent XML that cannot be read (" +
                                                            carver.broken() + "); the client ended the stream."));
          serverOpen = false;
          break;
        }
        if (verdict != StreamGuard::Verdict::Fine) {
          const std::string refused = guard.currentElement();
          relay.refusedStanza_ = refused == "message" || refused == "presence" || refused == "iq";
          relay.setFailure(XmppFailure::RefusedElement, Error(Error::Code::BadReply, guard.describe(verdict)));
          serverOpen = false;
          break;
        }
      }
      if (!serverOpen && ssl) {
        // Nothing more is read from or written to a server that broke the
        // stream; what it sent before the fault still reaches libstrophe.
        tls->SSL_free(std::exchange(ssl, nullptr));
        ::close(std::exchange(server, -1));
      }
      while (!toClient.empty()) {
        ssize_t n = ::send(client, toClient.front(), toClient.size(), MSG_NOSIGNAL);
        if (n > 0) {
          toClient.consume(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          break;
        } else {
          return;  // libstrophe is gone
        }
      }
      if (!clientOpen && (toServer.empty() || !serverOpen)) {
        if (ssl) tls->SSL_shutdown(ssl);
        return;
      }
      if (!serverOpen && toClient.empty()) {
        // The server side is over: libstrophe reads the end of the stream
        // after everything that passed, and closes its side.
        ::shutdown(client, SHUT_WR);
        while (wait(client, POLLIN)) {
          ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
        return;
      }
      pollfd fds[3] = {{relay.stopFd_, POLLIN, 0}, {client, 0, 0}, {server, 0, 0}};
      if (clientOpen && toServer.size() < kHeld) fds[1].events |= POLLIN;
      if (!toClient.empty()) fds[1].events |= POLLOUT;
      if (serverOpen) {
        if (toClient.size() < kHeld || writeWantsRead) fds[2].events |= POLLIN;
        if ((!toServer.empty() && !writeWantsRead) || readWantsWrite) fds[2].events |= POLLOUT;
      }
      const bool buffered = serverOpen && toClient.size() < kHeld && tls->SSL_pending(ssl) > 0;
      int n = ::poll(fds, serverOpen ? 3 : 2, buffered ? 0 : -1);
      if (n < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
    }
  }
};

Result<std::unique_ptr<XmppRelay>> XmppRelay::start(Target target, StreamBounds bounds,
                                                   std::shared_ptr<const AwaitedAnswers> awaited) {
  std::unique_ptr<XmppRelay> relay(new XmppRelay(std::move(target), bounds, std::move(awaited)));
  relay->listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (relay->listenFd_ < 0 || ::bind(relay->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(relay->listenFd_, 1) != 0 ||
      ::getsockname(relay->listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return Error(Error::Code::Network, std::string("The chat stream cannot be set up (") + std::strerror(errno) + ").");
  relay->listenPort_ = ntohs(address.sin_port);
  relay->stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (relay->stopFd_ < 0)
    return Error(Error::Code::Network, std::string("The chat stream cannot be set up (") + std::strerror(errno) + ").");
  XmppRelay* self = relay.get();
  relay->thread_ = std::thread([self] {
    // Named as tools (top -H, perf, /proc) show it.
    (void)pthread_setname_np(pthread_self(), "xmpp relay");
    self->run();
  });
  return relay;
}

XmppRelay::XmppRelay(Target target, StreamBounds bounds, std::shared_ptr<const AwaitedAnswers> awaited)
    : target_(std::move(target)), bounds_(bounds), awaited_(std::move(awaited)) {}

XmppRelay::~XmppRelay() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof(one));
    thread_.join();
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

std::optional<XmppRelay::Failure> XmppRelay::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::string XmppRelay::keepCarved(CarvedAnswer answer) {
  // Unguessable, so that no stand-in the server writes itself can claim
  // an answer the relay carved.
  std::string token = hexString(randomBytes(16), /*upperCase=*/false);
  std::lock_guard lock(mutex_);
  carved_[token] = std::move(answer);
  return token;
}

std::optional<CarvedAnswer> XmppRelay::takeCarved(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = carved_.find(token);
  if (it == carved_.end()) return std::nullopt;
  CarvedAnswer answer = std::move(it->second);
  carved_.erase(it);
  return answer;
}

void XmppRelay::setFailure(XmppFailure kind, Error reason) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = Failure{kind, std::move(reason)};
}

void XmppRelay::run() {
  // A write to a closed socket fails with EPIPE rather than stop the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  Run run(*this);
  if (!run.acceptClient()) return;
  if (run.connectServer() && run.negotiateTls()) {
    run.carry();
    return;
  }
  // The attempt ended before the stream: libstrophe hears the end of it and
  // the transport reads the reason here.
  ::shutdown(run.client, SHUT_WR);
  char buffer[4096];
  while (run.wait(run.client, POLLIN)) {
    ssize_t n = ::recv(run.client, buffer, sizeof(buffer), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace platform
