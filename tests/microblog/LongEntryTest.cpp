// A long entry: a row shows its text up to a stated bound and ends it with
// "…", cut between two characters and never inside one; the row costs the
// same whatever the text's length; a tap on the cut text opens the whole
// text on a page of its own, laid out off the main thread in blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/EntryTextViewController.h"
#include "microblog/entries/StatusCell.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/entries/models/WholeText.h"
#include "microblog/models/Background.h"
#include "microblog/models/EntryText.h"
#include "microblog/timeline/HomeViewController.h"
#include "microblog/tabs/BlogTabs.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/TableView.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace long_entry_test {

using microblog::ShownText;
using microblog::Status;
using microblog::StatusCellFrame;
using microblog::WholeText;
using platform::Value;

// `count` sentences of Chinese with a bold word in each, a line break after
// every fourth.
std::string longMarkup(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // The number makes each sentence different, so a test can tell where a text starts and ends:
    // longMarkup(3000) runs from 第0句 to 第2999句.
    out += "第" + std::to_string(i) + "句，今天和研发部一起评审了<b>审批流程</b>。";
    if (i % 4 == 3) out += "<br/>";
  }
  return out;
}

// Builds an entry from a record shaped like the server's, with the markup under "contents" and no
// pictures, so the row's height depends on its text and not on images.
Status entryWith(const std::string& markup) {
  return Status::initWithDict(Value{{"id", "9"},
                                    {"userid", "2"},
                                    {"username", "李四"},
                                    {"createdate", "2026-03-01"},
                                    {"createtime", "09:00:00"},
                                    {"contents", Value{{"htmlstr", markup}, {"imageids", ""}}}});
}

// The bounds count UTF-16 units, while std::string counts UTF-8 bytes: "第" is three bytes but one
// unit, and the emoji used below is four bytes and two units.
size_t utf16(const std::string& text) { return platform::utf16Length(text); }

// Cases sit on and around kShownLength. A text of exactly the bound stays whole and must equal the
// plain parse of its markup; one letter more is cut. The bound applies to the parsed text, so tags
// do not count towards it.
TEST(ShownTextTest, ARowShowsATextUpToItsBoundAndMarksWhereItWasCut) {
  struct Case {
    const char* name;
    std::string markup;
    bool cut;
  };
  const std::string astral = "\xF0\x9F\x98\x80";  // one character of two UTF-16 units
  const std::vector<Case> cases = {
      {"a short text", "今天完成了周报。", false},
      {"exactly the bound", std::string(ShownText::kShownLength, 'a'), false},
      {"one character over", std::string(ShownText::kShownLength + 1, 'a'), true},
      {"a long text with markup", longMarkup(400), true},
      // The bound falls inside a character of two units: cut before it.
      {"a character across the bound", std::string(ShownText::kShownLength - 1, 'a') + astral + "tail", true},
      // An accent on its letter is one character: never cut apart.
      {"a letter and its accent across the bound", std::string(ShownText::kShownLength - 1, 'a') + "e\xCC\x81" + "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShownText shown = ShownText::of(c.markup);
    EXPECT_EQ(shown.cut, c.cut);
    const std::string& text = shown.text.plainText;
    if (!c.cut) {
      EXPECT_EQ(text, platform::RichText::parse(c.markup).plainText);
      continue;
    }
    // The ellipsis takes three bytes in UTF-8, so the text must be at least that long before
    // substr steps back from its end.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), ShownText::kEllipsis) << "the cut says so";
    // The extra unit is the ellipsis itself, so what is kept has at most kShownLength units. In
    // the emoji case the letters fill kShownLength - 1 and the emoji would need two more, one over
    // the bound, so it has to go whole.
    EXPECT_LE(utf16(text), ShownText::kShownLength + 1);
    const std::string kept = text.substr(0, text.size() - 3);
    // rfind with position 0 can match only at the very start, which makes this a prefix test
    // without searching the rest of the text.
    EXPECT_EQ(platform::RichText::parse(c.markup).plainText.rfind(kept, 0), 0u) << "the start of the text, as it is";
    EXPECT_EQ(utf16(kept + "x"), utf16(kept) + 1) << "no half character before the ellipsis";
    EXPECT_NE(kept.back(), '\xCC') << "no letter without its accent";
  }
  // The styles of what is kept stay.
  const ShownText styled = ShownText::of(longMarkup(400));
  // front() needs a component to be there. The only style longMarkup uses is bold, so the first
  // one kept must be bold.
  ASSERT_FALSE(styled.text.components.empty());
  EXPECT_TRUE(styled.text.components.front().bold);
}

TEST(ShownTextTest, ARowOfAHugeEntryIsLaidOutAsItsBoundedStart) {
  // 2 MB of markup and its first sentences: the same row, for the row
  // shows only what its bound holds.
  const std::string huge = longMarkup(40000);
  // A sentence takes about 70 bytes, so 40,000 make some 2.8 million, above the 2,097,152 that 2u
  // << 20 stands for. The check keeps the test honest if longMarkup is ever shortened.
  ASSERT_GT(huge.size(), 2u << 20);
  StatusCellFrame whole, start;
  whole.setStatus(entryWith(huge), "1");
  const ShownText shown = ShownText::of(huge);
  // The first 400 sentences are the same in both texts and already exceed the bound, so both rows
  // must be cut at the same place and come out equally tall.
  start.setStatus(entryWith(longMarkup(400)), "1");
  EXPECT_TRUE(whole.shownText().cut);
  EXPECT_EQ(whole.shownText().text.plainText, start.shownText().text.plainText);
  EXPECT_EQ(whole.cellHeight(), start.cellHeight());
  // Equal heights alone would also hold for two empty rows; this asks for real text in the row.
  EXPECT_GT(whole.contentFrame().height(), 40) << "several lines of it show";
}

// A row is bounded in lines too, as a chat bubble is: 1,000 line breaks in
// 1 KB, or 5,000 "<br>", made a blank row 17,726 points tall (31 screens).
TEST(ShownTextTest, ARowIsBoundedInLinesAsABubbleIs) {
  std::string fortyLines = "第1行";
  for (size_t i = 2; i <= ShownText::kShownLines; ++i) fortyLines += "\n第" + std::to_string(i) + "行";
  StatusCellFrame atTheBound;
  atTheBound.setStatus(entryWith(fortyLines), "1");
  EXPECT_FALSE(atTheBound.shownText().cut);
  std::string brs;
  for (int i = 0; i < 5000; ++i) brs += "<br>";
  const struct {
    const char* name;
    std::string markup;
  } cases[] = {
      {"1,000 line breaks", "a" + std::string(1000, '\n') + "b"},
      {"5,000 <br>", "a" + brs + "b"},
      {"one line over", fortyLines + "\n第41行"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatusCellFrame row;
    row.setStatus(entryWith(c.markup), "1");
    const ShownText& shown = row.shownText();
    EXPECT_TRUE(shown.cut);
    const std::string& text = shown.text.plainText;
    // Lines are one more than the breaks between them, so a row cut at 40 lines holds 39. As the
    // text also ends in the ellipsis, the mark sits on the last allowed line and does not add a
    // line of its own.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), ShownText::kShownLines - 1) << "40 lines";
    EXPECT_EQ(text.substr(text.size() - 3), ShownText::kEllipsis);
    // The cut rows may not outgrow the row that just fits; one point is left for differences in
    // measuring.
    EXPECT_LE(row.cellHeight(), atTheBound.cellHeight() + 1);
  }
}

TEST(WholeTextTest, TheWholeTextComesInBlocksThatTogetherHoldEveryCharacterAndStyle) {
  // The tail adds a long stretch with neither a line break nor a change of style, so the text
  // cannot be divided at sentence breaks alone there.
  const std::string markup = longMarkup(1500) + "<b>" + std::string(5000, 'x') + "</b>";
  const auto blocks = WholeText::layOut(markup, 300);
  const auto whole = platform::RichText::parse(markup);
  // More than two blocks means at least one has a neighbour on both sides, so joins in the middle
  // of the text are tested too.
  ASSERT_GT(blocks.size(), 2u);
  std::string joined;
  size_t bold = 0;
  for (const auto& block : blocks) {
    EXPECT_LE(utf16(block.text.plainText), WholeText::kBlockLength);
    EXPECT_GT(block.height, 0);
    joined += block.text.plainText;
    // Adds up the bold length over the blocks. A run split in two counts as two parts, for
    // instance 300 and 200 for one of 500, so the sum must still match the undivided text.
    for (const auto& c : block.text.components)
      if (c.bold) bold += c.length;
  }
  std::string expected;
  // Line breaks are dropped from both sides before comparing, since one may vanish where two
  // blocks meet. Filtering byte by byte is sound because a newline byte never occurs inside a
  // longer UTF-8 character.
  for (char c : whole.plainText)
    if (c != '\n') expected += c;
  std::string got;
  for (char c : joined)
    if (c != '\n') got += c;
  EXPECT_EQ(got, expected) << "every character, in order (line ends may fall between blocks)";
  size_t wholeBold = 0;
  for (const auto& c : whole.components)
    if (c.bold) wholeBold += c.length;
  EXPECT_EQ(bold, wholeBold) << "a style across a block's end continues in the next";
}

class LongEntryScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The user is "1" and the entry's author "2", so the timeline shows somebody else's entry.
    // This follows the base SetUp, which prepares the fixture first.
    data().login().setResultServerCurrentId("1");
  }
  // The order matters: queued work runs and its animations finish, then the clock moves, then
  // whatever the new time released runs and finishes likewise. Layout comes last, so frames read
  // afterwards are up to date.
  void advance(double seconds = 0.5) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void settled() {
    // Both counts must be zero together: an answer may have arrived while background work on it is
    // still going on.
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance();
  }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
};

TEST_F(LongEntryScreenTest, ATapOnACutTextOpensTheWholeTextOnItsOwnPage) {
  const std::string huge = longMarkup(3000);
  // Only the timeline's own operation is answered here; other operations of the same address go to
  // the demo server. The text is captured by value, so the handler owns its copy.
  server.on("BlogOperation.jsp", [this, huge](const server::Request& r) {
    const std::string op = r.paramOr("operation");
    if (op != "viewBlogDynamic") return server.demo().handle(r);
    Value entry = Value{{"id", "9"},
                                                            {"userid", "2"},
                                                            {"username", "李四"},
                                                            {"imageurl", ""},
                                                            {"createdate", "2026-03-01"},
                                                            {"createtime", "09:00:00"},
                                                            {"contents", Value{{"htmlstr", huge}, {"imageids", ""}}}};
    // One entry and no further page, so the timeline has a single entry row to find.
    return server::Reply::json(Value{{"discussList", Value::array({entry})}, {"ishavenext", "0"}});
  });
  auto container = std::make_shared<microblog::WeiboViewController>();
  window->setRootViewController(container);
  window->layoutIfNeeded();
  settled();
  auto home = std::dynamic_pointer_cast<microblog::HomeViewController>(container->tab(0)->viewControllers().front());
  ASSERT_TRUE(home);
  std::shared_ptr<microblog::StatusCell> cell;
  // The table may show cells of other kinds as well; the cast picks out the entry row.
  for (const auto& c : home->tableView->visibleCells())
    if (auto found = std::dynamic_pointer_cast<microblog::StatusCell>(c)) cell = found;
  ASSERT_TRUE(cell);
  const std::string shown = cell->content->plainText();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), ShownText::kEllipsis);
  // Scrolls until the row's lower edge lies 300 points below the top of the table, which brings
  // the cut end into the picture. The table goes back to the top afterwards, because the tap needs
  // the first lines on screen.
  home->tableView->setContentOffset(platform::Point(0, cell->frame().maxY() - 300));
  advance();
  look("long-entry-row-end");
  home->tableView->setContentOffset(platform::Point(0, 0));
  advance();

  // A finger on its first lines (the row runs on under the dock).
  const platform::Rect text = cell->content->convertRect(cell->content->bounds(), nullptr);
  auto hit = driver.tapAt(platform::Point(text.minX() + 100, text.minY() + 20));
  // The touch has to land on the text label itself, not on the cell around it, for the cut text to
  // react.
  ASSERT_EQ(hit, cell->content) << (hit ? hit->className() : "nothing");
  advance();
  auto page = std::dynamic_pointer_cast<microblog::EntryTextViewController>(container->tab(0)->topViewController());
  ASSERT_TRUE(page) << "the cut text opened no page";
  // The main loop is drained inside the condition, so blocks laid out on another thread can be
  // handed over while the test waits.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return page->text().ready();
  })) << "the whole text never came";
  advance();
  EXPECT_TRUE(page->loading->isHidden());
  look("long-entry-whole-text");
  const auto& blocks = page->text().blocks();
  // The table has one row per block, so a long text is drawn only in the parts that are scrolled
  // to.
  ASSERT_EQ(page->tableView->numberOfRows(0), static_cast<int>(blocks.size()));
  std::string all;
  for (const auto& block : blocks) all += block.text.plainText;
  // Sentence 2999 is the last of the 3,000. longMarkup writes no ellipsis of its own, so finding
  // one here would mean the page had been given the row's cut text.
  EXPECT_NE(all.find("第2999句"), std::string::npos) << "the page holds the end of the text";
  EXPECT_EQ(all.find("…"), std::string::npos);
}

}  // namespace long_entry_test
}  // namespace nimbra::test
