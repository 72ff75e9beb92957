#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/Files.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/HttpClient.h"
#include "tests/platform_net/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nimbra::test::TestServerOptions;
using nettest::run;

namespace {
TestServerOptions tls(const std::string& host = "127.0.0.1") {
  TestServerOptions o;
  o.tls = true;
  o.certificateHost = host;
  return o;
}
}  // namespace

TEST(Tls, FirstContactPinsThenAChangedCertificateIsRefused) {
  std::string firstFingerprint;
  {
    TestServer first(tls());
    ASSERT_FALSE(first.certificateFingerprint().empty());
    firstFingerprint = first.certificateFingerprint();
    // Self-signed: not trusted by the system, accepted at first contact.
    auto r = run(HttpRequest::get(first.url("client.do?method=getconfig")));
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    EXPECT_TRUE(parseJson(r.body).is_object());
    EXPECT_EQ(cert_pins::pinnedFingerprint("127.0.0.1"), firstFingerprint);
    // The pin file is private.
    struct stat st {};
    ASSERT_EQ(::stat(fs::join(fs::libraryDir(), "CertificatePins.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same certificate keeps working.
    EXPECT_TRUE(run(HttpRequest::get(first.url("client.do?method=getconfig"))).ok());
  }

  // Another server on the same host with another certificate.
  TestServer second(tls());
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
  EXPECT_EQ(cert_pins::pinnedFingerprint("127.0.0.1"), firstFingerprint);

  // Forgetting the pin accepts the new certificate as a first contact.
  cert_pins::forget("127.0.0.1");
  EXPECT_TRUE(run(HttpRequest::get(second.url("client.do?method=getconfig"))).ok());
  EXPECT_EQ(cert_pins::pinnedFingerprint("127.0.0.1"), second.certificateFingerprint());
}

TEST(Tls, PinsArePerHost) {
  TestServer byIp(tls("127.0.0.1"));
  ASSERT_TRUE(run(HttpRequest::get(byIp.url("client.do?method=getconfig"))).ok());
  TestServer byName(tls("localhost"));
  std::string url = "https://localhost:" + std::to_string(byName.port()) + "/client.do?method=getconfig";
  auto r = run(HttpRequest::get(url));
  ASSERT_TRUE(r.ok()) << r.errorMessage;
  EXPECT_EQ(cert_pins::pinnedFingerprint("localhost"), byName.certificateFingerprint());
  EXPECT_EQ(cert_pins::pinnedFingerprint("127.0.0.1"), byIp.certificateFingerprint());
}

TEST(Tls, StrictPolicyRefusesACertificateTheSystemDoesNotTrust) {
  TestServer server(tls());
  HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig"));
  rq.certificatePolicy = CertificatePolicy::Strict;
  auto r = run(rq);
  EXPECT_EQ(r.error, http_error::kCertificateUntrusted);
  ASSERT_TRUE(r.failure());
  EXPECT_EQ(r.failure()->code(), Error::Code::Network);
  EXPECT_NE(r.failure()->message().find("127.0.0.1"), std::string::npos);
  EXPECT_FALSE(r.errorMessage.empty());
  EXPECT_FALSE(cert_pins::pinnedFingerprint("127.0.0.1").has_value());
}
