#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/base/Files.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nimbra::test::TestServerOptions;
using nettest::run;

namespace {
TestServerOptions tls(const std::string& host = "127.0.0.1", int port = 0) {
  TestServerOptions o;
  o.tls = true;
  o.certificateHost = host;
  o.port = port;
  return o;
}

// The pin of `host` at `port`; a failed lookup fails the test and reads as none.
std::optional<std::string> pinned(const std::string& host, int port) {
  auto found = cert_pins::pinnedFingerprint(host, port);
  EXPECT_TRUE(found.ok()) << found.error().describe();
  return found ? *found : std::optional<std::string>();
}

std::string pinFile() { return fs::join(fs::libraryDir(), "CertificatePins.json"); }

// The servers of these tests stand for the one the user configured: only
// such a server's certificate is taken at first contact.
void configure(std::vector<const TestServer*> servers, const std::string& host = "127.0.0.1") {
  std::vector<cert_pins::Endpoint> endpoints;
  for (auto* s : servers) endpoints.push_back({host, s->port()});
  cert_pins::allowFirstUse(endpoints);
}
}  // namespace

TEST(Tls, FirstContactPinsThenAChangedCertificateIsRefused) {
  std::string firstFingerprint;
  int port = 0;
  {
    TestServer first(tls());
    configure({&first});
    port = first.port();
    ASSERT_FALSE(first.certificateFingerprint().empty());
    firstFingerprint = first.certificateFingerprint();
    // Self-signed: not trusted by the system, accepted at first contact.
    auto r = run(HttpRequest::get(first.url("client.do?method=getconfig")));
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    EXPECT_TRUE(parseJson(r.body).is_object());
    EXPECT_EQ(pinned("127.0.0.1", port), firstFingerprint);
    // The pin file is private.
    struct stat st {};
    ASSERT_EQ(::stat(fs::join(fs::libraryDir(), "CertificatePins.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same certificate keeps working.
    EXPECT_TRUE(run(HttpRequest::get(first.url("client.do?method=getconfig"))).ok());
  }

  // Another server on the same host and port with another certificate.
  TestServer second(tls("127.0.0.1", port));
  auto refused = run(HttpRequest::get(second.url("client.do?method=getconfig")));
  EXPECT_EQ(refused.error, http_error::kCertificateChanged);
  EXPECT_NE(refused.errorMessage.find("127.0.0.1"), std::string::npos);
  EXPECT_NE(refused.errorMessage.find("changed"), std::string::npos);
  // The reason tells a changed certificate from any other failure, and its
  // message names the host.
  auto failure = refused.failure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code(), Error::Code::TlsChanged);
  EXPECT_NE(failure->message().find("127.0.0.1"), std::string::npos) << failure->message();
  EXPECT_NE(failure->describe().find("certificate changed"), std::string::npos);
  EXPECT_TRUE(refused.body.empty());
  EXPECT_EQ(second.requestCount(), 0u);  // nothing was sent over it
  EXPECT_EQ(pinned("127.0.0.1", port), firstFingerprint);

  // Forgetting the pin accepts the new certificate as a first contact.
  ASSERT_TRUE(cert_pins::forget("127.0.0.1", port).ok());
  EXPECT_TRUE(run(HttpRequest::get(second.url("client.do?method=getconfig"))).ok());
  EXPECT_EQ(pinned("127.0.0.1", port), second.certificateFingerprint());
}

TEST(Tls, PinsArePerHostAndPort) {
  // Two servers of one host, each with its own certificate: two pins, and
  // each keeps working beside the other.
  TestServer one(tls()), two(tls());
  configure({&one, &two});
  ASSERT_NE(one.certificateFingerprint(), two.certificateFingerprint());
  for (int round = 0; round < 2; ++round) {
    for (const TestServer* s : {&one, &two}) {
      auto r = run(HttpRequest::get(s->url("client.do?method=getconfig")));
      EXPECT_TRUE(r.ok()) << "round " << round << ": " << r.errorMessage;
    }
  }
  EXPECT_EQ(pinned("127.0.0.1", one.port()), one.certificateFingerprint());
  EXPECT_EQ(pinned("127.0.0.1", two.port()), two.certificateFingerprint());

  // And two hosts are two servers.
  TestServer byName(tls("localhost"));
  configure({&byName}, "localhost");
  std::string url = "https://localhost:" + std::to_string(byName.port()) + "/client.do?method=getconfig";
  auto r = run(HttpRequest::get(url));
  ASSERT_TRUE(r.ok()) << r.errorMessage;
  EXPECT_EQ(pinned("localhost", byName.port()), byName.certificateFingerprint());
}

// Hosts the user did not configure (the update service, picture hosts, a
// page a link leads to) get no first-contact trust: a certificate that
// does not verify is refused, and nothing is pinned for them.
TEST(Tls, OnlyTheConfiguredServersArePinnedOnFirstContact) {
  TestServer server(tls()), pictures(tls());
  configure({&server});
  EXPECT_TRUE(run(HttpRequest::get(server.url("client.do?method=getconfig"))).ok());
  auto refused = run(HttpRequest::get(pictures.url("downloadpic.do?url=a.png")));
  EXPECT_EQ(refused.error, http_error::kCertificateUntrusted) << refused.errorMessage;
  ASSERT_TRUE(refused.failure());
  EXPECT_EQ(refused.failure()->code(), Error::Code::Network);
  EXPECT_NE(refused.errorMessage.find("not trusted"), std::string::npos) << refused.errorMessage;
  EXPECT_EQ(pictures.requestCount(), 0u);
  EXPECT_FALSE(pinned("127.0.0.1", pictures.port()).has_value());
  // With no server configured at all, not even the server is taken.
  cert_pins::allowFirstUse({});
  TestServer fresh(tls());
  EXPECT_EQ(run(HttpRequest::get(fresh.url("client.do?method=getconfig"))).error, http_error::kCertificateUntrusted);
}

// A pin file written before pins had ports keeps protecting its host.
TEST(Tls, APinKeptByHostAloneHoldsForEveryPortWithoutItsOwn) {
  TestServer server(tls());
  configure({&server});
  ASSERT_TRUE(fs::writeFileAtomic(pinFile(), "{\"127.0.0.1\": \"00ff\"}", 0600));
  EXPECT_EQ(pinned("127.0.0.1", server.port()), "00ff");
  auto refused = run(HttpRequest::get(server.url("client.do?method=getconfig")));
  EXPECT_EQ(refused.error, http_error::kCertificateChanged) << refused.errorMessage;
  ASSERT_TRUE(cert_pins::forget("127.0.0.1", server.port()).ok());
  EXPECT_TRUE(run(HttpRequest::get(server.url("client.do?method=getconfig"))).ok());
  EXPECT_EQ(pinned("127.0.0.1", server.port()), server.certificateFingerprint());
}

TEST(Tls, StrictPolicyRefusesACertificateTheSystemDoesNotTrust) {
  TestServer server(tls());
  configure({&server});
  HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig"));
  rq.certificatePolicy = CertificatePolicy::Strict;
  auto r = run(rq);
  EXPECT_EQ(r.error, http_error::kCertificateUntrusted);
  ASSERT_TRUE(r.failure());
  EXPECT_EQ(r.failure()->code(), Error::Code::Network);
  EXPECT_NE(r.failure()->message().find("127.0.0.1"), std::string::npos);
  EXPECT_FALSE(r.errorMessage.empty());
  EXPECT_FALSE(pinned("127.0.0.1", server.port()).has_value());
}

// A host is one host however its name is spelled: a pin made under one
// spelling is found and enforced under any other.
TEST(Tls, APinHoldsWhateverTheSpellingOfItsHost) {
  std::string firstFingerprint;
  int port = 0;
  {
    TestServer first(tls("localhost"));
    configure({&first}, "LocalHost.");
    firstFingerprint = first.certificateFingerprint();
    port = first.port();
    auto r = run(HttpRequest::get("https://localhost:" + std::to_string(port) + "/client.do?method=getconfig"));
    ASSERT_TRUE(r.ok()) << r.errorMessage;
  }
  for (const char* spelling : {"localhost", "LocalHost", "localhost.", "LOCALHOST."})
    EXPECT_EQ(pinned(spelling, port), firstFingerprint) << spelling;

  TestServer second(tls("localhost", port));
  ASSERT_NE(second.certificateFingerprint(), firstFingerprint);
  // ("localhost." names the same host but does not resolve here.)
  for (const char* spelling : {"localhost", "LocalHost", "LOCALHOST"}) {
    SCOPED_TRACE(spelling);
    auto r = run(HttpRequest::get("https://" + std::string(spelling) + ":" +
                                  std::to_string(second.port()) + "/client.do?method=getconfig"));
    EXPECT_EQ(r.error, http_error::kCertificateChanged) << r.errorMessage;
  }
  EXPECT_EQ(second.requestCount(), 0u);
  EXPECT_EQ(pinned("localhost", port), firstFingerprint);
  // Forgetting under another spelling forgets the one pin.
  ASSERT_TRUE(cert_pins::forget("LocalHost.", port).ok());
  EXPECT_FALSE(pinned("localhost", port).has_value());
}

// A pin file that cannot be read is not "no pin": taking it so would accept
// any certificate, a changed one included, as a first contact.
TEST(Tls, APinFileThatCannotBeReadRefusesCertificatesThatDoNotVerify) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* inMessage;
  } cases[] = {
      {"not JSON", [] { ASSERT_TRUE(fs::writeFileAtomic(pinFile(), "{\"127.0.0.1\": \"ab", 0600)); },
       "damaged"},
      {"not an object", [] { ASSERT_TRUE(fs::writeFileAtomic(pinFile(), "[1, 2]", 0600)); }, "damaged"},
      {"a pin that is not text",
       [] { ASSERT_TRUE(fs::writeFileAtomic(pinFile(), "{\"127.0.0.1\": 7}", 0600)); }, "damaged"},
      {"a folder in its place", [] { ASSERT_TRUE(fs::makeDir(fs::join(pinFile(), "inside"))); }, ""},
  };
  TestServer server(tls());
  configure({&server});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)fs::remove(pinFile());
    c.spoil();
    const auto before = fs::readFile(pinFile());
    auto r = run(HttpRequest::get(server.url("client.do?method=getconfig")));
    EXPECT_EQ(r.error, http_error::kCertificateUntrusted) << r.errorMessage;
    ASSERT_TRUE(r.failure());
    EXPECT_EQ(r.failure()->code(), Error::Code::Storage) << r.failure()->describe();
    EXPECT_NE(r.errorMessage.find("127.0.0.1"), std::string::npos) << r.errorMessage;
    EXPECT_NE(r.errorMessage.find("CertificatePins.json"), std::string::npos) << r.errorMessage;
    EXPECT_NE(r.errorMessage.find(c.inMessage), std::string::npos) << r.errorMessage;
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(cert_pins::pinnedFingerprint("127.0.0.1", server.port()).ok());
    // The damaged file is left as it was, for a person to look at.
    EXPECT_EQ(fs::readFile(pinFile()), before);
  }
  (void)fs::remove(pinFile());
  EXPECT_TRUE(run(HttpRequest::get(server.url("client.do?method=getconfig"))).ok());
}

// A first contact whose pin cannot be kept is refused: accepted unpinned,
// the next run would take a changed certificate for a first contact.
TEST(Tls, APinThatCannotBeStoredRefusesTheCertificate) {
  TestServer server(tls());
  configure({&server});
  // The disk refuses to grow any file (root ignores file modes, so a
  // read-only folder would not do).
  struct FileSizeLimit {
    rlimit saved{};
    void (*savedSignal)(int) = nullptr;
    FileSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &saved);
      savedSignal = std::signal(SIGXFSZ, SIG_IGN);
      rlimit none = saved;
      none.rlim_cur = 0;
      ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, savedSignal);
    }
  };
  {
    FileSizeLimit limit;
    EXPECT_FALSE(cert_pins::pin("example.org", 443, "00").ok());
    auto r = run(HttpRequest::get(server.url("client.do?method=getconfig")));
    EXPECT_EQ(r.error, http_error::kCertificateUntrusted) << r.errorMessage;
    ASSERT_TRUE(r.failure());
    EXPECT_EQ(r.failure()->code(), Error::Code::Storage) << r.failure()->describe();
    EXPECT_NE(r.errorMessage.find("cannot be written"), std::string::npos) << r.errorMessage;
  }
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_FALSE(pinned("127.0.0.1", server.port()).has_value());
  // Once it can be stored, the same certificate is a first contact again.
  EXPECT_TRUE(run(HttpRequest::get(server.url("client.do?method=getconfig"))).ok());
  EXPECT_EQ(pinned("127.0.0.1", server.port()), server.certificateFingerprint());
}
