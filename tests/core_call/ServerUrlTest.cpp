// Server addresses with the session key as a marked parameter: escaped
// once, rendered with any key, cached without it.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerUrl.h"

namespace nimbra {
namespace {

using platform::HttpRequest;

TEST(ServerUrlTest, EachValueIsEscapedOnceAsAComponent) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"a&b", "a%26b"},          {"k=v", "k%3Dv"},         {"1+1", "1%2B1"},
      {"top#x", "top%23x"},      {"50%", "50%25"},         {"%41", "%2541"},  // not decoded
      {"a b", "a%20b"},          {"请假", "%E8%AF%B7%E5%81%87"},
      {"/p/a.png", "/p/a.png"},  {"plain-text_1.0~", "plain-text_1.0~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ServerUrl url = ServerUrl("http://h/client.do").add("method", "m").add("v", c.value);
    EXPECT_EQ(url.render("K"), "http://h/client.do?method=m&v=" + c.written);
    // Read back, the value is what was given: nothing was escaped twice.
    const auto query = ServerUrl::fromText(url.render(""), "");
    EXPECT_EQ(query.render(""), url.render(""));
  }
}

TEST(ServerUrlTest, TheKeyIsRenderedWhereItWasMarkedWithAnyKey) {
  ServerUrl url("http://h:81/oa/client.do");
  url.add("method", "getlist").addSessionKey().add("module", "1").addSessionKey("verifyid");
  EXPECT_TRUE(url.hasSessionKey());
  EXPECT_EQ(url.render("OLD"),
            "http://h:81/oa/client.do?method=getlist&sessionkey=OLD&module=1&verifyid=OLD");
  // A replay is the same URL rendered with the new key; a key is a value
  // like any other.
  EXPECT_EQ(url.render("N+W=&"),
            "http://h:81/oa/client.do?method=getlist&sessionkey=N%2BW%3D%26&module=1"
            "&verifyid=N%2BW%3D%26");
  EXPECT_EQ(url.render(""), "http://h:81/oa/client.do?method=getlist&sessionkey=&module=1&verifyid=");
  // The cache key leaves the key out and is the same for every key.
  EXPECT_EQ(url.cacheKey(), "http://h:81/oa/client.do?method=getlist&&module=1&");
  EXPECT_FALSE(ServerUrl("http://h/a.png").hasSessionKey());
  EXPECT_EQ(ServerUrl("http://h/a.do").render("K"), "http://h/a.do");
}

TEST(ServerUrlTest, ReadingATextMarksOnlyTheGivenKey) {
  struct Case {
    std::string text;
    std::string key;
    std::string renewed;   // rendered with "NEW"
    std::string cacheKey;
  };
  const Case cases[] = {
      // Every occurrence of the key is renewed.
      {"http://h/client.do?method=a&sessionkey=OLD&x=1&sessionkey=OLD", "OLD",
       "http://h/client.do?method=a&sessionkey=NEW&x=1&sessionkey=NEW",
       "http://h/client.do?method=a&&x=1&"},
      // Another key, a longer key and a parameter that merely ends in the
      // name are left alone; the fragment stays.
      {"http://h/c.do?sessionkey=OTHER&sessionkey=OLDX&xsessionkey=OLD&sessionkey=OLD#top", "OLD",
       "http://h/c.do?sessionkey=OTHER&sessionkey=OLDX&xsessionkey=OLD&sessionkey=NEW#top",
       "http://h/c.do?sessionkey=OTHER&sessionkey=OLDX&xsessionkey=OLD&#top"},
      // Keys that are escaped in the text are found in their escaped form.
      {"http://h/c.do?sessionkey=a%2Bb%3D&u=1", "a+b=", "http://h/c.do?sessionkey=NEW&u=1",
       "http://h/c.do?&u=1"},
      {"http://h/c.do?u=%E8%AF%B7&sessionkey=x%26y", "x&y",
       "http://h/c.do?u=%E8%AF%B7&sessionkey=NEW", "http://h/c.do?u=%E8%AF%B7&"},
      // Nothing to mark.
      {"http://h/c.do?method=a", "OLD", "http://h/c.do?method=a", "http://h/c.do?method=a"},
      {"http://h/c.do", "OLD", "http://h/c.do", "http://h/c.do"},
      {"http://h/c.do?sessionkey=&a", "", "http://h/c.do?sessionkey=&a", "http://h/c.do?sessionkey=&a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ServerUrl url = ServerUrl::fromText(c.text, c.key);
    EXPECT_EQ(url.render(c.key), c.text);
    EXPECT_EQ(url.render("NEW"), c.renewed);
    EXPECT_EQ(url.cacheKey(), c.cacheKey);
  }
}

TEST(ServerRequestTest, BodiesCarryTheKeyAsAMarkedField) {
  ServerRequest form = ServerRequest::postForm(ServerUrl("http://h/client.do"));
  form.field("method", "save").sessionKeyField().field("text", "a&b=c 中文");
  EXPECT_TRUE(form.carriesSessionKey());
  const HttpRequest sent = form.render("K1");
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "http://h/client.do");
  ASSERT_TRUE(sent.form);
  EXPECT_EQ(sent.form->fields,
            (std::vector<std::pair<std::string, std::string>>{
                {"method", "save"}, {"sessionkey", "K1"}, {"text", "a&b=c 中文"}}));

  ServerRequest upload = ServerRequest::postMultipart(ServerUrl("http://h/client.do"));
  upload.field("method", "upload").sessionKeyField().file("f", std::string("\0\1", 2), "a.png",
                                                          "image/png");
  const HttpRequest parts = upload.render("K2");
  ASSERT_TRUE(parts.multipart);
  ASSERT_EQ(parts.multipart->parts.size(), 3u);
  EXPECT_EQ(parts.multipart->parts[1].data, "K2");
  EXPECT_EQ(parts.multipart->parts[2].data, std::string("\0\1", 2));

  // A GET without a marked key carries none.
  EXPECT_FALSE(ServerRequest::get(ServerUrl("http://h/a.do")).carriesSessionKey());
}

TEST(ServerRequestTest, ARequestMadeElsewhereIsRenewedWhereverItCarriesItsKey) {
  // The key is the first one the request names, in its URL or its body.
  HttpRequest form = HttpRequest::postForm(
      "http://h/client.do?sessionkey=OLD",
      platform::FormBody{}.add("method", "savedata").add("sessionkey", "OLD").add("sessionkey", "X"));
  ServerRequest request = ServerRequest::fromHttp(form);
  EXPECT_EQ(request.sentKey, "OLD");
  HttpRequest renewed = request.render("NEW");
  EXPECT_EQ(renewed.url, "http://h/client.do?sessionkey=NEW");
  EXPECT_EQ(renewed.form->fields[1].second, "NEW");
  EXPECT_EQ(renewed.form->fields[2].second, "X");

  platform::MultipartBody body;
  body.addField("sessionkey", "M1").addFile("sessionkey", "M1", "k.txt");
  ServerRequest multipart =
      ServerRequest::fromHttp(HttpRequest::postMultipart("http://h/client.do", body));
  EXPECT_EQ(multipart.sentKey, "M1");
  const HttpRequest parts = multipart.render("M2");
  EXPECT_EQ(parts.multipart->parts[0].data, "M2");
  EXPECT_EQ(parts.multipart->parts[1].data, "M1");  // a file is never a key

  // A hand-made URL-encoded body counts too.
  HttpRequest raw = HttpRequest::get("http://h/client.do");
  raw.method = "POST";
  raw.body = "method=save&sessionkey=OLD&text=x";
  platform::setHeader(raw.headers, "Content-Type", "application/x-www-form-urlencoded");
  const HttpRequest rawRenewed = ServerRequest::fromHttp(raw).render("N&W");
  EXPECT_EQ(rawRenewed.body, "method=save&sessionkey=N%26W&text=x");
  EXPECT_EQ(rawRenewed.method, "POST");

  EXPECT_FALSE(ServerRequest::fromHttp(HttpRequest::get("http://h/c.do?method=a")).carriesSessionKey());
}

}  // namespace
}  // namespace nimbra
