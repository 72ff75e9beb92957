// The received element copied from libstrophe's tree reads exactly as the
// same element rendered by libstrophe and parsed by libxml2 (the way every
// stanza came in before): names, namespaces and where they are declared,
// attributes, text, node by node.
#include <gtest/gtest.h>
#include <strophe.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/StropheStanza.h"

namespace {

using platform::Stanza;

// Characters outside printable ASCII shown by their code, so a failure
// says which byte differs.
std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02x", c);
      out += code;
    }
  }
  return out;
}

// The tree as one text: every node with its kind, name, namespace, the
// namespaces it declares, its attributes (in their order) and content.
void describe(const xmlNode* node, int depth, std::string& out) {
  for (; node; node = node->next) {
    out += std::string(size_t(depth) * 2, ' ');
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      out += (node->type == XML_TEXT_NODE ? "text[" : "cdata[") +
             visible(node->content ? reinterpret_cast<const char*>(node->content) : "") + "]\n";
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) {
      out += "other node " + std::to_string(int(node->type)) + "\n";
      continue;
    }
    out += "<" + Stanza::nameOf(node) + "> ns{" + Stanza::nsOf(node) + "}";
    for (const xmlNs* d = node->nsDef; d; d = d->next)
      out += " declares{" + std::string(d->prefix ? reinterpret_cast<const char*>(d->prefix) : "") + "=" +
             std::string(d->href ? reinterpret_cast<const char*>(d->href) : "") + "}";
    for (const xmlAttr* a = node->properties; a; a = a->next) {
      out += " @" + std::string(reinterpret_cast<const char*>(a->name));
      if (a->ns) out += "{" + std::string(reinterpret_cast<const char*>(a->ns->href)) + "}";
      out += "=[" + visible(Stanza::attributeOf(node, reinterpret_cast<const char*>(a->name))) + "]";
    }
    out += "\n";
    describe(node->children, depth + 1, out);
  }
}

std::string describe(const Stanza& stanza) {
  std::string out;
  describe(stanza.root(), 0, out);
  return out;
}

class StropheStanzaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xmpp_initialize();
    ctx_ = xmpp_ctx_new(nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_) xmpp_ctx_free(ctx_);
    xmpp_shutdown();
  }

  // The element as libstrophe's parser builds it from the stream's text.
  xmpp_stanza_t* strophe(const std::string& text) { return xmpp_stanza_new_from_string(ctx_, text.c_str()); }

  // The way received elements were read before: rendered, then parsed.
  Stanza throughText(xmpp_stanza_t* element) {
    char* text = nullptr;
    size_t length = 0;
    EXPECT_EQ(xmpp_stanza_to_text(element, &text, &length), XMPP_EOK);
    auto parsed = Stanza::parse(std::string_view(text, length));
    xmpp_free(ctx_, text);
    EXPECT_TRUE(parsed);
    return parsed ? std::move(*parsed) : Stanza();
  }

  xmpp_ctx_t* ctx_ = nullptr;
};

TEST_F(StropheStanzaTest, ReadsAsTheRenderedTextParsedAgain) {
  std::string attributes;
  for (int i = 0; i < 20; ++i) attributes += " a" + std::to_string(i) + "='" + std::to_string(i * 7) + "'";
  std::string large;
  for (int i = 0; i < 40'000; ++i) large += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\n";  // 1.4 MB in lines
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"a text of ours",
       "<message xmlns='jabber:client' type='chat' to='demo@localhost/mobile' from='token@localhost/x' "
       "id='m1'><body>PFRleHRGbG93Lz4=|[|(time)|]|2026-03-01 10:00:00</body></message>"},
      {"entities in text and attributes",
       "<message xmlns='jabber:client' id='a&amp;b&lt;&gt;&quot;&apos;c'><body>a &lt;b&gt; &amp; &quot;c&quot; "
       "&apos;d&apos; &#x4E2D;&#25991; &#x1F600;</body></message>"},
      {"CDATA", "<message xmlns='jabber:client'><body><![CDATA[<TextFlow>&amp;</TextFlow>]]> and <![CDATA[]]>"
                "]]&gt;</body></message>"},
      {"nested namespaces",
       "<message xmlns='jabber:client' from='pubsub.localhost'><event "
       "xmlns='http://jabber.org/protocol/pubsub#event'><items node='n'><item id='1'><entry "
       "xmlns='http://www.w3.org/2005/Atom'><title>t</title><body xmlns='jabber:client'>in the stream's</body>"
       "</entry></item></items></event><body>b</body><delay xmlns='urn:xmpp:delay' from='localhost' "
       "stamp='2026-12-13T09:30:00.123Z'/></message>"},
      {"prefixes", "<message xmlns='jabber:client' xmlns:foo='urn:foo' xml:lang='zh'><foo:x foo:attr='1' "
                   "xml:lang='en'><foo:y/><z/></foo:x></message>"},
      {"default namespace undeclared",
       "<iq xmlns='jabber:client' type='result' id='r1'><query xmlns='jabber:iq:roster'><item xmlns='' "
       "jid='a@b'><group>g</group></item><item jid='c@d'/></query></iq>"},
      {"a stanza in another namespace",
       "<message xmlns='jabber:server'><x xmlns='urn:x'><body xmlns='jabber:client'>hi</body></x>"
       "<body>there</body></message>"},
      {"empty elements",
       "<presence xmlns='jabber:client' from='a@b/c'><priority></priority><status/><c "
       "xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='n' ver='v'/><x xmlns='vcard-temp:x:update'>"
       "<photo/></x></presence>"},
      {"non-ASCII",
       "<message xmlns='jabber:client' from='张三@localhost/手机'><body>你好，世界 😀 é</body><subject "
       "lang='zh'>该房间现在已解锁</subject></message>"},
      {"white space and line ends",
       "<message xmlns='jabber:client' id='x&#9;y&#10;z&#13;w&#13;&#10;v'><body>  one&#13;&#10;two&#13;three\n"
       "\tfour  </body>\n  <thread>\r\n t \r\n</thread>\n</message>"},
      {"mixed content, comments and instructions",
       "<message xmlns='jabber:client'><html xmlns='http://jabber.org/protocol/xhtml-im'><body "
       "xmlns='http://www.w3.org/1999/xhtml'><p>a<b>x</b>c<!-- note -->d<?pi x?>e<br/>f</p></body></html>"
       "</message>"},
      {"many attributes", "<iq xmlns='jabber:client'" + attributes + "><query xmlns='urn:q'" + attributes +
                              "/></iq>"},
      {"a large body in lines", "<message xmlns='jabber:client'><body>" + large + "</body></message>"},
  };
  for (const auto& c : cases) {
    xmpp_stanza_t* element = strophe(c.xml);
    ASSERT_NE(element, nullptr) << c.name;
    const Stanza before = throughText(element);
    const Stanza copied = platform::stanzaFromStrophe(element);
    xmpp_stanza_release(element);
    ASSERT_FALSE(copied.empty()) << c.name;
    EXPECT_EQ(describe(copied), describe(before)) << c.name;
    EXPECT_EQ(copied.toString(), before.toString()) << c.name;
  }
}

// What the comparison above holds, read as the client reads stanzas: the
// stream's namespace is none, others are where they were written, and
// text and values are the characters that were meant.
TEST_F(StropheStanzaTest, TheCopyReadsAsTheClientExpects) {
  xmpp_stanza_t* element = strophe(
      "<message xmlns='jabber:client' type='chat' id='a&amp;b'><body>x &lt; y &#x4E2D;</body><delay "
      "xmlns='urn:xmpp:delay' stamp='s'/><x xmlns='urn:x'><y/><z xmlns=''/></x></message>");
  ASSERT_NE(element, nullptr);
  const Stanza copy = platform::stanzaFromStrophe(element);
  xmpp_stanza_release(element);
  EXPECT_EQ(copy.name(), "message");
  EXPECT_EQ(copy.ns(), "");
  EXPECT_EQ(copy.type(), "chat");
  EXPECT_EQ(copy.id(), "a&b");
  ASSERT_NE(copy.child("body"), nullptr);
  EXPECT_EQ(Stanza::textOf(copy.child("body")), "x < y 中");
  xmlNodePtr delay = copy.child("delay", "urn:xmpp:delay");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(Stanza::attributeOf(delay, "stamp"), "s");
  xmlNodePtr x = copy.child("x", "urn:x");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(Stanza::childOf(x, "y", "urn:x"), nullptr);
  // No namespace of its own: its parent's default, as the text read.
  EXPECT_NE(Stanza::childOf(x, "z", "urn:x"), nullptr);
  // Copies are deep and independent of libstrophe's tree, released above.
  Stanza again = copy;
  EXPECT_EQ(again.toString(), copy.toString());
}

TEST_F(StropheStanzaTest, WhatIsNoElementGivesNoStanza) {
  EXPECT_TRUE(platform::stanzaFromStrophe(nullptr).empty());
  xmpp_stanza_t* text = xmpp_stanza_new(ctx_);
  ASSERT_EQ(xmpp_stanza_set_text(text, "just text"), XMPP_EOK);
  EXPECT_TRUE(platform::stanzaFromStrophe(text).empty());
  xmpp_stanza_release(text);
}

}  // namespace
