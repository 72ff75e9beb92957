// The SCRAM exchange on its own: the published example exchanges give the
// same messages here, and a challenge that does not carry this client's
// nonce (a server replaying another exchange, or one that skipped its own
// part) gets no proof: a proof computed for it would be an answer the
// server did not earn.
#include <gtest/gtest.h>

#include <string>

#include "platform/xmpp/Sasl.h"

namespace platform {
namespace {

struct PublishedExchange {
  const char* mechanism;
  const char* clientNonce;
  const char* serverFirst;
  const char* clientFinal;
  const char* serverFinal;
};

// RFC 5802 section 5 (SHA-1) and RFC 7677 section 3 (SHA-256): user
// "user", password "pencil".
const PublishedExchange kScramSha1Example = {
    "SCRAM-SHA-1", "fyko+d2lbbFgONRv9qkxdawL",
    "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",
    "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=",
    "v=rmF9pqV8S7suAoZWja4dJRkFsKQ="};
const PublishedExchange kScramSha256Example = {
    "SCRAM-SHA-256", "rOprNGfwEbeRWgbNEkqO",
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
    "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="};

TEST(Scram, ThePublishedExchangesGiveTheirMessagesAndProveTheServer) {
  for (const PublishedExchange& x : {kScramSha1Example, kScramSha256Example}) {
    SCOPED_TRACE(x.mechanism);
    sasl::Scram scram(x.mechanism, "user", "pencil", x.clientNonce);
    EXPECT_EQ(scram.first(), std::string("n,,n=user,r=") + x.clientNonce);
    EXPECT_FALSE(scram.answered());
    auto final = scram.final(x.serverFirst);
    ASSERT_TRUE(final.ok()) << final.error().describe();
    EXPECT_EQ(*final, x.clientFinal);
    EXPECT_TRUE(scram.answered());
    auto proved = scram.verify(x.serverFinal);
    EXPECT_TRUE(proved.ok()) << proved.error().describe();
  }
}

TEST(Scram, AChallengeWithoutThisClientsNonceOrMalformedGetsNoProof) {
  const std::string mine = kScramSha1Example.clientNonce;
  const std::string rest = ",s=QSXCR+Q6sek8bf92,i=4096";
  const struct {
    const char* what;
    std::string serverFirst;
    const char* says;  // the words the refusal carries
  } cases[] = {
      // The published challenge answered to another client.
      {"another exchange's nonce", "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0" + rest, "nonce"},
      {"this client's nonce with nothing of the server's", "r=" + mine + rest, "nonce"},
      {"this client's nonce cut short", "r=" + mine.substr(0, mine.size() - 1) + rest, "nonce"},
      {"this client's nonce after the server's", "r=3rfcNHYJY1ZVvWVs7j" + mine + rest, "nonce"},
      {"this client's nonce with one letter changed", "r=fyko+d2lbbFgONRv9qkxdawM3rfcNHYJY1ZVvWVs7j" + rest, "nonce"},
      {"no nonce", rest.substr(1), "nonce"},
      {"a salt that is not Base64", "r=" + mine + "3rfcNHYJY1ZVvWVs7j,s=%%,i=4096", "malformed"},
      {"no iteration count", "r=" + mine + "3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92", "malformed"},
      {"ten million and one iterations", "r=" + mine + "3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=10000001",
       "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sasl::Scram scram(kScramSha1Example.mechanism, "user", "pencil", kScramSha1Example.clientNonce);
    auto final = scram.final(c.serverFirst);
    ASSERT_FALSE(final.ok()) << "answered with " << *final;
    EXPECT_TRUE(final.error().is(Error::Code::BadReply)) << final.error().describe();
    EXPECT_NE(final.error().message().find(c.says), std::string::npos) << final.error().describe();
    EXPECT_FALSE(scram.answered());
    // Nor does a success that follows count as the server's proof.
    EXPECT_FALSE(scram.verify(kScramSha1Example.serverFinal).ok());
  }
}

}  // namespace
}  // namespace platform
