// The conversation page drawn to pixels, as a person would see it: bubbles
// of both sides with text, pictures and voice clips, rows being sent and
// failed, time labels, the voice mode and the photo choice. Set
// NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include "tests/content_convo/ConvoFixture.h"

#include <cstdlib>

#include "platform/ui/Render.h"

namespace convotest {
namespace {

using platform::Clock;
using platform::Image;
using platform::RGBA8;

// Each test opens conversation "12" and draws the whole window. Only the first test stores rows
// beforehand and checks colours and positions; the other two check that the popup or shield is
// visible and that a picture was produced.
class ConvoLooks : public ConvoFixture {
 protected:
  // Draws the window twice at scale 2, once into the PNG and once into the image returned, so
  // callers never read the file back. With the variable unset, the PNG goes to the sandbox root.
  Image::Ptr snapshot(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name);
    EXPECT_TRUE(platform::render(*window, path, 2));
    return platform::renderToImage(*window, 2);
  }
  // A conversation of every kind of row.
  void openMixed() {
    const std::string clip = makeClip(1.5);
    MessageChatRow ownText;
    ownText.id = "-3";
    ownText.receiveTime = "2026-03-02 07:41:12.0000";
    ownText.isfromme = "1";
    ownText.result = "1";
    ownText.didFinish = "1";
    ownText.msgType = "text";
    ownText.msg = "好的，我下午把材料整理好发给你。";
    // Own rows are copied from earlier ones, so result and didFinish stay "1" unless a row
    // overrides them.
    MessageChatRow ownPicture = ownText;
    ownPicture.id = "-4";
    ownPicture.receiveTime = "2026-03-02 07:42:00.0000";
    ownPicture.msgType = "image";
    ownPicture.msg = "";
    ownPicture.imageData = pictureBytes(true);
    MessageChatRow ownVoice = ownPicture;
    ownVoice.id = "-5";
    ownVoice.receiveTime = "2026-03-02 07:50:00.0000";
    ownVoice.msgType = "voice";
    // This copy came from the picture row, so its picture must be dropped to leave a row with only
    // a clip.
    ownVoice.imageData.reset();
    ownVoice.speechData = clip;
    MessageChatRow sending = ownText;
    sending.id = "-6";
    sending.receiveTime = "2026-03-02 07:59:10.0000";
    sending.didFinish = "0";
    sending.msg = "正在发送";
    MessageChatRow failed = ownText;
    failed.id = "-7";
    failed.receiveTime = "2026-03-02 07:59:30.0000";
    failed.result = "0";
    failed.msg = "没有发出去";
    // The rows are listed in time order, from 07:30:05 to 07:59:30. The test below counts on this:
    // index 0 is a received row and index 1 an own one.
    storeRows("12", {receivedRow("1", "2026-03-02 07:30:05", "下午的项目例会改到三点半，地点不变，记得带上上周的数据。"),
                     ownText, receivedRow("2", "2026-03-02 07:41:40", "/avatars/2.png", "image"), ownPicture,
                     receivedRow("3", "2026-03-02 07:45:00", "CLIP3", "voice"), ownVoice, sending, failed});
    open("12", "卫四");
    // The history pull brings every row into the list.
    page->rows().scrollViewDidEndDragging(*page->table(), false);
    settleRequests();
    Clock::advance(0.5);
    settleRequests();
  }
};

TEST_F(ConvoLooks, AConversationOfEveryKindOfRow) {
  openMixed();
  // Three received rows and five own ones.
  ASSERT_EQ(page->messages().size(), 8u);
  page->table()->setContentOffset(platform::Point(0, 0));
  auto top = snapshot("convo_rows_top.png");
  ASSERT_TRUE(top);
  // Content height less visible height puts the last row at the bottom edge: 900 points of content
  // in a 460-point table gives an offset of 440.
  page->table()->setContentOffset(
      platform::Point(0, page->table()->contentSize().height - page->table()->bounds().height()));
  auto bottom = snapshot("convo_rows_bottom.png");
  ASSERT_TRUE(bottom);

  // The received bubble is green, the own one grey, at the sides of their heads.
  page->table()->setContentOffset(platform::Point(0, 0));
  auto theirs = cellAt(0);
  auto mine = cellAt(1);
  ASSERT_TRUE(theirs && mine);
  // Scale 1 makes a window point equal a pixel, so converted points index the image directly. It
  // is drawn after both cellAt calls, since each may scroll the table.
  auto image = platform::renderToImage(*window, 1);
  auto at = [&](const platform::View::Ptr& v) {
    // Samples 3 points in from the bubble's left edge at mid-height, in window coordinates.
    const platform::Point p = v->convertPoint(platform::Point(3, v->bounds().height() / 2), nullptr);
    return image->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  RGBA8 green = at(theirs->bubble), grey = at(mine->bubble);
  EXPECT_EQ(green.r, 184);
  EXPECT_EQ(green.g, 232);
  EXPECT_EQ(grey.r, 228);
  EXPECT_EQ(grey.b, 228);
  // The page is 320 points wide, so 160 is its middle: the received bubble must start in the left
  // half, and the own one must end beyond 200.
  EXPECT_LT(theirs->bubble->convertPoint({0, 0}, nullptr).x, 160);
  EXPECT_GT(mine->bubble->convertPoint({0, 0}, nullptr).x + mine->bubble->bounds().width(), 200);
}

TEST_F(ConvoLooks, TheVoiceModeAndThePhotoChoice) {
  open("12", "卫四");
  driver.tap(page->modeButton());
  ASSERT_TRUE(snapshot("convo_voice_mode.png"));
  // The popup is opened with the voice mode still on.
  driver.tap(page->photoButton());
  ASSERT_FALSE(page->photoPopup()->isHidden());
  ASSERT_TRUE(snapshot("convo_photo_choice.png"));
}

TEST_F(ConvoLooks, TheRecorderWhileHoldingToTalk) {
  open("12", "卫四");
  driver.tap(page->modeButton());
  const platform::Point area = driver.centerOf(page->recordArea());
  platform::TouchDispatcher::touchDown(area);
  Clock::advance(0.6);
  Clock::advance(1.0);
  ASSERT_FALSE(page->recorderShield()->isHidden());
  ASSERT_TRUE(snapshot("convo_recording.png"));
  platform::TouchDispatcher::touchMove(area + platform::Point(0, -40));
  ASSERT_TRUE(snapshot("convo_recording_cancel.png"));
  // The finger lifts where the drag ended, 40 points above the start, so the touch is over before
  // teardown.
  platform::TouchDispatcher::touchUp(area + platform::Point(0, -40));
}

}  // namespace
}  // namespace convotest
