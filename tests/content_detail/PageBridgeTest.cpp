// The shared part of the page bridge: command fields, which pages may
// command the client, workflow links, answer scripts that no value can
// break out of, and the rewrite of the public references in server pages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/PageBridge.h"
#include "content/ServerPageSettings.h"

namespace {

using namespace nimbra::bridge;
using nimbra::ServerPageSettings;
using Fields = std::vector<std::string>;

TEST(PageBridgeFields, CommandActsOnlyWithItsOwnFieldCount) {
  struct Case {
    const char* link;
    const char* marker;
    size_t count;
    std::optional<Fields> fields;
  };
  const Case cases[] = {
      {"nimbra:palette:saveSign", "nimbra:palette:", 3, Fields{"nimbra", "palette", "saveSign"}},
      {"nimbra:palette:saveSign:x", "nimbra:palette:", 3, std::nullopt},
      {"nimbra:palette:", "nimbra:palette:", 3, Fields{"nimbra", "palette", ""}},
      {"nimbra:gps:a%3Ab", "nimbra:gps:", 3, Fields{"nimbra", "gps", "a%3Ab"}},  // escapes stay
      {"nimbra:speech:f:el", "nimbra:speech:", 4, Fields{"nimbra", "speech", "f", "el"}},
      {"nimbra:gps:f", "nimbra:QRCode:", 3, std::nullopt},
      {"http://x/nimbra:gps:f", "nimbra:gps:", 3, std::nullopt},  // "http", "//x/nimbra", "gps", "f"
  };
  // A link has to pass two tests: it contains the marker, and splitting the whole link at each
  // colon gives exactly the expected count. "nimbra:palette:" passes with 3 because the end after
  // the last colon counts as an empty field. The http link contains its marker but splits into 4
  // fields, so it is turned down.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(commandFields(c.link, c.marker, c.count), c.fields);
  }
  // The browse separator is a whole token, not a single character. Two of them in a row leave an
  // empty field between, so later fields keep their positions.
  EXPECT_EQ(splitFields("a@@TYLLKFGF@@@@TYLLKFGF@@b", kBrowseSeparator), (Fields{"a", "", "b"}));
}

TEST(PageBridgeTrust, OnlyTheServersPagesAndTheClientsOwnPageMayCommand) {
  // The server address carries a path, yet trust is decided on scheme, host and port alone, which
  // is why "/other/page.jsp" may command as well.
  const std::string server = "http://oa.example:8080/oa/";
  struct Case {
    const char* page;
    const char* clientLoaded;
    bool may;
  };
  const Case cases[] = {
      {"http://oa.example:8080/oa/client.do?method=getpage", "", true},
      {"http://OA.example:8080/other/page.jsp", "", true},          // same origin, any path
      {"http://oa.example:8081/oa/client.do", "", false},           // another port
      {"https://oa.example:8080/oa/client.do", "", false},          // another scheme
      {"http://evil.example/oa/client.do", "", false},
      {"http://oa.example.evil.example:8080/", "", false},
      {"http://cowork.example/view.jsp?id=1#top", "http://cowork.example/view.jsp?id=1", true},
      {"http://cowork.example/view.jsp?id=2", "http://cowork.example/view.jsp?id=1", false},
      {"", "", false},
      {"about:blank", "", false},
  };
  // A page the client loaded itself is matched by its full address, not its origin: "#top" is
  // dropped before comparing, but id=2 against id=1 already fails. Host letters compare without
  // regard to case, and the host must match as a whole, so a longer name that begins with the
  // server's is another host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(pageMayCommand(c.page, server, c.clientLoaded), c.may);
  }
  // A missing port stands for the scheme's default, 80 for http.
  EXPECT_TRUE(sameOrigin("http://h/a", "http://h:80/b"));
}

TEST(PageBridgeTrust, CommandsAreTheLinksThatMakeTheClientAct) {
  // The last link shows that a command is recognised anywhere in the text, even inside the query
  // of a foreign page. Recognising a command therefore says nothing about whether the page may
  // give it; pageMayCommand answers that separately.
  for (const char* link : {"nimbra:gps:f", "nimbra@@TYLLKFGF@@Browser", "http://nimbra/workflow?a=1",
                           "http://h/mobile/plugin/1/view.jsp?x", "http://h/mobile/plugin/6/view.jsp?&detailid=1",
                           "http://evil.example/?next=nimbra:gps:f"}) {
    EXPECT_TRUE(isClientCommand(link)) << link;
  }
  for (const char* link : {"http://h/page.jsp", "tel:123", "http://h/download.do?f=1", "http://h/a.pdf"}) {
    EXPECT_FALSE(isClientCommand(link)) << link;
  }
}

TEST(PageBridgeWorkflow, LinkBecomesTheServersPageWithTheLinksQuery) {
  // The base already has a query, so the link's own query is joined with "&" and not with a second
  // "?".
  const std::string base = "http://h:81/oa/client.do?method=getpage&sessionkey=K1";
  EXPECT_EQ(workflowAddress("http://nimbra/workflow?detailid=77&module=1", base), base + "&detailid=77&module=1");
  EXPECT_EQ(workflowAddress("https://nimbra/workflow?detailid=77", base), base + "&detailid=77");
  // Escaped once: the link's own escapes stay, raw text is escaped.
  EXPECT_EQ(workflowAddress("http://nimbra/workflow?title=%E4%B8%80&x=二", base),
            base + "&title=%E4%B8%80&x=%E4%BA%8C");
  // An empty address means "no workflow link". Callers get it both when the scheme is missing and
  // when the path is something other than workflow.
  EXPECT_EQ(workflowAddress("nimbra/workflow?detailid=77", base), "");
  EXPECT_EQ(workflowAddress("http://nimbra/other", base), "");
}

TEST(PageBridgeAnswers, EveryValueArrivesAsOneStringArgument) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"", "''"},
      {"P1 P2", "'P1 P2'"},
      {"O'Brien\nline", "'O\\'Brien\\nline'"},
      {"');x();//", "'\\');x();//'"},
      {"a\\b\"c", "'a\\\\b\\\"c'"},
      {"</script><script>x()</script>", "'\\x3C/script><script>x()\\x3C/script>'"},
      {"<!--", "'\\x3C!--'"},
      {"tab\there\r", "'tab\\there\\r'"},
      {std::string("nul\0x", 5), "'nul\\x00x'"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "'\\u2028|\\u2029'"},
      {"中文", "'中文'"},
  };
  // Besides quotes and backslashes, "<" becomes \x3C, so a value cannot close the script element
  // it is written into or open an HTML comment. U+2028 and U+2029 are escaped because older
  // JavaScript engines end a line at them inside a string. The nul case gives its length, 5,
  // because a plain C string would stop after "nul".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(stringLiteral(c.text), c.literal);
  }
}

TEST(PageBridgeAnswers, FunctionNamesMustBePlainNames) {
  // Each part between dots has to be a name of its own, starting with a letter, "_" or "$". Hence
  // "a.1b" fails although "a1b" would be fine, and an empty part as in "a..b" fails too.
  for (const char* ok : {"setPerson", "a.b.c", "$", "_f1", "app$.save_2"}) EXPECT_TRUE(isFunctionName(ok)) << ok;
  for (const char* bad : {"", "(", "f(", "f()", "a..b", ".a", "a.", "1f", "a.1b", "f;x", "f x", "alert('x')//",
                          "函数"}) {
    EXPECT_FALSE(isFunctionName(bad)) << bad;
  }
  EXPECT_EQ(callScript("setImg", {stringLiteral(""), stringLiteral("")}), "setImg('','');");
  // Arguments are inserted as they stand, so callers must pass finished literals or JSON. The
  // third parameter replaces the closing ";" for scripts that are used as a bare expression.
  EXPECT_EQ(callScript("f", {"1"}, ""), "f(1)");
  EXPECT_EQ(callScript("alert(1);f", {stringLiteral("x")}), std::nullopt);
}

TEST(PageBridgeAnswers, ReplyIsPassedAsItsJsonValueElseAsText) {
  EXPECT_EQ(replyExpression(R"({"upload":[{"uploadKey":"k1","fileName":"a.png"}]})"),
            R"({"upload":[{"uploadKey":"k1","fileName":"a.png"}]})");
  // Re-written from the parsed value: whatever followed the object is gone.
  EXPECT_EQ(replyExpression(R"( {"a":"</script>"} )"), R"({"a":"<\/script>"})");
  EXPECT_EQ(replyExpression("{\"a\":\"\xE2\x80\xA8\"}"), R"({"a":"\u2028"})");
  // Text that does not parse as JSON falls back to one quoted string, so the page function still
  // gets exactly one argument.
  EXPECT_EQ(replyExpression("not json'); x('"), "'not json\\'); x(\\''");
  // The reply begins and ends like an object, but the text as a whole is not one JSON value.
  // Looking at the outer braces alone would let the call in the middle run as script.
  EXPECT_EQ(replyExpression(R"x({"a":1});x({"b":2}))x"), R"x('{\"a\":1});x({\"b\":2})')x");
}

TEST(ServerPageRewrite, EveryReferenceIsRewrittenAndOtherPagesStayUnchanged) {
  // The hosts are set on a local object, so the expected texts do not depend on the built-in
  // defaults.
  ServerPageSettings settings;
  settings.webFontHost = "fonts.example";
  settings.scriptHost = "scripts.example";
  const std::string font = "<link href='http://fonts.example/css?family=Arvo' rel='stylesheet' type='text/css'>";
  const std::string script = "<script src=\"http://scripts.example/ajax/libs/jquery/1.6.2/jquery.min.js\"></script>";
  const std::string copy = "<script src=\"/js/libs/jquery-1.6.2.min.js\"></script>";
  struct Case {
    std::string html;
    std::string patched;
  };
  const Case cases[] = {
      {"<head>" + font + script + "</head><body>" + font + "x" + script + "</body>",
       "<head>" + copy + "</head><body>x" + copy + "</body>"},
      {"<head></head><body>plain</body>", "<head></head><body>plain</body>"},
      // Only the exact texts: other spellings are left alone.
      {"<script src=\"http://scripts.example/ajax/libs/jquery/1.6.2/jquery.min.js\" defer></script>",
       "<script src=\"http://scripts.example/ajax/libs/jquery/1.6.2/jquery.min.js\" defer></script>"},
      {"<link href='http://other.example/css?family=Arvo' rel='stylesheet' type='text/css'>",
       "<link href='http://other.example/css?family=Arvo' rel='stylesheet' type='text/css'>"},
  };
  // The font link is removed without a replacement, while the script tag is swapped for the
  // server's own copy. The first case has each of them twice, in head and body, so stopping after
  // one match would fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(patchServerPage(c.html, settings), c.patched);
  }
}

TEST(ServerPageRewrite, PortalsAreRefusedByTheConfiguredSuffixes) {
  ServerPageSettings settings;
  settings.refusedPortalSuffixes = {"portal-a.example", "portal-b.example", "portal-c.example"};
  // The suffix is compared with the end of the host: "wap.portal-b.example" ends in the second
  // entry. The word "portal" in a path, as in the next check, does not count.
  EXPECT_TRUE(isRefusedPortal("http://wap.portal-b.example/index", settings));
  EXPECT_FALSE(isRefusedPortal("http://oa.example/portal", settings));
  // Just the number of default suffixes is pinned here, so adding or dropping one means changing
  // this check.
  EXPECT_EQ(ServerPageSettings::defaults().refusedPortalSuffixes.size(), 3u);
}

}  // namespace
