// What a confirm of the palette does, for each opener: the notices in
// order, the request it sends (the upload, the delete of the last upload,
// or nothing), what the opener hears and what it keeps for the next
// palette; the question before work of the other mode is left out; a
// whiteboard the rubber left empty; and Back.
#include <gtest/gtest.h>

#include "server/DemoUploads.h"
#include "tests/handwriting_palette/PaletteFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;
using services::PaletteOpener;
using Names = std::vector<std::string>;

// What is on the palette when Confirm is pressed. Stroke goes to the whiteboard; Words and
// PendingStroke go to the writing pad, the first as two finished words, the second as one word not
// yet ended.
enum class Written { Nothing, Stroke, Words, PendingStroke };

// One row of the table: the first fields set up the opener and its palette, the last three say
// what the confirm must cause. An empty style removes the stored setting, and an empty key means
// there is no earlier upload.
struct ConfirmCase {
  const char* what;
  PaletteOpener opener;
  bool whiteboard;
  Written written;
  std::string style;
  std::string key;  // the opener's last upload (kept on the server)
  Names notices;
  // Independent of deletes: a confirm that replaces the last upload does both, one that sends an
  // empty palette with a key only deletes.
  bool uploads;
  bool deletes;
};

class PaletteConfirmTest : public PaletteFixture {
 protected:
  // Does not look at the mode, so a row must pair Stroke with whiteboard set and the two pad kinds
  // with it unset, or the drag is aimed at the layer that is not shown.
  void write(Palette& palette, Written written) {
    switch (written) {
      case Written::Nothing: break;
      case Written::Stroke:
        stroke(palette.paletteView(), platform::Point(30, 30), platform::Point(250, 200));
        break;
      case Written::Words:
        writeWord(palette);
        writeWord(palette);
        break;
      // Unlike writeWord, this does not advance the clock past the second that ends a word. The
      // confirm itself has to turn the stroke into a word, which the count of 1 further down
      // checks.
      case Written::PendingStroke:
        stroke(palette.liteView(), platform::Point(30, 30), platform::Point(250, 200));
        break;
    }
  }
};

TEST_F(PaletteConfirmTest, EachOpenerHearsWhatItsConfirmDid) {
  const ConfirmCase cases[] = {
      {"main screen, whiteboard", PaletteOpener::MainScreen, true, Written::Stroke, "", "",
       {"showLoading", "paletteVCForOld", "hideLoading"}, true, false},
      {"main screen, whiteboard, replacing its last upload quietly", PaletteOpener::MainScreen, true, Written::Stroke,
       "", "K-OLD", {"showLoading", "paletteVCForOld", "hideLoading"}, true, true},
      {"page, whiteboard, style 1", PaletteOpener::Page, true, Written::Stroke, "1", "",
       {"showLoadingView", "hideLoadingView"}, true, false},
      {"page, words: no busy notice", PaletteOpener::Page, false, Written::Words, "1", "", {}, true, false},
      {"a stroke still on the pad is a word", PaletteOpener::Page, false, Written::PendingStroke, "1", "", {}, true,
       false},
      {"approval panel, words", PaletteOpener::ApprovalPanel, false, Written::Words, "1", "", {"processPaletteView"},
       true, false},
      {"conversation, whiteboard", PaletteOpener::Conversation, true, Written::Stroke, "1", "",
       {"showLoadingView", "hideLoadingView"}, true, false},
      {"main screen, nothing, its last upload deleted", PaletteOpener::MainScreen, false, Written::Nothing, "",
       "K-OLD", {"processPaletteView", "paletteVCForOld", "processPalette"}, false, true},
      {"main screen, nothing and no key: cleared at once", PaletteOpener::MainScreen, false, Written::Nothing, "", "",
       {"processPaletteView", "processPalette", "paletteVCForOld"}, false, false},
      {"approval panel, nothing, its last upload deleted", PaletteOpener::ApprovalPanel, true, Written::Nothing, "1",
       "K-OLD", {"processPaletteView", "processPaletteView"}, false, true},
      {"page, nothing and no key", PaletteOpener::Page, false, Written::Nothing, "1", "",
       {"processPaletteView", "processPaletteView"}, false, false},
  };
  // The rows share one fixture, so server, defaults and host carry over. That is why the style is
  // set again for each row, the logs are cleared, and the palette must have closed before the next
  // row opens its own.
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.what);
    setStyle(c.style);
    // Puts the old upload on the server first; otherwise the later check that it is gone would
    // hold even if the delete did nothing.
    if (!c.key.empty()) server::keepUpload(server.demo(), c.key, {"old.png", "image/png", "jpeg", ""});
    auto who = opener(c.opener);
    // The key goes in through the callback because open() runs it before presenting, as a real
    // opener hands over its state.
    auto palette = open(who, c.whiteboard, [&](Palette& p) { p.setUploadKey(c.key); });
    write(*palette, c.written);
    // Cleared after opening and writing, so what is recorded from here on belongs to the confirm.
    notices.clear();
    server.clearLog();
    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
    // The replies, stored uploads and late notices come from the server's answers, so the checks
    // below mean something only once the traffic has ended.
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(host->presentedViewController()) << "the palette closed";
    // Compares order as well as content. With nothing written, the main screen gets
    // paletteVCForOld before processPalette when an upload is deleted, and after it when there is
    // no key.
    EXPECT_EQ(noticeNames(), c.notices);

    const auto uploads = server.requestsTo("Init.php");
    const auto deletes = server.requestsTo("client.do", "delupload");
    ASSERT_EQ(uploads.size(), c.uploads ? 1u : 0u);
    ASSERT_EQ(deletes.size(), c.deletes ? 1u : 0u);
    if (c.deletes) {
      EXPECT_EQ(deletes[0].paramOr("uploadID"), c.key);
      EXPECT_FALSE(server::storedUpload(server.demo(), c.key)) << "the last upload is gone";
    }
    // Stays empty when nothing is uploaded, so the later comparison with the handed-over key also
    // proves that the old key, such as K-OLD, is not passed on.
    std::string newKey;
    if (c.uploads) {
      newKey = uploads[0].paramOr("uploadKey");
      EXPECT_TRUE(server::storedUpload(server.demo(), newKey)) << "kept under its key";
    }

    // What the opener heard.
    const bool answered = c.uploads && (c.opener == PaletteOpener::Page || c.opener == PaletteOpener::MainScreen);
    // The result reaches openers by different ways: page and main screen get the server's reply,
    // the conversation gets the picture through show, and the approval panel gets key and picture
    // in its processPaletteView notice.
    ASSERT_EQ(who->replies.size(), answered ? 1u : 0u);
    if (answered) { EXPECT_EQ(platform::stringOf(Value::parse(who->replies[0]), "uploadKey"), newKey); }
    EXPECT_EQ(who->pictures.size(), c.uploads && c.opener == PaletteOpener::Conversation ? 1u : 0u);
    if (c.opener == PaletteOpener::ApprovalPanel && c.uploads) {
      const Value& info = notices[0].info;
      EXPECT_EQ(platform::stringOf(info, "uploadkey"), newKey);
      ASSERT_TRUE(info["handImage"].is_binary());
      const auto& bytes = info["handImage"].get_binary();
      EXPECT_TRUE(platform::Image::fromData(std::string(bytes.begin(), bytes.end()))) << "the picture, decodable";
    } else {
      // In the remaining cases processPaletteView may be posted, but it must carry no info;
      // notices of other names are not restricted here.
      for (const auto& notice : notices) EXPECT_TRUE(notice.info.is_null() || notice.name != "processPaletteView");
    }

    // What it keeps for the next palette.
    Value handed;
    // The main screen receives its state through the bus. If no such notice came, handed stays
    // null, which is what the page and conversation rows expect.
    for (const auto& notice : notices)
      if (notice.name == "paletteVCForOld") handed = notice.info;
    // The approval panel gets its state by a direct call to keepPaletteState, once per confirm.
    if (c.opener == PaletteOpener::ApprovalPanel) {
      ASSERT_EQ(who->states.size(), 1u);
      handed = who->states[0];
    } else {
      EXPECT_TRUE(who->states.empty());
    }
    if (c.opener == PaletteOpener::MainScreen || c.opener == PaletteOpener::ApprovalPanel) {
      EXPECT_EQ(handed["isShowPaletteView"], c.whiteboard);
      EXPECT_EQ(platform::stringOf(handed, "uploadkey"), newKey) << "the key of this confirm's upload, or none";
      EXPECT_EQ(handed["paletteDic"]["LITE_DATA_PATHS"].size(), c.written == Written::Stroke ? 1u : 0u);
      // A pending stroke counts as one finished word. The same number is the expected cursor
      // column below: two words fill columns 0 and 1 of row 0, so the next one goes to column 2.
      const size_t words = c.written == Written::Words ? 2 : c.written == Written::PendingStroke ? 1 : 0;
      EXPECT_EQ(handed["wordImgArray"].size(), words);
      EXPECT_EQ(handed["setDic"], (Value{{"color", 1}, {"width", 3}, {"row", 0}, {"column", static_cast<int>(words)}}));
    } else {
      EXPECT_TRUE(handed.is_null());
    }
  }
}

// A confirm sends the mode shown. Work the person left in the other mode
// (a drawing behind the handwriting page, words behind the whiteboard) is
// not dropped silently: Cancel goes back to the palette with nothing sent,
// Send sends what the mode shows.
TEST_F(PaletteConfirmTest, WorkOfTheOtherModeIsNotLeftOutWithoutAsking) {
  struct Case {
    const char* what;
    bool drawFirst;       // a stroke on the whiteboard, then words; else words, then a stroke
    bool wordsToo;        // words written at all
    bool endOnWhiteboard; // the mode shown at confirm
    const char* title;
    platform::Size picture;  // of the upload after Send; zero: nothing written in this mode
  };
  // The picture size is read only in the first row. The whiteboard row compares with the view's
  // own bounds instead, and the last row uploads nothing, so both leave it zero.
  const Case cases[] = {
      {"a drawing behind the words", true, true, false, "PaletteDrawingLeftOut", platform::Size(320, 52)},
      {"words behind the drawing", false, true, true, "PaletteWordsLeftOut", platform::Size()},
      {"a drawing behind an empty handwriting page", true, false, false, "PaletteDrawingLeftOut", platform::Size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setStyle("1");
    auto who = opener(PaletteOpener::Page);
    auto palette = open(who, c.drawFirst);
    auto draw = [&] { stroke(palette->paletteView(), platform::Point(30, 30), platform::Point(250, 200)); };
    if (c.drawFirst) {
      draw();
      press(palette->bottomView(), DYPaletteToolView::kModeTag);
      if (c.wordsToo) writeWord(*palette);
    } else {
      writeWord(*palette);
      press(palette->bottomView(), DYPaletteToolView::kModeTag);
      draw();
    }
    // Makes sure the mode button ended in the intended mode; the expected title and picture both
    // depend on it.
    ASSERT_EQ(palette->model()->isShowPaletteView, c.endOnWhiteboard);
    server.clearLog();

    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question) << "asked before leaving it out";
    EXPECT_EQ(question->title, tr(c.title));
    (void)platform::render(*window, renderPath(std::string("palette-left-out-") + (c.endOnWhiteboard ? "words" : "drawing")), 2);
    question->pressButton(question->cancelButtonIndex());
    pass();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(host->presentedViewController(), palette) << "Cancel: back in the palette";
    EXPECT_EQ(server.requestCount(), 0u) << "nothing sent, nothing deleted";

    // Confirming again must ask again: a Cancel is not remembered, and the work in both modes is
    // still there.
    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
    question = platform::AlertView::topAlert();
    ASSERT_TRUE(question);
    question->pressButton(1);  // Send
    pass();
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(host->presentedViewController()) << "sent: the palette closed";
    const auto uploads = server.requestsTo("Init.php");
    // In the third row the drawing is left out and the page shown is empty, so Send closes the
    // palette without an upload.
    if (c.endOnWhiteboard || c.wordsToo) {
      ASSERT_EQ(uploads.size(), 1u);
      // Decodes the stored picture because its size tells which mode was sent: the whole
      // whiteboard, or the smaller picture of the words.
      auto stored = server::storedUpload(server.demo(), uploads[0].paramOr("uploadKey"));
      ASSERT_TRUE(stored);
      auto picture = platform::Image::fromData(stored->data);
      ASSERT_TRUE(picture);
      if (c.endOnWhiteboard) EXPECT_EQ(picture->size(), palette->paletteView()->bounds().size);
      else EXPECT_EQ(picture->size(), c.picture) << "the words' picture";
    } else {
      EXPECT_TRUE(uploads.empty()) << "the page shown was empty: nothing written is sent";
    }
  }
}

// A whiteboard whose strokes left no mark is nothing to send: the rubber
// alone, or a stroke the rubber took away again. The person is told so and
// stays in the palette; nothing goes to the server (a blank picture went up
// as the signature).
TEST_F(PaletteConfirmTest, AWhiteboardTheRubberLeftEmptySendsNothingAndSaysSo) {
  struct Case {
    const char* what;
    bool pen;          // a pen stroke first (3 points wide)
    bool rubberOver;   // the rubber (18 points) along the same line; else beside it
    bool rubber;       // a rubber stroke at all
    bool sent;
  };
  const Case cases[] = {
      {"the rubber alone", false, false, true, false},
      {"a stroke rubbed out again", true, true, true, false},
      {"a stroke with the rubber beside it", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto who = opener(PaletteOpener::MainScreen);
    auto palette = open(who, true);
    // Pen toggles the picker, so it is pressed once to open and once to close. The pass between
    // lets the picker slide in before the tap on a width.
    auto pickWidth = [&](int index) {
      press(palette->bottomView(), DYPaletteToolView::kPenTag);
      pass();
      driver.tap(palette->widthView()->viewWithTag(DYPaletteToolView::kWidthTagBase + index));
      press(palette->bottomView(), DYPaletteToolView::kPenTag);
      pass();
    };
    // Pen and rubber share these end points, so the wider rubber covers the whole pen line.
    const platform::Point from(40, 60), to(260, 220);
    if (c.pen) {
      pickWidth(1);
      stroke(palette->paletteView(), from, to);
    }
    if (c.rubber) {
      pickWidth(6);
      press(palette->bottomView(), DYPaletteToolView::kFourthTag);  // the rubber
      // The line beside starts at y 300 while the pen line ends at y 220. Half of the rubber's 18
      // points reaches up to about 291, so the pen stroke stays untouched.
      if (c.rubberOver) stroke(palette->paletteView(), from, to);
      else stroke(palette->paletteView(), platform::Point(40, 300), platform::Point(260, 320));
    }
    // Rubber strokes are recorded like pen strokes, so a non-empty stroke list does not mean there
    // is something to see. The decision to send cannot rest on that list alone.
    ASSERT_FALSE(palette->paletteView()->getData().empty()) << "strokes were recorded";
    notices.clear();
    server.clearLog();
    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
    ASSERT_TRUE(quiet());
    if (c.sent) {
      EXPECT_FALSE(host->presentedViewController());
      EXPECT_EQ(server.requestsTo("Init.php").size(), 1u);
      continue;
    }
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert) << "the words say there is nothing to send";
    EXPECT_EQ(alert->title, tr("PaletteNothingDrawn"));
    EXPECT_EQ(alert->message, tr("PaletteNothingDrawnMessage"));
    (void)platform::render(*window, renderPath("palette-nothing-drawn"), 2);
    EXPECT_EQ(server.requestCount(), 0u) << "no blank picture, no delete";
    EXPECT_TRUE(notices.empty()) << "the opener hears nothing";
    EXPECT_EQ(host->presentedViewController(), palette) << "the palette stays";
    alert->pressButton(0);
    // The refused confirm leaves the palette presented, so it is closed here to free the host for
    // the next row. The sent row skips this because its palette has already closed.
    press(palette->topView(), DYPaletteToolView::kBackTag);
    pass();
  }
}

// Leaves work in both modes, then presses Back: the palette closes without the question a confirm
// would ask.
TEST_F(PaletteConfirmTest, BackKeepsTheOpenersStateAndThePanelStillTakesTheMode) {
  for (auto kind : {PaletteOpener::ApprovalPanel, PaletteOpener::MainScreen}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto who = opener(kind);
    auto palette = open(who, false);
    writeWord(*palette);
    press(palette->bottomView(), DYPaletteToolView::kModeTag);  // to the whiteboard
    stroke(palette->paletteView(), platform::Point(30, 30), platform::Point(250, 200));
    notices.clear();
    server.clearLog();
    press(palette->topView(), DYPaletteToolView::kBackTag);
    pass();
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_TRUE(notices.empty()) << "nothing handed back, nothing cleared";
    EXPECT_EQ(server.requestCount(), 0u);
    if (kind == PaletteOpener::ApprovalPanel) {
      // Opened with handwriting and left on the whiteboard, so the value is true. Words, drawing
      // and key are absent from the state.
      EXPECT_EQ(who->states, (std::vector<Value>{Value{{"isShowPaletteView", true}}})) << "the mode only";
    } else {
      EXPECT_TRUE(who->states.empty());
    }
  }
}

TEST_F(PaletteConfirmTest, AWordUnderWayWhenThePaletteClosesReachesNobody) {
  auto who = opener(PaletteOpener::ApprovalPanel);
  // Holding the palette keeps it alive after Back, so a word timer still running would have an
  // object to act on and the check below could catch it.
  auto palette = open(who, false);  // the opener keeps its palette, as the pages do
  stroke(palette->liteView(), platform::Point(30, 30), platform::Point(250, 200));
  press(palette->topView(), DYPaletteToolView::kBackTag);
  // Two seconds go well past the one second that ends a word.
  pass(2);
  EXPECT_TRUE(palette->model()->words().empty()) << "no word for the closed palette";
  EXPECT_FALSE(platform::AlertView::topAlert());
  ASSERT_EQ(who->states.size(), 1u);
  EXPECT_EQ(who->states[0], (Value{{"isShowPaletteView", false}}));
}

TEST_F(PaletteConfirmTest, TheHandedOverStateOpensTheNextPaletteWhereTheLastStopped) {
  auto who = opener(PaletteOpener::ApprovalPanel);
  auto first = open(who, false);
  writeWord(*first);
  writeWord(*first);
  press(first->bottomView(), DYPaletteToolView::kModeTag);
  stroke(first->paletteView(), platform::Point(30, 30), platform::Point(250, 200));
  // Returns to handwriting before the confirm, so the two words are sent and the drawing is the
  // part left out.
  press(first->bottomView(), DYPaletteToolView::kModeTag);
  press(first->topView(), DYPaletteToolView::kConfirmTag);
  pass();
  // The whiteboard's stroke is not part of the words' picture: asked first.
  auto question = platform::AlertView::topAlert();
  ASSERT_TRUE(question);
  question->pressButton(1);  // Send
  pass();
  ASSERT_TRUE(quiet());
  ASSERT_EQ(who->states.size(), 1u);
  const Value state = who->states[0];

  // Hands the kept state to a new palette before it is presented, key by key as the first one gave
  // it.
  auto second = open(who, false, [&](Palette& p) {
    p.setPaletteDic(state["paletteDic"]);
    p.setSetDic(state["setDic"]);
    p.setWordImgArray(state["wordImgArray"]);
    p.setUploadKey(platform::stringOf(state, "uploadkey"));
  });
  ASSERT_EQ(second->model()->words().size(), 2u);
  EXPECT_EQ(second->model()->currentColumn(), 2);
  // A tag is the row plus one, times ten, plus the column plus one: row 0, column 1 gives 12.
  EXPECT_TRUE(second->liteBgView()->viewWithTag(12)) << "the second word in its cell";
  // The drawing was left out of the upload but not out of the state, so it comes back.
  EXPECT_EQ(second->paletteView()->getData().size(), 1u) << "the whiteboard's stroke";
  // The reopened palette knows the upload just made, which lets its next confirm replace or delete
  // it.
  EXPECT_EQ(second->model()->uploadKey(), first->model()->uploadKey());
  (void)platform::render(*window, renderPath("palette-reopened-words"), 2);
}

}  // namespace
}  // namespace nimbra::test
