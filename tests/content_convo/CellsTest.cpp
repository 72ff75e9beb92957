// The rows of the conversation: bubble sizes and sides, time labels, the
// state button of own rows, pictures and their addresses, and the voice
// button whose clip plays.
#include "tests/content_convo/ConvoFixture.h"

#include <cstdlib>

#include "content/PicturesViewController.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Render.h"
#include "widgets/ServerImage.h"
#include "tests/support/WaitScale.h"

namespace convotest {
namespace {

using platform::Clock;
using platform::Image;
using Pictures = MessageChatViewController::Pictures;

MessageChatRow ownRow(const std::string& id, const std::string& time, const std::string& type) {
  MessageChatRow row;
  row.id = id;
  row.receiveTime = time;
  row.isfromme = "1";
  row.result = "1";
  row.didFinish = "1";
  row.msgType = type;
  row.msg = "";
  return row;
}

class ConvoCells : public ConvoFixture {
 protected:
  // The cell of row `index` after opening a conversation of `rows` (at
  // most five, as the first page shows them).
  std::shared_ptr<MessageChatCell> showRows(const std::vector<MessageChatRow>& rows, size_t index) {
    storeRows("12", rows);
    open("12", "卫四");
    return cellAt(index);
  }
  static std::shared_ptr<platform::ImageView> iconOf(MessageButton& button) {
    return std::dynamic_pointer_cast<platform::ImageView>(button.viewWithTag(MessageChatViewController::kVoiceIconTag));
  }
};

TEST_F(ConvoCells, BubblesTakeTheSizeOfWhatTheyHold) {
  const double line = std::ceil(platform::boundingSize("ok", platform::Font::named("Helvetica", 14), 0).height);
  MessageChatRow picture = ownRow("-2", "2026-03-02 07:59:00.0000", "image");
  picture.imageData = pictureBytes(false);
  MessageChatRow voice = ownRow("-3", "2026-03-02 07:59:01.0000", "voice");
  voice.speechData = "clip";
  storeRows("12", {receivedRow("1", "2026-03-02 07:58:00", "ok"),
                   receivedRow("2", "2026-03-02 07:58:30",
                               "A longer message that certainly needs more than one line in its bubble"),
                   picture, voice});
  open("12");
  struct Case {
    size_t row;
    double width, height, rowHeight;
  } cases[] = {
      // One short word: the smallest text bubble, its content 10 points in;
      // the first row also holds the date line's 20-point band.
      {0, 50, line + 16, line + 46 + 20},
      {2, 90, 90, 120},
      {3, 50, 30, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto cell = cellAt(c.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bubble->frame().size, platform::Size(c.width, c.height));
    EXPECT_EQ(cell->content->frame(), platform::Rect(5, 5, c.width - 10, c.height - 10));
    EXPECT_EQ(page->table()->rectForRow(platform::IndexPath::forRow(static_cast<int>(c.row), 0)).height(), c.rowHeight);
  }
  // A long text wraps within the widest bubble (the page less the heads).
  auto wrapped = cellAt(1);
  EXPECT_LE(wrapped->bubble->frame().width(), 320 - 10 - 94 + 10);
  EXPECT_GE(wrapped->bubble->frame().height(), 2 * line + 16);
  EXPECT_GE(wrapped->label->frame().width(),
            platform::boundingSize(wrapped->label->text(), wrapped->label->font(), 216).width);
}

TEST_F(ConvoCells, EachSideHasItsHeadBubbleArrowAndStateButton) {
  MessageChatRow failed = ownRow("-1", "2026-03-02 07:59:00.0000", "text");
  failed.msg = "mine";
  failed.result = "0";
  auto theirs = showRows({receivedRow("1", "2026-03-02 07:58:00", "theirs"), failed}, 0);
  auto mine = cellAt(1);
  ASSERT_TRUE(theirs && mine);
  const double C = 310;
  EXPECT_EQ(theirs->head->frame().x(), 0);
  EXPECT_EQ(theirs->bubble->frame().x(), 57);
  EXPECT_EQ(theirs->arrow->frame().x(), 48);
  EXPECT_EQ(theirs->arrow->image(), Image::named(Pictures::kArrowOther));
  EXPECT_EQ(mine->head->frame().x(), C - 48);
  EXPECT_EQ(mine->bubble->frame().maxX(), C - 48 - 9);
  EXPECT_EQ(mine->arrow->frame().x(), C - 57);
  EXPECT_EQ(mine->arrow->image(), Image::named(Pictures::kArrowOwn));
  EXPECT_EQ(mine->stateButton->frame().x(), mine->bubble->frame().x() - 37);
  EXPECT_FALSE(mine->stateButton->isHidden());
  EXPECT_TRUE(theirs->stateButton->isHidden());
}

TEST_F(ConvoCells, RowsWithoutATypeOrSideAreTextOfTheOtherPerson) {
  MessageChatRow bare;
  bare.id = "5";
  bare.receiveTime = "2026-03-02 07:59:00";
  bare.msg = "no type, no side";
  auto cell = showRows({bare}, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell_text_0");
  EXPECT_FALSE(cell->label->isHidden());
  EXPECT_EQ(cell->label->text(), "no type, no side");
  EXPECT_TRUE(cell->contentButton->isHidden());
  EXPECT_EQ(cell->bubble->frame().x(), 57);
  EXPECT_TRUE(cell->stateButton->isHidden());
}

TEST_F(ConvoCells, TimeLabelsMarkGapsOfMoreThanThreeMinutes) {
  // The clock stands at 08:00:00; minutes count, seconds do not.
  struct Case {
    const char* what;
    std::vector<std::string> times;
    std::vector<bool> labels;
  } cases[] = {
      {"the first row always, a 4-minute gap, 2 and 3 minutes none, an old last row",
       {"2026-03-02 07:40:00", "2026-03-02 07:44:00", "2026-03-02 07:48:00", "2026-03-02 07:50:59",
        "2026-03-02 07:53:01"},
       {true, true, false, false, true}},
      {"a last row 3 minutes before now",
       {"2026-03-02 07:56:00", "2026-03-02 07:57:30"},
       {true, false}},
  };
  int item = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string detail = std::to_string(++item);
    std::vector<MessageChatRow> rows;
    for (size_t i = 0; i < c.times.size(); ++i) rows.push_back(receivedRow(std::to_string(i + 1), c.times[i], "m"));
    storeRows(detail, rows);
    open(detail);
    for (size_t i = 0; i < c.times.size(); ++i) {
      SCOPED_TRACE(i);
      auto cell = cellAt(i);
      ASSERT_TRUE(cell);
      EXPECT_EQ(!cell->timeLabel->isHidden(), c.labels[i]);
      if (c.labels[i]) {
        EXPECT_EQ(cell->timeLabel->text(), c.times[i]);
        // The date line has a band of its own above the bubble and the
        // picture, within its row: nothing of the row lies over it.
        const platform::Rect line = cell->container->convertRect(cell->timeLabel->frame(), cell.get());
        const platform::Rect bubble = cell->container->convertRect(cell->bubble->frame(), cell.get());
        const platform::Rect head = cell->container->convertRect(cell->head->frame(), cell.get());
        EXPECT_EQ(line.width(), cell->bounds().width());
        EXPECT_EQ(line.height(), 20);
        EXPECT_GE(line.y(), 0);
        EXPECT_LE(line.maxY(), bubble.y());
        EXPECT_LE(line.maxY(), head.y());
      } else {
        EXPECT_EQ(cell->timeLabel->frame(), platform::Rect());
      }
    }
  }
}

TEST_F(ConvoCells, TimeLabelTextsOfBothSides) {
  MessageChatRow own = ownRow("-1", "2026-03-02 07:44:37.1230", "text");
  own.msg = "mine";
  storeRows("12", {receivedRow("1", "yesterday", "odd time"), own});
  open("12");
  // The other person's time in another form gives an empty label; an own
  // row's time is written to the minute.
  EXPECT_EQ(cellAt(0)->timeLabel->text(), "");
  auto mine = cellAt(1);
  ASSERT_FALSE(mine->timeLabel->isHidden());
  EXPECT_EQ(mine->timeLabel->text(), "2026-03-02 07:44:00");
}

// A failed row shows its mark and, under its bubble, the server's reason;
// the row sent again shows neither.
TEST_F(ConvoCells, ASendShowsTheSpinnerAndAFailureItsMarkAndWhy) {
  // The first post fails; the next one takes its time and goes through.
  auto posts = std::make_shared<int>(0);
  server.onMethod("postjson", [posts](const RecordedRequest&) {
    if ((*posts)++ == 0) return Reply::json(Value{{"result", "0"}, {"error", "评论已关闭"}});
    Reply slow = Reply::json(Value{{"result", "1"}});
    slow.delay = 1.0;
    return slow;
  });
  open("12");
  page->addAndUploadWord("will fail");
  auto sending = cellAt(0);
  ASSERT_TRUE(sending);
  EXPECT_FALSE(sending->stateButton->isHidden());
  EXPECT_TRUE(sending->stateButton->viewWithTag(30));
  EXPECT_FALSE(sending->stateButton->imageForState(0));

  settleRequests();
  auto failed = cellAt(0);
  EXPECT_FALSE(failed->stateButton->isHidden());
  EXPECT_FALSE(failed->stateButton->viewWithTag(30));
  EXPECT_EQ(failed->stateButton->imageForState(0), Image::named(Pictures::kSendFailed));
  EXPECT_EQ(failed->stateButton->mesType, "0");
  EXPECT_EQ(failed->stateButton->speechID, "will fail");
  ASSERT_TRUE(failed->reasonLabel);
  EXPECT_FALSE(failed->reasonLabel->isHidden());
  EXPECT_EQ(failed->reasonLabel->text(), "评论已关闭");
  // Under the bubble, inside the row.
  const platform::Rect reason = failed->reasonLabel->convertRect(failed->reasonLabel->bounds(), failed.get());
  const platform::Rect bubble = failed->bubble->convertRect(failed->bubble->bounds(), failed.get());
  EXPECT_GE(reason.minY(), bubble.maxY());
  EXPECT_LE(reason.maxY(), page->table()->rectForRow(platform::IndexPath(0, 0)).height());
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  (void)platform::render(*window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), "convo_failed_reason.png"),
                         2);

  // Sent again: the new row shows only the spinner.
  driver.tap(failed->stateButton);
  ASSERT_EQ(page->messages().size(), 1u);
  auto again = cellAt(0);
  EXPECT_TRUE(again->stateButton->viewWithTag(30));
  EXPECT_FALSE(again->stateButton->imageForState(0));
  EXPECT_TRUE(again->reasonLabel->isHidden());
  settleRequests();
  EXPECT_TRUE(cellAt(0)->stateButton->isHidden());
}

TEST_F(ConvoCells, PicturesOpenFullScreenAndReceivedOnesComeFromTheServer) {
  MessageChatRow mine = ownRow("-1", "2026-03-02 07:59:00.0000", "image");
  mine.imageData = pictureBytes(true);
  auto theirs = showRows({receivedRow("1", "2026-03-02 07:58:00", "/avatars/2.png", "image"), mine}, 0);
  ASSERT_TRUE(theirs);
  const std::string url = *page->multiDataUrl("/avatars/2.png", false);
  EXPECT_EQ(theirs->contentButton->imgurl, url);
  // The own photo decodes on the pictures' queue, and again not on the
  // main thread when its row is drawn anew.
  ASSERT_TRUE(nimbra::ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  platform::MainLoop::shared().drainMain();
  const long long onMain = Image::decodesOnMainThread();
  page->table()->reloadData();
  ASSERT_TRUE(nimbra::ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(Image::decodesOnMainThread(), onMain);
  auto own = cellAt(1);
  ASSERT_TRUE(own->contentButton->img);
  EXPECT_EQ(own->contentButton->img->pixelWidth(), 24);

  driver.tap(own->contentButton);
  Clock::advance(0.5);
  auto viewer = std::dynamic_pointer_cast<nimbra::PicturesViewController>(navigation->topViewController());
  ASSERT_TRUE(viewer);
  (void)navigation->popViewController(false);

  driver.tap(cellAt(0)->contentButton);
  Clock::advance(0.5);
  EXPECT_TRUE(std::dynamic_pointer_cast<nimbra::PicturesViewController>(navigation->topViewController()));
}

TEST_F(ConvoCells, PictureAddressesOfTheServer) {
  open("12");
  const std::string key = data().login().resultServerSessionKey();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  EXPECT_EQ(page->multiDataUrl("http://pics.example/a.png", false), "http://pics.example/a.png");
  EXPECT_EQ(page->multiDataUrl("", false), std::nullopt);
  EXPECT_EQ(page->multiDataUrl("/pics/a b&c.png", false),
            base + "downloadpic.do?sessionkey=" + key + "&url=/pics/a%20b%26c.png&from=orlith&thumbnail=0");
}

TEST_F(ConvoCells, AReceivedClipIsFetchedByItsKeyAndPlayed) {
  const std::string clip = makeClip(1.0);
  platform::AudioInput::setSilence();
  // The clip the other person sent, as the server keeps it.
  platform::MultipartBody upload;
  upload.addField("method", "upload").addField("sessionkey", data().login().resultServerSessionKey());
  upload.addField("uploadKey", "CLIPKEY").addFile("uploadFile", clip, "voice.mp3", "audio/mp3");
  ASSERT_TRUE(send(platform::HttpRequest::postMultipart(server.url("client.do"), upload)).ok());
  auto cell = showRows({receivedRow("1", "2026-03-02 07:59:00", "CLIPKEY", "voice")}, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->contentButton->speechID, "CLIPKEY");
  EXPECT_EQ(cell->contentButton->isFromMe, "0");
  EXPECT_EQ(iconOf(*cell->contentButton)->image(), Image::named(std::string(Pictures::kVoiceOther) + ".png"));

  driver.tap(cell->contentButton);
  settleRequests();
  auto fetches = server.requestsTo("downloadpic.do");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].paramOr("url"), "CLIPKEY.mp3");
  EXPECT_TRUE(page->speechView()->isPlaying());
  Clock::advance(0.1);
  bool playingFrame = false;
  for (int frame = 0; frame <= 3; ++frame)
    playingFrame |= iconOf(*cell->contentButton)->image() ==
                    Image::named(std::string(Pictures::kVoiceOther) + std::to_string(frame) + ".png");
  EXPECT_TRUE(playingFrame);
}

TEST_F(ConvoCells, APlayingVoiceRowScrolledAwayAndBackKeepsAnimating) {
  const std::string clip = makeClip(3.0);
  platform::AudioInput::setSilence();
  // Two own clips, at the top and at the bottom: the top one takes the
  // bottom one's cell while that is away.
  std::vector<MessageChatRow> rows;
  MessageChatRow first = ownRow("-1", "2026-03-02 07:29:00.0000", "voice");
  first.speechData = clip;
  rows.push_back(first);
  for (int i = 1; i <= 14; ++i) rows.push_back(receivedRow(std::to_string(i), "2026-03-02 07:30:00", "row " + std::to_string(i)));
  MessageChatRow voice = ownRow("-2", "2026-03-02 07:31:00.0000", "voice");
  voice.speechData = clip;
  rows.push_back(voice);
  storeRows("12", rows);
  open("12");
  for (int pull = 0; pull < 3; ++pull) page->rows().scrollViewDidEndDragging(*page->table(), false);
  ASSERT_EQ(page->messages().size(), 16u);

  auto cell = cellAt(15);
  ASSERT_TRUE(cell);
  auto button = cell->contentButton;
  driver.tap(button);
  ASSERT_EQ(page->btn(), button);
  EXPECT_GE(page->speechView()->getStatus(), 1);

  // Away: the rows at the top take the cells; the other clip's row gets a
  // button of its own, showing its still symbol.
  auto top = cellAt(0);
  ASSERT_TRUE(top);
  EXPECT_NE(top->contentButton, button);
  EXPECT_EQ(top->contentButton->row, "-1");
  EXPECT_EQ(page->btn()->row, "-2");
  ASSERT_TRUE(iconOf(*top->contentButton));
  EXPECT_EQ(iconOf(*top->contentButton)->image(), Image::named(std::string(Pictures::kVoiceOwn) + ".png"));
  Clock::advance(0.1);
  // Back: the playing button is in the row again, its symbol in a playing frame.
  auto back = cellAt(15);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->contentButton, button);
  EXPECT_EQ(button->superview(), back->content);
  Clock::advance(0.1);
  auto icon = iconOf(*button);
  ASSERT_TRUE(icon);
  bool playingFrame = false;
  for (int frame = 0; frame <= 3; ++frame)
    playingFrame |= icon->image() == Image::named(std::string(Pictures::kVoiceOwn) + std::to_string(frame) + ".png");
  EXPECT_TRUE(playingFrame);

  // At the end of the clip the symbol is still again.
  Clock::advance(3.5);
  EXPECT_EQ(icon->image(), Image::named(std::string(Pictures::kVoiceOwn) + ".png"));
}

}  // namespace
}  // namespace convotest

namespace convotest {
namespace {

TEST_F(ConvoCells, AFailedPhotoIsSentAgainAsItsStoredBytes) {
  // Every post fails: the photo's row carries its mark.
  server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "0"}}); });
  open("12");
  const std::string bytes = pictureBytes(true);
  page->addAndUploadPhoto(bytes);
  settleRequests();
  auto failed = cellAt(0);
  ASSERT_TRUE(failed);
  ASSERT_FALSE(failed->stateButton->isHidden());
  EXPECT_EQ(failed->stateButton->mesType, "1");
  // The bytes as stored, not a picture decoded (perhaps smaller) for the row.
  EXPECT_EQ(failed->stateButton->multiData, bytes);
  driver.tap(failed->stateButton);
  ASSERT_EQ(page->messages().size(), 1u);
  EXPECT_EQ(page->messages()[0].imageData, bytes);
}

}  // namespace
}  // namespace convotest
