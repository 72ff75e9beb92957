// Server URL builders: the exact texts, the escaping and the request settings.
#include <gtest/gtest.h>

#include <set>

#include "core/Session.h"
#include "platform/base/Strings.h"

namespace nimbra {
namespace {

using platform::Value;

// Pins down the exact text of the URLs the session builds and the settings of the requests made
// from a URL. SetUp gives the shared Session::current() a known server, session key and page size;
// a test then changes what it needs, calls a builder and compares the result of textOf with the
// expected text. Parameters are compared in their order as well, so a reordered query fails just
// as a wrong value does.
class URLsTest : public ::testing::Test {
 protected:
  // The session is shared, so these values are put back before each test. Identity, server
  // modules, version and time-out are not reset here, and a test that expects fixed values for
  // them must set them itself.
  void SetUp() override {
    Session& d = data();
    d.settings().setServerProtocol("http");
    d.settings().setServerIP("10.1.2.3");
    d.settings().setServerPort("");
    d.settings().setServerContext("");
    d.login().setResultServerSessionKey("K1");
    d.config().setResultServerPageSize("10");
  }
  static Session& data() { return Session::current(); }
};

TEST_F(URLsTest, BaseWithAndWithoutPortAndContext) {
  struct Case {
    const char* protocol;
    const char* port;
    const char* context;
    const char* base;
  } cases[] = {
      {"http", "", "", "http://10.1.2.3/"},
      {"http", "8080", "", "http://10.1.2.3:8080/"},
      {"http", "", "oa", "http://10.1.2.3/oa/"},
      {"https", "8443", "mobile", "https://10.1.2.3:8443/mobile/"},
  };
  // The port brings its own colon and the context its own slash, so an empty one leaves no trace.
  // The base ends in a slash, and the action name is appended directly.
  for (const auto& c : cases) {
    data().settings().setServerProtocol(c.protocol);
    data().settings().setServerPort(c.port);
    data().settings().setServerContext(c.context);
    EXPECT_EQ(data().getBaseServerURL(), c.base);
    EXPECT_EQ(data().textOf(data().getUploadServerURL()), std::string(c.base) + "client.do");
    // None of the three arguments shows up in this URL.
    EXPECT_EQ(data().textOf(data().getPostMessageURL("1", "2", "3")), std::string(c.base) + "client.do");
  }
}

TEST_F(URLsTest, ListMethodByModuleCodeAndDetail) {
  struct Case {
    const char* module;
    const char* detail;
    const char* method;
    bool detailid;
  } cases[] = {
      {"1", "12", "getwf", true},       {"1", "0", "getwfpages", false},
      {"1", "-1", "getwfpages", false}, {"1", "", "getwfpages", false},
      {"7", "3", "getwf", true},        {"8", "3", "getwf", true},
      {"9", "3", "getwf", true},        {"10", "3", "getwf", true},
      {"2", "5", "getdoc", true},       {"3", "0", "getdocpages", false},
      {"6", "5", "getadrpages", true},  {"6", "0", "getadrpages", false},
      {"4", "5", "getlist", true},      {"11", "", "getlist", false},
      {"-1", "x", "getlist", true},     {"1", "abc", "getwfpages", true},
  };
  // The detail drives two separate choices. For module 1 a positive number picks getwf and the
  // other values getwfpages, while detailid is left out for "", "0" and "-1". So "abc" gives
  // getwfpages and still sends detailid=abc. Module 6 uses getadrpages either way.
  for (const auto& c : cases) {
    std::string expected = std::string("http://10.1.2.3/client.do?method=") + c.method +
                           "&sessionkey=K1&module=" + c.module + "&scope=5&pageindex=2&pagesize=10";
    if (c.detailid) expected += std::string("&detailid=") + c.detail;
    // The fourth argument "0" leaves no trace in the URL, and an empty keyword drops its parameter
    // altogether.
    EXPECT_EQ(data().textOf(data().getListURL(c.module, "5", c.detail, "0", "2", "")), expected)
        << c.module << "/" << c.detail;
  }
}

TEST_F(URLsTest, ListKeywordIsEscapedOnceAndCannotChangeTheQuery) {
  data().settings().setServerPort("8080");
  data().settings().setServerContext("oa");
  const std::string prefix =
      "http://10.1.2.3:8080/oa/client.do?method=getlist&sessionkey=K1&module=4&scope=1"
      "&pageindex=1&pagesize=10&keyword=";
  struct Case {
    const char* keyword;
    const char* escaped;
  } cases[] = {
      {"abc", "abc"},
      {"a b", "a%20b"},
      {"请假", "%E8%AF%B7%E5%81%87"},
      {"a&detailid=9", "a%26detailid%3D9"},
      {"1+1#x", "1%2B1%23x"},
      {"50%", "50%25"},
      {"a%20b", "a%2520b"},  // a literal "%" is data, not an escape
      {"x/y:z", "x/y:z"},
  };
  // Escaping works on UTF-8 bytes, so the two Chinese characters become six escapes. A raw "&" or
  // "#" would be read as the URL's own syntax, whereas a slash and a colon are legal inside a
  // query and stay.
  for (const auto& c : cases) {
    EXPECT_EQ(data().textOf(data().getListURL("4", "1", "", "", "1", c.keyword)), prefix + c.escaped) << c.keyword;
  }
  // Keyword and detail together, in that order.
  EXPECT_EQ(data().textOf(data().getListURL("4", "1", "7", "", "1", "k")), prefix + "k&detailid=7");
}

TEST_F(URLsTest, EmptyPageSizeGivesAnEmptyParameter) {
  data().config().setResultServerPageSize("");
  // An empty size is sent as it is: the parameter stays and no default takes its place.
  EXPECT_EQ(data().textOf(data().getListURL("4", "1", "", "", "1", "")),
            "http://10.1.2.3/client.do?method=getlist&sessionkey=K1&module=4&scope=1"
            "&pageindex=1&pagesize=");
}

TEST_F(URLsTest, PageURLByModuleAndDetail) {
  // The first two entries each miss by one field, so a lookup that skipped group or scope would
  // return their ids. The next two both match, and the first of them, q42, wins. The last holds
  // numbers, which must still match the text arguments "13", "5" and "2" and come out as 77.
  data().login().setResultServerModules(Value::parse(R"([
    {"module": "3", "scope": "10", "group": "1", "id": "wrong-group"},
    {"module": "3", "scope": "11", "group": "2", "id": "wrong-scope"},
    {"module": "3", "scope": "10", "group": "2", "id": "q42"},
    {"module": "3", "scope": "10", "group": "2", "id": "second"},
    {"module": 13, "scope": 5, "group": 2, "id": 77}
  ])"));
  const std::string prefix = "http://10.1.2.3/client.do?method=getpage&sessionkey=K1";
  struct Case {
    const char* group;
    const char* module;
    const char* scope;
    const char* detail;
    std::string tail;
  } cases[] = {
      {"2", "3", "10", "55", "&module=3&scope=10&detailid=55"},   // an item page
      {"2", "1", "3", "", "&module=1&scope=3"},                   // workflow start page
      {"2", "10", "3", "0", "&module=10&scope=3"},
      {"2", "4", "3", "0", "&module=4&scope=3&detailid=0"},
      {"2", "11", "3", "", "&module=11&scope=3&detailid="},
      {"2", "-2", "3", "", "&module=-2&scope=3&detailid="},
      {"2", "5", "3", "0", "&module=5&scope=3&detailid=0"},
      {"2", "3", "10", "", "&module=3&scope=10&quicknew=q42"},    // a new-item page
      {"2", "3", "10", "0", "&module=3&scope=10&quicknew=q42"},
      {"2", "13", "5", "", "&module=13&scope=5&quicknew=77"},     // numbers in the reply
      {"3", "3", "10", "", "&module=3&scope=10&quicknew="},       // no such module
  };
  // A missing detail is "" or "0". Modules 1 and 10 then send neither detailid nor quicknew; 4, 5,
  // 11 and -2 send detailid with that value; 3 and 13 send quicknew from the module list, empty
  // when no entry matches.
  for (const auto& c : cases) {
    EXPECT_EQ(data().textOf(data().getPageURL(c.group, c.module, c.scope, c.detail, "0")), prefix + c.tail)
        << c.group << "/" << c.module << "/" << c.scope << "/" << c.detail;
  }
}

TEST_F(URLsTest, FixedBuilders) {
  data().settings().setServerPort("8080");
  data().settings().setServerContext("oa");
  data().identity().setClientVersion("1.0");
  data().identity().setClientLanguage("zh");
  data().identity().setClientCountry("CN");
  data().identity().setClientOSVersion("8.0");
  data().identity().setClientUDID("UDID-1");
  data().config().setVersion("5.2");
  const std::string base = "http://10.1.2.3:8080/oa/";
  EXPECT_EQ(data().textOf(data().getServerConfigURL()),
            base + "client.do?method=getconfig&clientver=1.0&clienttype=iPhone&language=zh&country=CN");
  // The space is escaped, but the slashes of the path stay.
  EXPECT_EQ(data().textOf(data().getHeadUrlWithString("/upload/head 1.png")),
            base + "downloadpic.do?sessionkey=K1&url=/upload/head%201.png");
  EXPECT_EQ(data().textOf(data().getMessageListURL("3", "10", "99")),
            base + "client.do?method=getjson&sessionkey=K1&module=3&scope=10&detailid=99&func=msglist");
  // The logout goes where the session lives, under the context path; the
  // push clearing leaves the context path out.
  EXPECT_EQ(data().textOf(data().getLogoutURL()), base + "client.do?method=logout&sessionkey=K1");
  EXPECT_EQ(data().textOf(data().getClearPushURL()),
            "http://10.1.2.3:8080/client.do?method=clearPush&sessionkey=K1");
  data().settings().setServerPort("");
  EXPECT_EQ(data().textOf(data().getLogoutURL()), "http://10.1.2.3/oa/client.do?method=logout&sessionkey=K1");
  EXPECT_EQ(data().textOf(data().getClearPushURL()), "http://10.1.2.3/client.do?method=clearPush&sessionkey=K1");
  // This URL and the next use fixed hosts, so neither the server address nor the context "oa" set
  // above appears in them.
  EXPECT_EQ(data().textOf(data().getCheckVersionURL()),
            std::string("http://") + Session::kCheckVersionHost +
                "/clientupgrade.do?clientid=iphone&serverVersion=5.2&clientOSVersion=8.0");
  EXPECT_EQ(data().textOf(data().getConfigServerURL()),
            std::string("http://") + Session::kConfigServerHost + "/clientget.do?udid=UDID-1");
}

TEST_F(URLsTest, ConfigURLCarriesTheClientIdentity) {
  Session& d = data();
  // Builds the expectation from whatever identity the session has now, where FixedBuilders sets
  // its own values.
  EXPECT_EQ(d.textOf(d.getServerConfigURL()), "http://10.1.2.3/client.do?method=getconfig&clientver=" +
                                        d.identity().clientVersion() + "&clienttype=iPhone&language=" +
                                        d.identity().clientLanguage() + "&country=" + d.identity().clientCountry());
}

TEST_F(URLsTest, AuthcodeURLHasANewRandomEachCall) {
  const std::string prefix = "http://10.1.2.3/authcode.do?r=";
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string url = data().textOf(data().getAuthcodeImageURL());
    // Stops on a wrong prefix, because substr throws when the URL is shorter than the prefix. The
    // check for an empty rest likewise protects stoll, which throws on empty text.
    ASSERT_TRUE(platform::startsWith(url, prefix)) << url;
    const std::string r = url.substr(prefix.size());
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.find_first_not_of("0123456789"), std::string::npos) << r;
    EXPECT_LT(std::stoll(r), 1000000);
    seen.insert(r);
  }
  // Asks for at least 16 different values in 20 calls, since a random number below 1000000 may
  // repeat now and then.
  EXPECT_GT(seen.size(), 15u);
}

TEST_F(URLsTest, SessionKeyWithSpecialCharactersStaysOneValue) {
  data().login().setResultServerSessionKey("a+b=c&d");
  // A raw "&" would end the value after c and start a parameter named d.
  EXPECT_EQ(data().textOf(data().getLogoutURL()), "http://10.1.2.3/client.do?method=logout&sessionkey=a%2Bb%3Dc%26d");
}

TEST_F(URLsTest, RequestSettings) {
  Session& d = data();
  d.identity().setClientLanguage("zh");
  d.identity().setClientCountry("CN");
  d.settings().setServerTimeOut("25");
  auto request = d.requestWithURL("http://10.1.2.3/client.do?method=getconfig");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, "http://10.1.2.3/client.do?method=getconfig");
  // Language and country are joined with a hyphen, so zh and CN give zh-CN.
  EXPECT_EQ(platform::headerValue(request.headers, "Accept-Language").value_or(""), "zh-CN");
  EXPECT_EQ(request.timeout, 25);

  // A time-out that is not a positive number never means "wait for ever".
  for (const char* bad : {"0", "abc", "-5"}) {
    d.settings().setServerTimeOut(bad);
    EXPECT_EQ(d.requestWithURL("http://x/").timeout, 60) << bad;
  }

  // Only the two usual spellings of the secure scheme relax the check to
  // pinning at first contact.
  struct Case {
    const char* url;
    platform::CertificatePolicy policy;
  } cases[] = {
      {"https://10.1.2.3/", platform::CertificatePolicy::PinOnFirstUse},
      {"HTTPS://10.1.2.3/", platform::CertificatePolicy::PinOnFirstUse},
      {"Https://10.1.2.3/", platform::CertificatePolicy::Strict},
      {"http://10.1.2.3/", platform::CertificatePolicy::Strict},
  };
  // URL schemes ignore case by standard, so "Https" still means TLS, yet that mixed spelling keeps
  // the Strict policy.
  for (const auto& c : cases) {
    EXPECT_EQ(d.requestWithURL(c.url).certificatePolicy, c.policy) << c.url;
  }
}

}  // namespace
}  // namespace nimbra
