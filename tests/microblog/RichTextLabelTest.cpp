// The rich-text label under the comment rows: markup into text and
// styled stretches, lines broken where the text allows, and a measured
// height that is the drawn one.
#include <gtest/gtest.h>

#include <memory>

#include "microblog/models/HttpTool.h"
#include "platform/graphics/Context.h"
#include "platform/ui/RichTextLabel.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Font;
using platform::RichText;
using platform::RichTextComponent;
using platform::RichTextLabel;

// Tags without a meaning here vanish and their text stays, unclosed and stray ones included. An
// entity that yields no character stays as typed: 0 and the lone surrogate 0xD800 are refused.
// Each br and each closing p gives one line feed, and CR LF counts as a single one.
TEST(RichText, MarkupIntoTextAndStretches) {
  struct Case {
    const char* markup;
    const char* text;
  } cases[] = {
      {"plain text", "plain text"},
      {"one<br>two<br/>three<BR />four", "one\ntwo\nthree\nfour"},
      {"<p>first</p><p>second</p>", "first\nsecond\n"},
      {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&#39; &#x4E2D;&#25991;", "a & b <c> \"d\" 'e' 中文"},
      {"no&nbsp;break", "no\u00A0break"},
      {"&unknown; &#0; &#xD800; stay", "&unknown; &#0; &#xD800; stay"},
      {"a < b and c > d", "a < b and c > d"},
      {"<span class='x'>kept</span> <img src='p.png'>text", "kept text"},
      {"<b>open to the end", "open to the end"},
      {"stray</b> closing", "stray closing"},
      {"line\r\nends\rtoo", "line\nends\ntoo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(RichText::parse(c.markup).plainText, c.text);
  }
}

TEST(RichText, LinksFontsAndStylesAsStretches) {
  const RichText text = RichText::parse(
      "see <a href='http://intranet.example/r?a=1&b=2'>the <b>report</b></a>, "
      "<font size=16 color=\"#E0533A\" face='Helvetica-Bold'>red</font> <i>and</i> <u>under</u> "
      "<a href=\"mailto:a@b.example\">mail</a> <a>bare</a>");
  EXPECT_EQ(text.plainText, "see the report, red and under mail bare");
  const auto links = text.links();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].link, "http://intranet.example/r?a=1&b=2");
  // "see " is four long, so the link starts at 4. The bold word lies in a stretch of its own, yet
  // links() reports the anchor as one: "the report" is 10 long.
  EXPECT_EQ(links[0].location, 4u);
  EXPECT_EQ(links[0].length, 10u) << "a bold word inside keeps one link";
  EXPECT_EQ(links[1].link, "mailto:a@b.example");
  EXPECT_EQ(links[2].link, "#") << "a link without an address still reads as one";

  // Finds the stretch over a location, its end excluded, or null for unstyled text. The pointer
  // leads into text.components and holds only while that vector is unchanged.
  auto at = [&](size_t location) -> const RichTextComponent* {
    for (const auto& c : text.components)
      if (c.location <= location && location < c.location + c.length) return &c;
    return nullptr;
  };
  // In the plain text "report" starts at 8, "red" at 16, "and" at 20 and "under" at 24, so each
  // probe falls on the first letter of its style.
  ASSERT_TRUE(at(8));
  EXPECT_TRUE(at(8)->bold);
  ASSERT_TRUE(at(16));
  EXPECT_EQ(at(16)->fontSize, 16);
  EXPECT_EQ(at(16)->fontName, "Helvetica-Bold");
  EXPECT_EQ(at(16)->color, Color::rgb255(0xE0, 0x53, 0x3A));
  ASSERT_TRUE(at(20));
  EXPECT_TRUE(at(20)->italic);
  ASSERT_TRUE(at(24));
  EXPECT_TRUE(at(24)->underline);
  EXPECT_FALSE(at(0)) << "plain text has no stretch";
  // Ranges count UTF-16 units.
  const RichText chinese = RichText::parse("中文<a href='x'>链接</a>");
  // In UTF-8 the two characters before the link take six bytes; in UTF-16 units they count 2.
  ASSERT_EQ(chinese.links().size(), 1u);
  EXPECT_EQ(chinese.links()[0].location, 2u);
  EXPECT_EQ(chinese.links()[0].length, 2u);
}

// The line tests pass a width of their own to layout(), so one frame serves them all.
std::shared_ptr<RichTextLabel> label(const std::string& markup, double size = 11) {
  auto l = std::make_shared<RichTextLabel>(platform::Rect(0, 0, 250, 400));
  l->setFont(Font::named("MicrosoftYaHei", size));
  l->setText(markup);
  return l;
}

TEST(RichTextLabel, LinesBreakWhereTheTextAllows) {
  const double line = Font::named("MicrosoftYaHei", 11).lineHeight();
  // Empty text measures 0, not the height of one line, so a row without text takes no room for it.
  EXPECT_EQ(label("")->optimumSize(250).height, 0);
  EXPECT_EQ(label("短")->layout(250).size(), 1u);
  EXPECT_EQ(label("one<br>two")->layout(250).size(), 2u);
  EXPECT_EQ(label("end<br>")->layout(250).size(), 2u) << "a break at the end opens an empty line";

  // Words stay whole; Chinese breaks between characters.
  const auto words = label("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron");
  const auto lines = words->layout(120);
  ASSERT_GT(lines.size(), 2u);
  const std::string plain = words->plainText();
  for (const auto& l : lines) {
    // The offsets index the std::string directly, which works because these words are ASCII, where
    // bytes and UTF-16 units agree. The blank at a break belongs to the line it ends.
    const size_t end = l.location + l.length;
    EXPECT_TRUE(end == plain.size() || plain[end - 1] == ' ') << "a line ends after a blank";
    EXPECT_LE(l.width, 120.01);
  }
  const auto chinese = label(std::string(40 * 3, 'x'))->layout(250);  // no break opportunity
  ASSERT_GT(chinese.size(), 1u) << "a word wider than the label breaks between characters";
  for (const auto& l : chinese) EXPECT_LE(l.width, 250.01);
  const auto han = label("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十")->layout(110);
  // Each of the thirty characters is as wide as the font size, 11, so ten fill a width of 110
  // exactly and three lines result.
  EXPECT_EQ(han.size(), 3u);
  for (const auto& l : han) EXPECT_EQ(l.length, 10u);
  EXPECT_NEAR(label("一<br>二<br>三")->optimumSize(250).height, 3 * line, 1.0);
  // A larger font makes its line taller.
  EXPECT_GT(label("small <font size=20>big</font>")->optimumSize(250).height, line + 5);
}

// The text is drawn into a bitmap, and the lowest row with a dark pixel is compared with the
// measured height. A measure that is too small would let a row sized by it cut off the last line.
TEST(RichTextLabel, TheMeasuredHeightIsTheDrawnOne) {
  auto l = std::make_shared<RichTextLabel>(platform::Rect(0, 0, 250, 200));
  l->setFont(Font::named("MicrosoftYaHei", 11));
  l->setTextColor(Color::black());
  l->setText("方案我已经看过了，有几处数字需要再核对一下，晚上发你。<a href='x'>第七页</a>的流程图请一起改。");
  const double height = l->optimumSize().height;
  ASSERT_GT(height, 25);
  auto context = platform::Context::bitmap(platform::Size(250, 200), 2.0, true);
  l->draw(*context, l->bounds());
  // -1 stands for no ink at all. Rows are read from the top, so the last match is the lowest.
  int lowest = -1;
  for (int y = 0; y < context->pixelHeight(); ++y)
    for (int x = 0; x < context->pixelWidth(); ++x)
      if (context->pixel(x, y).r < 200) lowest = y;
  ASSERT_GE(lowest, 0) << "nothing drawn";
  // The bitmap has two pixels to a point, so the row is halved before it is compared with a height
  // in points.
  EXPECT_LE(lowest / 2.0, height) << "ink below the measured height";
  EXPECT_GT(lowest / 2.0, height - 12) << "the last line is drawn near the measured bottom";
}

TEST(RichTextLabel, TheLayoutsHeightReadsBlanksForNonBreakingSpaces) {
  const std::string words = "工作 汇报 本周 完成 接口 联调 明天 开始 压力 测试 请 各位 同事 准时 参加 评审 会议";
  std::string joined = words;
  // Each pass replaces the first blank left. The loop ends because the replacement itself holds no
  // blank.
  for (size_t at; (at = joined.find(' ')) != std::string::npos;) joined.replace(at, 1, "&nbsp;");
  // The two texts are equal once the entity reads as a blank. If it stayed non-breaking, the
  // joined text could break in other places and measure differently.
  EXPECT_EQ(microblog::HttpTool::getHeightWithString(joined), microblog::HttpTool::getHeightWithString(words));
  EXPECT_GT(microblog::HttpTool::getHeightWithString(words), 20);
  // The cleaning also turns double quotes into single ones.
  EXPECT_EQ(microblog::HttpTool::cleanedText("say \"hi\"&nbsp;now"), "say 'hi' now");
}

}  // namespace
}  // namespace nimbra::test
