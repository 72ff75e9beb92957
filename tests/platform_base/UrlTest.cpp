/*
 * Checks the URL helpers in both directions: text escaped into URLs and queries, and URLs decoded,
 * split into parts and rebuilt. Whole-URL escaping leaves separators such as & and = alone, while
 * component escaping encodes them, so a value has to be escaped as a component before it joins a
 * query. Decoding and parsing report bad input through a result that tests false, with no partial
 * value.
 */
#include <gtest/gtest.h>

#include "platform/base/Url.h"

using namespace platform;
namespace url = platform::url;

TEST(Url, EscapesWholeUrlsOnce) {
  struct Case { const char* text; TextEncoding enc; const char* escaped; };
  // The encoding picks the bytes behind the escapes: 请假 is four bytes in Gb18030. A # is escaped
  // even where it would start a fragment, and a bare % becomes %25.
  const Case cases[] = {
      {"http://h/a b", TextEncoding::Utf8, "http://h/a%20b"},
      {"http://h/client.do?keyword=张", TextEncoding::Utf8, "http://h/client.do?keyword=%E5%BC%A0"},
      {"http://u@h:8080/p;x,y/c.do?a=1&b=2+3$", TextEncoding::Utf8, "http://u@h:8080/p;x,y/c.do?a=1&b=2+3$"},
      {"https://h/path?keyword=请假", TextEncoding::Gb18030, "https://h/path?keyword=%C7%EB%BC%D9"},
      {"http://h/?q=100%", TextEncoding::Utf8, "http://h/?q=100%25"},
      {"http://h/#top", TextEncoding::Utf8, "http://h/%23top"},
      {"A-Za-z0-9-._~", TextEncoding::Utf8, "A-Za-z0-9-._~"},
      {"\"<>\\^`{|}", TextEncoding::Utf8, "%22%3C%3E%5C%5E%60%7B%7C%7D"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::escapeUrl(c.text, c.enc), c.escaped) << c.text;
  // Escaping an escaped URL with keepEscapes changes nothing.
  std::string once = url::escapeUrl("http://h/?k=张 三");
  EXPECT_EQ(url::escapeUrl(once, TextEncoding::Utf8, true), once);
  // Each % is judged by the two characters after it: 2F is hex, so %2F stays, while zz is not, so
  // that % becomes %25.
  EXPECT_EQ(url::escapeUrl("a%2Fb%zz", TextEncoding::Utf8, true), "a%2Fb%25zz");
}

TEST(Url, ComponentEscapingProtectsTheQuery) {
  EXPECT_EQ(url::escapeComponent("a&b=c+d#e?f/g h"), "a%26b%3Dc%2Bd%23e%3Ff%2Fg%20h");
  EXPECT_EQ(url::escapeComponent("请假", TextEncoding::Gb18030), "%C7%EB%BC%D9");
  EXPECT_EQ(url::buildQuery({{"method", "login"}, {"pwd", "p&w=d"}, {"name", "张三"}}),
            "method=login&pwd=p%26w%3Dd&name=%E5%BC%A0%E4%B8%89");
  EXPECT_EQ(url::appendQuery("http://h/c.do", {{"a", "1"}}), "http://h/c.do?a=1");
  // The new item joins with & because a query exists, and goes in before the fragment.
  EXPECT_EQ(url::appendQuery("http://h/c.do?x=0#f", {{"a", "1"}}), "http://h/c.do?x=0&a=1#f");
}

TEST(Url, DecodingFailsOnBadInput) {
  EXPECT_EQ(url::unescape("%E5%BC%A0%20a+b"), "张 a+b");
  EXPECT_EQ(url::unescape("a+b", true), "a b");
  // E5 opens a three-byte sequence, so two well-formed escapes still make incomplete text.
  EXPECT_FALSE(url::unescape("%E5%BC"));  // cut UTF-8
  EXPECT_FALSE(url::unescape("%FF"));
  EXPECT_FALSE(url::unescape("%G1"));
  EXPECT_FALSE(url::unescape("abc%2"));
  EXPECT_EQ(url::unescape("%C7%EB%BC%D9", TextEncoding::Gb18030), "请假");
}

TEST(Url, ParsesUrls) {
  // Scheme and host come back in lower case, but the user keeps its case. In the query + reads as
  // a space, and "empty=" and "flag" both give an empty value.
  auto u = url::parse("HTTP://User@Example.COM:8080/oa/client.do?method=getlist&kw=%E5%BC%A0+x&empty=&flag#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "http");
  EXPECT_EQ(u->user, "User");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8080);
  EXPECT_EQ(u->path, "/oa/client.do");
  EXPECT_EQ(u->fragment, "frag");
  url::QueryItems expected{{"method", "getlist"}, {"kw", "张 x"}, {"empty", ""}, {"flag", ""}};
  EXPECT_EQ(u->queryItems(), expected);

  auto v6 = url::parse("https://[::1]:8443");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->effectivePort(), 8443);
  EXPECT_EQ(v6->toString(), "https://[::1]:8443");
  EXPECT_EQ(url::parse("https://h")->effectivePort(), 443);

  // A port must be all digits, at least one, and no more than 65535.
  for (const char* bad : {"no scheme", "http://", "http://h:99999/", "http://h:8a/", "://h", "http://h:/"})
    EXPECT_FALSE(url::parse(bad)) << bad;
}

TEST(Url, WhatParsesRebuildsIntoTheSameUrl) {
  // A host toString() cannot write back is refused: "'::1]" parsed, then
  // rebuilt into "http://['::1]]:80/", which does not parse.
  for (const char* refused : {"http://'::1]:80/", "http://a]b/", "http://a[b:80", "http://[a]b]/",
                              "http://[[::1]]/"})
    EXPECT_FALSE(url::parse(refused)) << refused;
  for (const char* text : {"http://h", "https://u@[::1]:8443/p?q=1#f", "http://a:b:80/x",
                           "http://h/p?a?b#c#d", "ws://user@name@host:1/"}) {
    auto first = url::parse(text);
    ASSERT_TRUE(first) << text;
    auto again = url::parse(first->toString());
    ASSERT_TRUE(again) << first->toString();
    // Compared with the first rebuilt text, not the input, since parsing may change letter case.
    EXPECT_EQ(again->toString(), first->toString());
    EXPECT_EQ(again->host, first->host);
    EXPECT_EQ(again->port, first->port);
  }
}
