// Shared helpers: URLs of the active server, texts, dates, positions,
// keychain items and cookie texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Keychain.h"
#include "tests/support/TestEnvironment.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {
namespace {

using platform::Value;

// Sets up the session shared by the whole program, so each test that builds addresses calls this
// first. The key goes back to "K1" even if an earlier test renewed it.
void useServer(const std::string& port, const std::string& context) {
  Session& d = Session::current();
  d.settings().setServerProtocol("http");
  d.settings().setServerIP("10.1.2.3");
  d.settings().setServerPort(port);
  d.settings().setServerContext(context);
  d.login().setResultServerSessionKey("K1");
}

// A builder's address as a view reads it, with the current key.
std::string text(const ServerUrl& url) { return Session::current().textOf(url); }

TEST(WorkCenterUtilityTest, URLBuildersFollowTheServerPrefix) {
  struct Case {
    const char* port;
    const char* context;
    const char* prefix;
  } cases[] = {
      {"", "", "http://10.1.2.3"},
      {"8080", "", "http://10.1.2.3:8080"},
      {"", "oa", "http://10.1.2.3/oa"},
      {"8080", "oa", "http://10.1.2.3:8080/oa"},
  };
  // An empty port must leave no ":" behind and an empty context no extra "/", in any combination
  // of the two.
  for (const auto& c : cases) {
    useServer(c.port, c.context);
    const std::string prefix = c.prefix;
    // This builder takes a bare query and puts "/client.do?" in front of it.
    EXPECT_EQ(text(WorkCenterUtility::getURLWithString("method=getmodules&sessionkey=K1")),
              prefix + "/client.do?method=getmodules&sessionkey=K1");
    // The path comes without a leading "/" here and with one in the next check; both must end up
    // with a single slash after the prefix.
    EXPECT_EQ(text(WorkCenterUtility::getURLWithNoClientDoString("mobile/plugin/a.jsp?x=1")),
              prefix + "/mobile/plugin/a.jsp?x=1");
    EXPECT_EQ(text(WorkCenterUtility::getURLWithNoClientDoStringInGBKEncoding("/mobile/b.jsp?k=1")),
              prefix + "/mobile/b.jsp?k=1");
  }
}

TEST(WorkCenterUtilityTest, EscapingInUtf8AndGb18030Once) {
  useServer("", "oa");
  // In UTF-8 each of these characters takes three bytes, so 请 becomes %E8%AF%B7, and the space
  // becomes %20 rather than "+".
  EXPECT_EQ(text(WorkCenterUtility::getURLWithString("method=search&keyword=请假 单")),
            "http://10.1.2.3/oa/client.do?method=search&keyword=%E8%AF%B7%E5%81%87%20%E5%8D%95");
  EXPECT_EQ(text(WorkCenterUtility::getURLWithNoClientDoString("p.jsp?keyword=请假")),
            "http://10.1.2.3/oa/p.jsp?keyword=%E8%AF%B7%E5%81%87");
  // The same two characters take two bytes each in GB18030, so 请 is %C7%EB here.
  EXPECT_EQ(text(WorkCenterUtility::getURLWithNoClientDoStringInGBKEncoding(
                "/mobile/plugin/1/createwfdata.jsp?keyword=请假")),
            "http://10.1.2.3/oa/mobile/plugin/1/createwfdata.jsp?keyword=%C7%EB%BC%D9");
  // Text escaped beforehand is not escaped a second time.
  EXPECT_EQ(text(WorkCenterUtility::getURLWithString("keyword=a%20b%26c")),
            "http://10.1.2.3/oa/client.do?keyword=a%20b%26c");
}

TEST(WorkCenterUtilityTest, AKeyInAGivenAddressFollowsARenewedSession) {
  // A menu's page may name the session it was given in; a replay after a
  // renewal must carry the new key, not the one the text was read with.
  useServer("", "");
  // Both addresses are built while K1 is current but read only after K2 is set, so the key has to
  // be filled in when the text is made, not when the builder runs.
  const ServerUrl page = WorkCenterUtility::getURLWithNoClientDoString("m/p.jsp?sessionkey=K1&x=1");
  const ServerUrl list = WorkCenterUtility::getWorkCenterListURLWithPageindex("1", "2", "");
  Session::current().login().setResultServerSessionKey("K2");
  EXPECT_EQ(text(page), "http://10.1.2.3/m/p.jsp?sessionkey=K2&x=1");
  EXPECT_EQ(text(list), "http://10.1.2.3/client.do?method=getworkcenter&pageindex=1&pagesize=&categoryid=2"
                        "&keyword=&sessionkey=K2");
  // An address naming another key is asked as it was given.
  EXPECT_EQ(text(WorkCenterUtility::getURLWithNoClientDoString("m/p.jsp?sessionkey=OTHER")),
            "http://10.1.2.3/m/p.jsp?sessionkey=OTHER");
}

TEST(WorkCenterUtilityTest, WorkCenterListURL) {
  useServer("8080", "");
  // The page size stays empty but its parameter is still sent, and the session key comes last,
  // after the escaped keyword.
  EXPECT_EQ(text(WorkCenterUtility::getWorkCenterListURLWithPageindex("2", "7", "请 假")),
            "http://10.1.2.3:8080/client.do?method=getworkcenter&pageindex=2&pagesize=&categoryid=7"
            "&keyword=%E8%AF%B7%20%E5%81%87&sessionkey=K1");
  // A keyword cannot add parameters of its own.
  EXPECT_EQ(text(WorkCenterUtility::getWorkCenterListURLWithPageindex("1", "", "x&sessionkey=evil")),
            "http://10.1.2.3:8080/client.do?method=getworkcenter&pageindex=1&pagesize=&categoryid="
            "&keyword=x%26sessionkey%3Devil&sessionkey=K1");
}

TEST(WorkCenterUtilityTest, RemoveSessionKeyGivesOneCacheKeyAcrossLogins) {
  useServer("", "");
  // Each address is passed in while the key it carries is the current one: K1 here, K2 below.
  const std::string url1 = "http://10.1.2.3/downloadpic.do?sessionkey=K1&url=/a.png";
  const std::string first = WorkCenterUtility::removeSessionKey(url1);
  Session::current().login().setResultServerSessionKey("K2");
  const std::string second =
      WorkCenterUtility::removeSessionKey("http://10.1.2.3/downloadpic.do?sessionkey=K2&url=/a.png");
  EXPECT_EQ(first, second);
  // Shows exactly what is cut: "sessionkey=K1" goes, but the "&" after it stays, which leaves
  // "?&url=". Changing that would change every cache key made from such an address.
  EXPECT_EQ(first, WorkCenterUtility::md5("http://10.1.2.3/downloadpic.do?&url=/a.png"));
  // An address without a session key is hashed as it stands.
  EXPECT_EQ(WorkCenterUtility::removeSessionKey("http://x/a.png"), WorkCenterUtility::md5("http://x/a.png"));

  // Mended: a key holding characters that are escaped in the URL is removed
  // too, so the cache key still survives the login.
  for (const std::string key : {"a+b", "c=d", "e&f", "50%", "K2"}) {
    Session::current().login().setResultServerSessionKey(key);
    // The key goes in escaped, as a raw "e&f" would end at its "&" and turn the rest into another
    // parameter. "K2" is the plain case, where nothing needs escaping.
    const std::string url = "http://10.1.2.3/downloadpic.do?sessionkey=" +
                            nimbra::ServerUrl::escapeValue(key) + "&url=/a.png";
    EXPECT_EQ(WorkCenterUtility::removeSessionKey(url), first) << key;
  }
}

TEST(WorkCenterUtilityTest, Md5Values) {
  struct Case {
    // A std::string rather than a char pointer, so that the last case can carry a NUL and the
    // bytes after it.
    std::string text;
    // Digests are 32 hex digits in upper case, and the comparison is exact.
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
      {std::string("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},  // up to the first NUL
  };
  for (const auto& c : cases) EXPECT_EQ(WorkCenterUtility::md5(c.text), c.digest);
}

TEST(WorkCenterUtilityTest, TransliterationOfNames) {
  struct Case {
    const char* text;
    // One syllable per character, separated by spaces and without tone marks; Latin text passes
    // through unchanged.
    const char* latin;
  } cases[] = {
      {"张三", "zhang san"},
      {"北京", "bei jing"},
      {"李小龙", "li xiao long"},
      {"Tom", "Tom"},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkCenterUtility::convertChineseToPingyin(c.text), c.latin);
}

TEST(WorkCenterUtilityTest, DateTexts) {
  platform::dates::setTimeZone("Asia/Shanghai");
  // The test clock stands at 2026-03-02 08:00:00 UTC.
  EXPECT_EQ(WorkCenterUtility::getWorkDate(), "2026-03-02");
  // Shanghai is eight hours ahead of UTC, so 08:00:05 reads as 16:00:05.
  EXPECT_EQ(WorkCenterUtility::fixStringForDate(test::kTestEpoch + 5), "2026-03-02 16:00:05");
  platform::dates::setTimeZone("UTC");
  // 16:00:30 in Shanghai becomes 16:00 on the device's own clock.
  const double converted = WorkCenterUtility::convertToSystemTimezone(test::kTestEpoch + 30);
  // The input is 08:00:30 UTC, which is 16:00:30 in Shanghai. The result is the moment that a
  // clock set to UTC shows as 16:00:00, so the seconds are dropped.
  EXPECT_EQ(WorkCenterUtility::fixStringForDate(converted), "2026-03-02 16:00:00");
  // The zone is shared by the whole program; left at UTC, it would carry over into later tests.
  platform::dates::setTimeZone("");
}

TEST(WorkCenterUtilityTest, Gcj02Conversion) {
  // Tian'anmen: the published conversion's reference value.
  Coordinate mars = WorkCenterUtility::transformToMars({39.915, 116.404});
  // A tolerance of 1e-9 degrees is far below a millimetre on the ground, so any change to the
  // formula's constants shows.
  EXPECT_NEAR(mars.latitude, 39.91640428150164, 1e-9);
  EXPECT_NEAR(mars.longitude, 116.41024449916938, 1e-9);

  // Outside the bounds nothing changes.
  for (Coordinate outside : {Coordinate{39.9, 72.0}, Coordinate{56.0, 116.4},
                             Coordinate{0.5, 110.0}, Coordinate{30.0, 140.0},
                             Coordinate{48.85, 2.35}}) {
    // The first four points each cross one bound: west at longitude 72, north at latitude 56,
    // south at 0.5 and east at 140. The last lies far to the west.
    EXPECT_TRUE(WorkCenterUtility::outOfChina(outside));
    EXPECT_EQ(WorkCenterUtility::transformToMars(outside), outside);
  }
  EXPECT_FALSE(WorkCenterUtility::outOfChina({39.915, 116.404}));

  // The offset terms at x between whole numbers use the real square root.
  EXPECT_NEAR(WorkCenterUtility::transformLatWithX(0.25, 0), -100 + 0.5 + 0.2 * 0.5 +
                  (20 * std::sin(6 * M_PI * 0.25) + 20 * std::sin(2 * M_PI * 0.25)) * 2 / 3, 1e-9);
  // With a negative x the root is taken of its absolute value, 0.5 for -0.25, and the square is
  // 0.0625, while the sines keep the sign. y is 0, so the terms that contain it vanish.
  EXPECT_NEAR(WorkCenterUtility::transformLonWithX(-0.25, 0), 300 - 0.25 + 0.1 * 0.0625 + 0.1 * 0.5 +
                  (20 * std::sin(-6 * M_PI * 0.25) + 20 * std::sin(-2 * M_PI * 0.25)) * 2 / 3 +
                  (20 * std::sin(-M_PI * 0.25) + 40 * std::sin(-0.25 / 3 * M_PI)) * 2 / 3 +
                  (150 * std::sin(-0.25 / 12 * M_PI) + 300 * std::sin(-0.25 / 30 * M_PI)) * 2 / 3,
              1e-9);
  // The shift inside China is a few hundred metres at most.
  Coordinate shanghai = WorkCenterUtility::transformToMars({31.2304, 121.4737});
  // 0.01 degrees of latitude is about 1.1 km, so these bounds leave room above the shift expected
  // here.
  EXPECT_LT(std::fabs(shanghai.latitude - 31.2304), 0.01);
  EXPECT_LT(std::fabs(shanghai.longitude - 121.4737), 0.01);
  // Without this check, a conversion that moved nothing would pass the two bounds above.
  EXPECT_NE(shanghai, (Coordinate{31.2304, 121.4737}));
}

TEST(WorkCenterUtilityTest, KeychainItems) {
  // An unknown item gives no value, which differs from an empty one.
  EXPECT_EQ(WorkCenterUtility::load("unknown"), std::nullopt);
  const Value query = WorkCenterUtility::getKeychainQuery("s-1");
  // The one name serves as both service and account, so a single text is enough to find an item
  // again.
  EXPECT_EQ(query["service"], "s-1");
  EXPECT_EQ(query["account"], "s-1");

  // The schedule sync keeps both directions of its id map.
  WorkCenterUtility::save("s-1", "E-9");
  WorkCenterUtility::save("E-9", "s-1");
  WorkCenterUtility::save("s-1", "E-10");  // replaces
  EXPECT_EQ(WorkCenterUtility::load("s-1"), Value("E-10"));
  // Replacing the item "s-1" leaves the opposite direction alone: "E-9" still leads back to it.
  EXPECT_EQ(WorkCenterUtility::load("E-9"), Value("s-1"));
  // Three saves but two items, since the third took the place of the first. The count also relies
  // on the keychain being empty when the test starts.
  EXPECT_EQ(platform::Keychain::items().size(), 2u);

  // A record has to come back whole, with its number still a number and not a text.
  Value record = {{"mid", "1"}, {"n", 2}};
  WorkCenterUtility::save("rec", record);
  EXPECT_EQ(WorkCenterUtility::load("rec"), record);

  WorkCenterUtility::deleteService("s-1");
  EXPECT_EQ(WorkCenterUtility::load("s-1"), std::nullopt);
  // Deleting works on one name only, so the reverse entry has to be removed by a call of its own.
  EXPECT_EQ(WorkCenterUtility::load("E-9"), Value("s-1"));

  struct stat info {};
  // An assertion that ends the test, because without a successful stat there would be no mode to
  // check.
  ASSERT_EQ(::stat(platform::Keychain::path().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // and nobody else may do either.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WorkCenterUtilityTest, CookieText) {
  platform::Cookie session;
  session.name = "JSESSIONID";
  session.value = "abc";
  // An empty path is written out as "/". No expiry is set either, so the date stays blank and
  // sessionOnly is TRUE.
  session.path = "";
  EXPECT_EQ(WorkCenterUtility::getCookieStringInCookie(session),
            "JSESSIONID=abc;expiresDate=;path=/;isSecure=FALSE;sessionOnly=TRUE;");
  platform::Cookie lasting;
  lasting.name = "lang";
  lasting.value = "zh";
  lasting.path = "/oa";
  lasting.secure = true;
  // Having an expiry is what turns sessionOnly to FALSE; the date is written in UTC with its
  // "+0000".
  lasting.expires = test::kTestEpoch;
  EXPECT_EQ(WorkCenterUtility::getCookieStringInCookie(lasting),
            "lang=zh;expiresDate=2026-03-02 08:00:00 +0000;path=/oa;isSecure=TRUE;sessionOnly=FALSE;");
}

}  // namespace
}  // namespace nimbra
