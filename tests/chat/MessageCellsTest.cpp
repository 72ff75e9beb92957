// The conversation's rows as bubbles: where everything stands (without a
// window), the time labels, the texts cut into faces and characters, and,
// on the screen, avatars, cards, reused cells and pictures decoded aside.
#include <gtest/gtest.h>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/MessageRowLayout.h"
#include "chat/conversation/WholeTextViewController.h"
#include "contacts/parts/PersonCells.h"
#include "im/MessageBody.h"
#include "contacts/cards/UserDetailViewController.h"
#include "core/Registry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/Artwork.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::MessageCell;
using platform::Rect;
using platform::Size;
namespace cells = chat::cells;

im::MessageRecord record(const std::string& kind, const std::string& side, const std::string& msg = "",
                         const std::string& time = "2026-12-10 09:15:00") {
  im::MessageRecord r;
  r.id = "1";
  r.msgType = kind;
  r.isfromme = side;
  r.msg = msg;
  r.receiveTime = time;
  return r;
}

// ---- layout ----------------------------------------------------------------------------

TEST(MessageRowLayout, EveryKindHasItsHeightBubbleAndContent) {
  // A table 320 wide: the container is 300; row 0 shows the time (T 25),
  // row 1, a minute later, does not (T 0).
  struct Case {
    const char* name;
    im::MessageRecord rec;
    size_t row;
    std::optional<Size> picture;
    int seconds;
    double height;
    Rect bubble, content;
  };
  const std::vector<Case> cases = {
      {"wide picture, own", record("image", "1"), 0, Size(640, 960), 0, 25 + 165 + 42, Rect(300 - 42 - 110, 35, 112, 167),
       Rect(1, 1, 110, 165)},
      {"narrow tall picture", record("image", "0"), 0, Size(100, 200), 0, 25 + 90 + 42, Rect(40, 35, 47, 92),
       Rect(1, 1, 45, 90)},
      {"small picture, later row", record("image", "0"), 1, Size(80, 60), 0, 60 + 42, Rect(40, 10, 82, 62),
       Rect(1, 1, 80, 60)},
      {"picture not decoded", record("image", "0"), 1, std::nullopt, 0, 90 + 42, Rect(40, 10, 92, 92),
       Rect(1, 1, 90, 90)},
      {"short clip, own", record("voice", "1"), 0, {}, 7, 25 + 75, Rect(300 - 40 - 100, 35, 100, 35),
       Rect(0, 0, 100, 35)},
      {"clip at the cap", record("voice", "0"), 1, {}, 20, 75, Rect(40, 10, 165, 35), Rect(0, 0, 165, 35)},
      {"clip over the cap", record("voice", "0"), 1, {}, 45, 75, Rect(40, 10, 165, 35), Rect(0, 0, 165, 35)},
      {"empty clip", record("voice", "0"), 1, {}, 0, 75, Rect(40, 10, 65, 35), Rect(0, 0, 65, 35)},
      {"position, own", record("location", "1", "西湖||30.25,120.16"), 0, {}, 0, 25 + 161,
       Rect(300 - 161, 35, 121, 121), Rect(1, 1, 119, 119)},
      {"side neither", record("text", "2", "hi"), 1, {}, 0, 0, Rect(), Rect()},
      {"another kind", record("file", "0", "x"), 1, {}, 0, 0, Rect(), Rect()},
  };
  for (const Case& c : cases) {
    im::MessageRows rows = {record("text", "0", "first", "2026-12-10 09:14:00"), c.rec};
    if (c.row == 0) rows = {c.rec};
    cells::RowInputs in;
    in.pictureSize = c.picture;
    in.voiceSeconds = c.seconds;
    const cells::RowLayout l = cells::layoutRow(rows, c.row, in);
    EXPECT_EQ(l.height, c.height) << c.name;
    EXPECT_EQ(l.bubble, c.bubble) << c.name;
    EXPECT_EQ(l.content, c.content) << c.name;
    if (l.height > 0) {
      // The avatar stands at the foot on the row's side, the tail beside it.
      EXPECT_EQ(l.avatar, Rect(l.own ? 270 : 0, l.height - 50, 30, 30)) << c.name;
      EXPECT_EQ(l.tail.x(), l.own ? 254 : 36) << c.name;
      EXPECT_EQ(l.cell, Rect(0, 0, 320, l.height)) << c.name;
    }
  }
}

TEST(MessageRowLayout, TextsAreMeasuredAsTheBubbleDrawsThem) {
  cells::RowInputs in;
  // One short line: 28 high, a row of T + 78; an empty kind is a text and
  // an empty side a received one.
  {
    const auto l = cells::layoutRow({record("", "", "hello")}, 0, in);
    EXPECT_EQ(l.kind, cells::Kind::Text);
    EXPECT_FALSE(l.own);
    EXPECT_EQ(l.reuseIdentifier, "Cell_text_0");
    EXPECT_EQ(l.text.size.height, 28);
    EXPECT_EQ(l.height, 25 + 78);
    EXPECT_GT(l.text.size.width, 20);
    EXPECT_LT(l.text.size.width, 196);
    EXPECT_EQ(l.bubble, Rect(40, 35, l.text.size.width + 10, 38));
    EXPECT_EQ(l.content, Rect(5, 5, l.text.size.width, 28));
  }
  // A long own text wraps at 196: the bubble is 206 wide, at 320 − 70 − 196.
  {
    const std::string text(60, 'w');
    const auto l = cells::layoutRow({record("text", "1", text)}, 0, in);
    EXPECT_EQ(l.text.size.width, 196);
    EXPECT_GE(l.text.size.height, 56);
    EXPECT_EQ(l.bubble.width(), 206);
    EXPECT_EQ(l.bubble.x(), 320 - 70 - 196);
    for (const auto& item : l.text.items) EXPECT_LE(item.frame.maxX(), 196) << item.text;
  }
  // The same text laid out twice is laid out alike (a layout may be kept).
  EXPECT_EQ(cells::layoutText("再见[微笑]ok").size, cells::layoutText("再见[微笑]ok").size);
}

// ---- time labels -------------------------------------------------------------------------

class TimeLabels : public ::testing::Test {
 protected:
  void SetUp() override { platform::dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override { platform::dates::setTimeZone(""); }
  static double at(const char* time) { return *platform::dates::parse(time, "yyyy-MM-dd HH:mm:ss"); }
};

TEST_F(TimeLabels, TheDayIsNamedAgainstNow) {
  using platform::localizedString;
  struct Case {
    const char* now;
    const char* time;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"2026-12-10 12:00:00", "2026-12-10 09:15:00", localizedString("Today") + "09:15"},
      // Sunday after Saturday: the week began between them.
      {"2026-12-13 10:00:00", "2026-12-12 23:50:00", localizedString("Yesterday") + "23:50"},
      {"2026-12-10 12:00:00", "2026-12-07 08:05:00", localizedString("Monday") + "08:05"},
      {"2026-12-10 12:00:00", "2026-12-01 08:05:00", "26-12-01"},
      {"2026-12-10 12:00:00", "2026-12-11 08:05:00", "26-12-11"},
  };
  for (const Case& c : cases) EXPECT_EQ(cells::timeLabelText(c.time, at(c.now)), c.text) << c.time;
}

TEST_F(TimeLabels, ARowShowsTheTimeAfterAGapOfMoreThanThreeMinutes) {
  const std::string before = "2026-12-10 09:00:00";
  struct Case {
    const char* time;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"2026-12-10 09:03:00", false}, {"2026-12-10 09:03:01", true}, {"2026-12-10 08:59:00", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(cells::showsTime(c.time, before), c.shows) << c.time;
    const auto l = cells::layoutRow({record("text", "0", "a", before), record("text", "0", "b", c.time)}, 1, {});
    EXPECT_EQ(l.timeOffset, c.shows ? 25 : 0) << c.time;
    EXPECT_EQ(l.showsTime, c.shows) << c.time;
  }
  // Row 0 always shows one, centred in the container at the top.
  const auto first = cells::layoutRow({record("text", "0", "a", before)}, 0, {});
  EXPECT_TRUE(first.showsTime);
  EXPECT_EQ(first.timeLabel.y(), 10);
  EXPECT_EQ(first.timeLabel.height(), 15);
  // (Its text is centred; the label is 10 wider on the right.)
  EXPECT_NEAR(first.timeLabel.midX(), 155, 1);
  // The label lies wholly above the bubble.
  EXPECT_LE(first.timeLabel.maxY(), first.bubble.y());
}

// ---- texts ------------------------------------------------------------------------------------

TEST(MessageText, TextsSplitIntoCharactersAndFaces) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"a[微笑]b", {"a", "[微笑]", "b"}},
      {"[xyz]", {"[xyz]", ""}},
      {"a[b", {"a[b"}},
      {"]a[b", {"]a[b"}},
      {"]a[b]c", {"]a", "[b]", "c"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(cells::splitText(c.text), c.pieces) << c.text;

  // A bracketed name without a picture still takes its slot.
  const auto face = cells::layoutText("[xyz]");
  ASSERT_EQ(face.items.size(), 1u);
  EXPECT_TRUE(face.items[0].face);
  EXPECT_EQ(face.items[0].text, "xyz");
  EXPECT_EQ(face.items[0].frame, Rect(0, 0, 28, 28));
  EXPECT_EQ(face.size, Size(28, 28));
  // Unclosed or reversed brackets are characters, all of them.
  for (const char* text : {"a[b", "]a[b"}) {
    const auto plain = cells::layoutText(text);
    std::string shown;
    for (const auto& item : plain.items) {
      EXPECT_FALSE(item.face) << text;
      shown += item.text;
    }
    EXPECT_EQ(shown, text);
  }
  EXPECT_EQ(cells::layoutText("").size, Size(0, 0));
  // Faces break lines as characters do: eight fit a 196-point line.
  const auto faces = cells::layoutText("[微笑][微笑][微笑][微笑][微笑][微笑][微笑][微笑]");
  ASSERT_EQ(faces.items.size(), 8u);
  EXPECT_EQ(faces.items[6].frame, Rect(168, 0, 28, 28));
  EXPECT_EQ(faces.items[7].frame, Rect(0, 28, 28, 28));
  EXPECT_EQ(faces.size, Size(196, 56));
}

// What a layout shows on each line: its runs and faces ("[name]") in order.
std::vector<std::string> shownLines(const cells::TextLayout& layout) {
  std::vector<std::string> lines;
  for (const auto& item : layout.items) {
    const auto line = static_cast<size_t>((item.face ? item.frame.y() : item.frame.y() - 4) / cells::kLineStep);
    if (lines.size() <= line) lines.resize(line + 1);
    lines[line] += item.face ? "[" + item.text + "]" : item.text;
  }
  return lines;
}

TEST(MessageText, ALineBreakStartsTheNextLineAndIsNotDrawn) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"line one\nline two", {"line one", "line two"}},
      {"first\nsecond line is here\nthird", {"first", "second line is here", "third"}},
      {"a\r\nb\rc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\nb", {"", "b"}},
      {"你好\n[微笑]ok", {"你好", "[微笑]ok"}},
      // Nothing after the last break: no empty line below.
      {"done\n", {"done"}},
  };
  for (const Case& c : cases) {
    const auto layout = cells::layoutText(c.text);
    EXPECT_EQ(shownLines(layout), c.lines) << c.text;
    EXPECT_EQ(layout.size.height, cells::kLineStep * static_cast<double>(c.lines.size())) << c.text;
    for (const auto& item : layout.items) {
      EXPECT_EQ(item.text.find_first_of("\r\n"), std::string::npos) << c.text;
      EXPECT_LE(item.frame.maxX(), layout.size.width) << c.text << ": " << item.text;
    }
  }
  // The width is the widest line's, whichever line it is.
  EXPECT_EQ(cells::layoutText("a long first line\nab").size.width, cells::layoutText("a long first line").size.width);
  EXPECT_EQ(cells::layoutText("ab\na long last line").size.width, cells::layoutText("a long last line").size.width);
  // A long line after a break still wraps at 196.
  const auto wrapped = cells::layoutText("hi\n" + std::string(60, 'w'));
  EXPECT_EQ(wrapped.size.width, cells::kLineWidth);
  EXPECT_GE(wrapped.size.height, 3 * cells::kLineStep);
}

TEST(MessageText, EveryFaceMovesThroughItsOwnFrames) {
  for (const im::Emoticon& face : im::emoticons()) {
    const std::string name = std::string(face.name).substr(1, std::string(face.name).size() - 2);
    auto gif = platform::Image::named(name + ".gif");
    ASSERT_TRUE(gif) << name;
    EXPECT_EQ(gif->size(), Size(28, 28)) << name;
    ASSERT_EQ(gif->frames().size(), 4u) << name;
    // The face itself, not a blank: its first frame inks the middle.
    EXPECT_GT(gif->frames()[0]->pixel(28, 28).a, 0) << name;
    EXPECT_NE(gif->frames()[0]->pngData(), gif->frames()[2]->pngData()) << name;
  }
}

// ---- on the screen ----------------------------------------------------------------------------

class MessageCells : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    Session::current().login().setResultServerSessionKey("KEY");
  }
  void TearDown() override {
    services::Registry::set<services::ServerImageLoading>(nullptr);
    ChatScreenFixture::TearDown();
  }
  // A screen on `records`, in a room when `room` is set.
  MessageView::Ptr show(std::vector<im::MessageRecord> records, bool inRoom = false) {
    auto s = screen();
    s->setToJID(inRoom ? room("r1") : single("li"));
    s->setChatType(inRoom ? im::kChatRoom : im::kChatSingle);
    s->setCurrentlyUser("wang");
    s->setPersonListVC(home);
    storeOnly(inRoom ? roomAddress("r1") : singleAddress("li"), std::move(records));
    push(s);
    return s;
  }
};

TEST_F(MessageCells, AnAvatarAddressCarriesThePathAsOneValue) {
  auto loader = std::make_shared<RecordingServerImageLoading>();
  services::Registry::set<services::ServerImageLoading>(loader);
  auto& settings = Session::current().settings();
  struct Case {
    const char* port;
    const char* context;
    const char* path;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"", "", "/h/li.png", "https://oa.example.cn/downloadpic.do?sessionkey=KEY&url=/h/li.png"},
      {"8443", "ctx", "/h/li.png", "https://oa.example.cn:8443/ctx/downloadpic.do?sessionkey=KEY&url=/h/li.png"},
      {"", "ctx", "/h/a&b#c.png", "https://oa.example.cn/ctx/downloadpic.do?sessionkey=KEY&url=/h/a%26b%23c.png"},
  };
  for (const Case& c : cases) {
    settings.setServerPort(c.port);
    settings.setServerContext(c.context);
    loader->loads.clear();
    auto view = std::make_shared<platform::ImageView>(Rect(0, 0, 30, 30));
    contacts::loadAvatar(view, c.path, true);
    ASSERT_EQ(loader->loads.size(), 1u) << c.path;
    EXPECT_EQ(loader->loads[0].url, c.url);
  }
}

TEST_F(MessageCells, AnEmptyAvatarPathAsksNothingAndEndsTheLoadOfTheRowBefore) {
  auto loader = std::make_shared<RecordingServerImageLoading>();
  services::Registry::set<services::ServerImageLoading>(loader);
  auto view = std::make_shared<platform::ImageView>(Rect(0, 0, 30, 30));
  bool ended = false;
  // The row before left a load running into the reused view.
  view->setImageLoad(platform::Subscription([&ended] { ended = true; }));
  contacts::loadAvatar(view, "", true);
  EXPECT_TRUE(loader->loads.empty());
  EXPECT_TRUE(ended);
  EXPECT_EQ(view->image(), platform::Image::named("main_user_avatar.png"));
}

TEST_F(MessageCells, AnAvatarOpensTheCardOfWhoeverWroteTheRow) {
  chat::ConversationModel single;
  single.toJID = ChatScreenFixture::single("li");
  single.chatType = im::kChatSingle;
  single.currentlyUser = "wang";
  single.setUp();
  chat::ConversationModel inRoom = single;
  inRoom.toJID = room("r1");
  inRoom.chatType = im::kChatRoom;
  inRoom.setUp();
  auto sender = record("text", "0");
  sender.receiveResource = "zhao";
  auto emptySender = record("text", "0");
  emptySender.receiveResource = "";
  struct Case {
    const char* name;
    const chat::ConversationModel& model;
    im::MessageRecord rec;
    std::optional<std::string> login;
  };
  const std::vector<Case> cases = {
      {"own row", single, record("text", "1"), "wang"},
      {"received, one to one", single, record("text", "0"), "li"},
      {"received in a room", inRoom, sender, "zhao"},
      {"side neither", single, record("text", "x"), std::nullopt},
      // A writer the room knows only by nickname has no login id to look
      // up: no card rather than an empty person's.
      {"nick-only writer in a room", inRoom, record("text", "0"), std::nullopt},
      {"empty writer in a room", inRoom, emptySender, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.model.cardLoginId(c.rec), c.login) << c.name;

  // On the screen: the tap pushes the directory person's card.
  auto s = show({sender}, true);
  auto cell = cellAt(s, 0);
  ASSERT_TRUE(cell);
  driver.tap(cell->avatarButton);
  settle();
  auto card = std::dynamic_pointer_cast<contacts::UserDetailViewController>(stack->topViewController());
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->person);
  EXPECT_EQ(card->person->loginid().value_or(""), "zhao");
}

TEST_F(MessageCells, AReusedCellShowsOnlyWhatItsRowSays) {
  // A failed own text, then, reused for a sent one, no mark.
  auto failed = record("text", "1", "not sent");
  failed.didFinish = im::SendState::notSent();
  auto s = show({failed});
  auto cell = cellAt(s, 0);
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->failMark());
  EXPECT_LT(cell->failMark()->frame().maxX(), cell->bubble->frame().x());
  auto sent = record("text", "1", "sent");
  sent.didFinish = im::SendState::sent();
  storeOnly(singleAddress("li"), {sent});
  auto again = cellAt(s, 0);
  ASSERT_EQ(again, cell);  // the same cell, reused
  EXPECT_FALSE(again->failMark());

  // Names: received rows of a room only.
  auto peer = record("text", "0", "hi");
  peer.resource = "赵三";
  auto own = record("text", "1", "ok");
  own.resource = "王一";
  auto roomScreen = show({peer, own}, true);
  EXPECT_FALSE(cellAt(roomScreen, 0)->name->isHidden());
  EXPECT_EQ(cellAt(roomScreen, 0)->name->text(), "赵三");
  EXPECT_TRUE(cellAt(roomScreen, 1)->name->isHidden());
  auto singleScreen = show({peer});
  EXPECT_TRUE(cellAt(singleScreen, 0)->name->isHidden());

  // Faces move on the clock; an unknown name keeps an empty slot.
  auto faces = show({record("text", "0", "好[微笑][xyz]")});
  auto faceCell = cellAt(faces, 0);
  ASSERT_EQ(faceCell->faces().size(), 2u);
  EXPECT_TRUE(faceCell->faces()[0]->isAnimating());
  const auto first = faceCell->faces()[0]->displayedImage();
  platform::Clock::advance(0.3);
  EXPECT_NE(faceCell->faces()[0]->displayedImage(), first);
  EXPECT_FALSE(faceCell->faces()[1]->image());
}

TEST_F(MessageCells, AReceivedTextWithLineBreaksShowsEveryLineInsideItsBubble) {
  auto s = show({record("text", "0", "first\nsecond line is here\nthird")});
  auto cell = cellAt(s, 0);
  ASSERT_TRUE(cell);
  std::vector<std::string> shown;
  std::vector<double> tops;
  for (const auto& view : cell->content->subviews()) {
    auto label = std::dynamic_pointer_cast<platform::Label>(view);
    if (!label || label->text().empty()) continue;
    shown.push_back(label->text());
    tops.push_back(label->frame().y());
    // Each line whole in a one-line label, its line inside the bubble's
    // content.
    EXPECT_LE(label->frame().height(), cells::kLineStep) << label->text();
    EXPECT_LE(label->frame().y() - 4 + cells::kLineStep, cell->content->frame().height()) << label->text();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second line is here", "third"}));
  EXPECT_EQ(tops, (std::vector<double>{4, 4 + cells::kLineStep, 4 + 2 * cells::kLineStep}));
  EXPECT_EQ(cell->content->frame().height(), 3 * cells::kLineStep);
  EXPECT_GE(cell->bubble->frame().height(), 3 * cells::kLineStep + 10);
  render("text-with-line-breaks");
}

// A text of a megabyte in the store (the reader keeps texts up to that):
// the conversation opens at once, its bubble a few screens tall at most and
// inside its row, the text shown up to its bound and cut between two
// characters with "…"; Copy and Forward take the whole text. (The bubble
// was 1,053,846 points tall, took 2.5 s to open, and at 5 MB its grey box
// was drawn over the other rows.)
TEST_F(MessageCells, AMegabyteTextOpensAtOnceInABubbleOfBoundedHeight) {
  // Characters of one to four bytes, and an "e" with its combining accent:
  // two code points that are one character.
  const std::string unit = "a中é👍e\u0301";
  const std::vector<size_t> boundaries = {0, 1, 4, 6, 10};  // where a character may end within a unit
  std::string text;
  while (text.size() < (size_t{1} << 20) - unit.size()) text += unit;
  auto before = record("text", "1", "before", "2026-12-10 09:14:00");
  auto big = record("text", "0", text, "2026-12-10 09:14:30");
  auto after = record("text", "1", "after", "2026-12-10 09:15:00");
  before.id = "1", big.id = "2", after.id = "3";

  // How soon it opens is bench/chatopen's to measure (within a second);
  // what keeps it soon is held here: the bubble's bounded height and the
  // few lines it lays out.
  auto s = show({before, big, after});

  // Bound: a bubble is never taller than two screens of the phone.
  const cells::RowLayout layout = s->list().rowLayout(1);
  EXPECT_LE(layout.text.size.height, 2 * 568);
  EXPECT_EQ(layout.height, layout.text.size.height + 50);
  EXPECT_EQ(s->theTable()->rectForRow(platform::IndexPath(1, 0)).height(), layout.height);

  // The middle of the bubble in sight, where a finger presses it.
  s->theTable()->scrollToRow(platform::IndexPath(1, 0), platform::TableViewScrollPosition::Middle, false);
  settle();
  auto cell = cellAt(s, 1);
  ASSERT_TRUE(cell);
  // The grey box stays inside its row: the container is the row, and the
  // bubble lies within it.
  EXPECT_EQ(cell->container->frame().height(), layout.height);
  const Rect row = cell->container->bounds();
  const Rect box = cell->bubble->frame();
  EXPECT_TRUE(row.contains(box)) << "bubble from " << box.y() << " to " << box.maxY() << " in a row "
                                 << row.height() << " high";

  // What the bubble shows: the start of the text, cut between two
  // characters, and "…".
  std::string shown;
  size_t labels = 0;
  for (const auto& view : cell->content->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) shown += label->text(), ++labels;
  EXPECT_LE(labels, static_cast<size_t>(2 * 568 / cells::kLineStep));
  const std::string ellipsis = "…";
  ASSERT_TRUE(shown.size() > ellipsis.size() && shown.ends_with(ellipsis)) << shown.substr(0, 40);
  const std::string start = shown.substr(0, shown.size() - ellipsis.size());
  EXPECT_TRUE(text.starts_with(start));
  EXPECT_GT(start.size(), 100u);
  EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), start.size() % unit.size()), boundaries.end())
      << "cut " << start.size() % unit.size() << " bytes into \"" << unit << "\"";

  // Copy and Forward take the whole text.
  longPressRow(s, 1);
  ASSERT_TRUE(s->isLongPress());
  // (The copy bubble stays in sight over a bubble whose top is scrolled away.)
  EXPECT_GE(s->copyView()->frame().y(), 0);
  EXPECT_TRUE(s->copyForward().pasteWord() == text);
  driver.tap(s->copyButton());
  settle();
  EXPECT_TRUE(platform::Pasteboard::general().string() == text);
  // The press opened no page (its lift is no tap on the bubble).
  EXPECT_EQ(stack->topViewController(), s);

  // The rest on demand: a tap on the cut bubble opens the whole text on a
  // page of its own; a second tap while it slides in opens nothing more.
  ASSERT_FALSE(cell->wholeTextButton->isHidden());
  driver.tap(cell->wholeTextButton);
  driver.tap(cell->wholeTextButton);
  settle();
  ASSERT_EQ(stack->viewControllers().size(), 3u);
  auto page = std::dynamic_pointer_cast<chat::WholeTextViewController>(stack->topViewController());
  ASSERT_TRUE(page);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return page->ready(); }, 60));
  std::string whole;
  for (const auto& block : page->blocks()) {
    EXPECT_LE(block.text.plainText.size(), 4 * chat::WholeTextViewController::kBlockLength);
    whole += block.text.plainText;
  }
  EXPECT_TRUE(whole == text);
  render("chat-whole-text");
  // Back: the conversation as it was.
  page->clickBackt();
  settle();
  EXPECT_EQ(stack->topViewController(), s);
  s->theTable()->scrollToRow(platform::IndexPath(1, 0), platform::TableViewScrollPosition::Bottom, false);
  render("chat-cut-bubble-end");

  // Back before the blocks are made: the page goes, and its blocks land
  // nowhere.
  std::weak_ptr<chat::WholeTextViewController> gone;
  {
    s->wholeTextTapped(1);
    auto again = std::dynamic_pointer_cast<chat::WholeTextViewController>(stack->topViewController());
    ASSERT_TRUE(again);
    gone = again;
    stack->popViewController(false);
  }
  settle();
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(chat::WholeTextViewController::waitForBackground(nimbra::test::scaledWait(120)));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(stack->topViewController(), s);
}

// Short texts are not cut; a text over the bubble's bounds is cut between
// two characters, "…" last, whatever makes it long: many characters, many
// lines, faces, or one character made of a pile of accents.
TEST(MessageText, ABubbleShowsATextUpToItsBounds) {
  struct Case {
    const char* name;
    std::string text;
    bool cut;
  };
  std::string manyLines, faces, accents = "e";
  for (int i = 0; i < 100; ++i) manyLines += "line\n";
  for (int i = 0; i < 500; ++i) faces += "[微笑]";
  for (int i = 0; i < 1000; ++i) accents += "\u0301";
  const std::vector<Case> cases = {
      {"short", "hello [微笑] 你好", false},
      {"just within the characters", std::string(cells::kBubbleCharacters, '.'), false},
      {"one character more", std::string(cells::kBubbleCharacters + 1, '.'), true},
      {"many lines", manyLines, true},
      {"many faces", faces, true},
      {"long Chinese", [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "中";
         return t;
       }(), true},
      {"a pile of accents", accents, true},
  };
  for (const Case& c : cases) {
    const cells::TextLayout l = cells::layoutText(c.text);
    EXPECT_EQ(l.cut, c.cut) << c.name;
    EXPECT_LE(l.size.height, cells::kBubbleLines * cells::kLineStep) << c.name;
    EXPECT_LE(l.size.width, cells::kLineWidth) << c.name;
    std::string shown;
    for (const auto& item : l.items) {
      EXPECT_LE(item.frame.maxX(), cells::kLineWidth + 0.001) << c.name << ": " << item.text;
      EXPECT_LT(item.frame.y(), cells::kBubbleLines * cells::kLineStep) << c.name;
      shown += item.face ? "[" + item.text + "]" : item.text;
    }
    if (!c.cut) continue;
    ASSERT_FALSE(l.items.empty()) << c.name;
    EXPECT_FALSE(l.items.back().face) << c.name;
    EXPECT_TRUE(l.items.back().text.ends_with(cells::kEllipsis)) << c.name;
    // Everything before "…" is the text's start, ending between two
    // characters (line breaks are not drawn).
    const std::string start = shown.substr(0, shown.size() - std::string(cells::kEllipsis).size());
    std::string drawn = c.text;
    std::erase(drawn, '\n');
    EXPECT_TRUE(drawn.starts_with(start)) << c.name;
    EXPECT_TRUE(platform::isValidUtf8(start)) << c.name;
  }
}

TEST_F(MessageCells, PicturesDecodeAsideAndABadOneShowsThePlaceholder) {
  auto wide = record("image", "0");
  wide.imageData = platform::Image::withColor(platform::Color::rgb255(40, 120, 200), Size(640, 960))->jpegData(0.8);
  wide.id = "1";
  auto broken = record("image", "1");
  broken.imageData = std::string("not a picture");
  broken.id = "2";
  // The screen's own pictures (avatars, tails, the placeholder) are read
  // once from the bundle by a first display.
  auto s = show({record("image", "0"), record("image", "1"), record("text", "1", "x")});
  const long long before = platform::Image::decodesOnMainThread();
  storeOnly(singleAddress("li"), {wide, broken});
  // The first layout stands in for the pictures until they are decoded.
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  EXPECT_EQ(platform::Image::decodesOnMainThread(), before);
  EXPECT_EQ(s->list().rowLayout(0).thumbnail, Size(110, 165));
  auto shown = cellAt(s, 0);
  ASSERT_TRUE(shown && shown->picture->image());
  EXPECT_NE(shown->picture->image(), platform::Image::named(chat::cellpictures::kPicturePlaceholder));
  // The broken one: the placeholder, its record as it was.
  auto bad = cellAt(s, 1);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->picture->image(), platform::Image::named(chat::cellpictures::kPicturePlaceholder));
  EXPECT_EQ(s->rows()[1].imageData, std::string("not a picture"));
}

}  // namespace
}  // namespace nimbra::test
