// Sending from the conversation: own rows and their ids, the post and its
// reply changing only its own row (also after the page moved on), uploads
// of clips and photos before their post, and the resend of a failed row.
#include <map>

#include "tests/content_convo/ConvoFixture.h"

#include "platform/ui/ProgressHUD.h"
#include "tests/support/WaitScale.h"

namespace convotest {
namespace {

using platform::Clock;
using platform::TouchDispatcher;
using State = MessageChatRow::State;

class ConvoSending : public ConvoFixture {
 protected:
  std::vector<State> states() const {
    std::vector<State> out;
    for (const auto& row : page->messages()) out.push_back(row.state());
    return out;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& row : page->messages()) out.push_back(MessageChatRow::text(row.id));
    return out;
  }
  // Holds the middle of the record area (35 points high), talks for a
  // second and lets go `liftBy` points above where the finger went down.
  void holdToTalk(double liftBy) {
    const platform::Point area = platform::TouchDriver::centerOf(page->recordArea());
    TouchDispatcher::touchDown(area);
    Clock::advance(0.6);
    Clock::advance(1.0);
    const platform::Point lift = area + platform::Point(0, -liftBy);
    TouchDispatcher::touchMove(lift);
    TouchDispatcher::touchUp(lift);
    // The clip is converted in the background and handed over on the main loop.
    platform::waitGlobalIdle(nimbra::test::scaledWait(10.0));
    platform::MainLoop::shared().drainMain();
    settleRequests();
  }
};

TEST_F(ConvoSending, QuickTextsGetTheirOwnIdsAndOnlyTheirOwnReplies) {
  storeRows("12", {receivedRow("1", "2026-03-02 07:50:00", "a"), receivedRow("2", "2026-03-02 07:51:00", "b")});
  open("12");
  server.onMethod("postjson", [](const RecordedRequest& r) {
    if (r.paramOr("msg") == "first") return Reply::json(Value{{"result", "1"}});
    Reply slow = Reply::json(Value{{"result", "0"}, {"error", "发送失败"}});
    slow.delay = 0.3;
    return slow;
  });
  page->addAndUploadWord("first");
  page->addAndUploadWord("second");
  EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "-3", "-4"}));
  EXPECT_NE(page->messages()[2].receiveTime, page->messages()[3].receiveTime);
  EXPECT_EQ(states(), (std::vector<State>{State::Sent, State::Sent, State::Sending, State::Sending}));

  settleRequests();
  EXPECT_EQ(states(), (std::vector<State>{State::Sent, State::Sent, State::Sent, State::Failed}));
  // The store holds the same states; the server's reason is kept, not shown.
  auto stored = store.newest("12", 5);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[2].state(), State::Sent);
  EXPECT_EQ(stored[3].state(), State::Failed);
  EXPECT_EQ(data().login().resultServerMessage(), "发送失败");
  // Each post names the newest own row by its id (the two posts travel side
  // by side, so the server may log them in either order).
  std::map<std::string, std::string> tagOf;
  for (const auto& post : posts()) tagOf[post.paramOr("msg")] = post.paramOr("tag");
  EXPECT_EQ(tagOf, (std::map<std::string, std::string>{{"first", "-3"}, {"second", "-4"}}));
}

TEST_F(ConvoSending, AFailedTextSentAgainLeavesListAndStoreAndComesBackAtTheEnd) {
  server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "0"}}); });
  open("12");
  page->addAndUploadWord("try again");
  settleRequests();
  ASSERT_EQ(states(), std::vector<State>{State::Failed});
  const std::string oldTime = MessageChatRow::text(page->messages()[0].receiveTime);
  // A message of the other person comes after it.
  nimbra::server::queueMessage(server.demo(), "12", Value{{"msg", "after"}});
  tick();
  ASSERT_EQ(texts(), (std::vector<std::string>{"try again", "after"}));

  // The next post goes through, after a moment.
  server.onMethod("postjson", [](const RecordedRequest&) {
    Reply slow = Reply::json(Value{{"result", "1"}});
    slow.delay = 1.0;
    return slow;
  });
  auto cell = cellAt(0);
  ASSERT_TRUE(cell);
  driver.tap(cell->stateButton);
  EXPECT_EQ(texts(), (std::vector<std::string>{"after", "try again"}));
  const MessageChatRow& again = page->messages().back();
  EXPECT_NE(MessageChatRow::text(again.receiveTime), oldTime);
  EXPECT_EQ(MessageChatRow::text(again.id), "-3");
  EXPECT_EQ(again.state(), State::Sending);
  for (const auto& row : store.newest("12", 10)) EXPECT_NE(MessageChatRow::text(row.receiveTime), oldTime);
  settleRequests();
  EXPECT_EQ(page->messages().back().state(), State::Sent);
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"after", "try again"}));
  EXPECT_EQ(posts().size(), 2u);

  // A second tap on the old button finds nothing to send.
  page->failBtnPressed(*cell->stateButton);
  EXPECT_EQ(posts().size(), 2u);
}

TEST_F(ConvoSending, BlanksOnlyShowTheNoticeAndSendNothing) {
  open("12");
  driver.tap(page->textField());
  ASSERT_TRUE(driver.typeText("  \t "));
  ASSERT_TRUE(driver.pressReturn());
  ASSERT_TRUE(page->hud());
  EXPECT_EQ(page->hud()->labelText, "The input is empty");
  EXPECT_TRUE(page->hud()->isShowing());
  EXPECT_EQ(page->textField()->text(), "  \t ");
  EXPECT_TRUE(page->messages().empty());
  Clock::advance(MessageChatViewController::kHudSeconds + 0.5);
  EXPECT_FALSE(page->hud()->superview());
  settleRequests();
  EXPECT_TRUE(posts().empty());
}

TEST_F(ConvoSending, AnUploadThatConfirmsOtherFilesFailsWithoutAPost) {
  struct Case {
    const char* what;
    Value reply;
  } cases[] = {
      {"other keys only", Value{{"upload", Value::array({Value{{"uploadKey", "SOMEONE-ELSE"}}})}}},
      {"no upload list", Value{{"result", "1"}}},
      {"an error", Value{{"error", "上传失败"}, {"errorno", "201"}}},
  };
  host->photo = pictureBytes(true);
  open("12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value reply = c.reply;
    server.onMethod("upload", [reply](const RecordedRequest&) { return Reply::json(reply); });
    const size_t before = page->messages().size();
    driver.tap(page->photoButton());
    driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kCameraTag));
    settleRequests();
    ASSERT_EQ(page->messages().size(), before + 1);
    EXPECT_EQ(page->messages().back().type(), "image");
    EXPECT_EQ(page->messages().back().state(), State::Failed);
  }
  EXPECT_TRUE(posts().empty());
}

TEST_F(ConvoSending, PhotosGoUpWithTheTypeOfTheirBytesAndThenThePost) {
  struct Case {
    bool jpeg;
    const char* type;
    const char* name;
  } cases[] = {{true, "image/jpeg", "photo.jpg"}, {false, "image/png", "photo.png"}};
  open("12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    server.clearLog();
    host->photo = pictureBytes(c.jpeg);
    driver.tap(page->photoButton());
    driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kAlbumTag));
    settleRequests();
    auto up = uploads();
    ASSERT_EQ(up.size(), 1u);
    const auto* file = up[0].part("uploadFile");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->contentType, c.type);
    EXPECT_EQ(file->fileName.value_or(""), c.name);
    EXPECT_EQ(file->data, *host->photo);
    EXPECT_EQ(up[0].paramOr("uploadContentType"), c.type);
    EXPECT_EQ(up[0].paramOr("uploadFileName"), c.name);
    auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramOr("msgType"), "image");
    EXPECT_EQ(sent[0].paramOr("uploadID"), up[0].paramOr("uploadKey"));
    EXPECT_EQ(page->messages().back().state(), State::Sent);
    EXPECT_EQ(page->messages().back().imageData, host->photo);
  }
  // A photo the page did not ask for is not sent from it.
  const size_t rows = page->messages().size();
  platform::NotificationCenter::defaultCenter().post(
      nimbra::services::notification::kGetImageFromMain, nullptr,
      Value{{"imageData", Value::binary(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF})}});
  EXPECT_EQ(page->messages().size(), rows);
}

TEST_F(ConvoSending, AVoiceGestureSendsTheClipUnlessLiftedAboveTheArea) {
  platform::AudioInput::setTone(440, 0.5);
  open("12");
  driver.tap(page->modeButton());

  // Let go 27.5 points above the area: the clip is dropped.
  holdToTalk(45);
  EXPECT_TRUE(page->messages().empty());
  EXPECT_TRUE(uploads().empty());
  EXPECT_TRUE(page->recorderShield()->isHidden());

  // Let go 12.5 points above it: sent.
  holdToTalk(30);
  ASSERT_EQ(page->messages().size(), 1u);
  const MessageChatRow& clip = page->messages()[0];
  EXPECT_EQ(clip.type(), "voice");
  ASSERT_TRUE(clip.speechData);
  EXPECT_TRUE(platform::decodeMp3(*clip.speechData));
  EXPECT_EQ(clip.state(), State::Sent);
  auto up = uploads();
  ASSERT_EQ(up.size(), 1u);
  // The length goes first, as the player measures it.
  ASSERT_FALSE(up[0].parts.empty());
  EXPECT_EQ(up[0].parts[0].name, "uploadFileDuration");
  // Recorded from the long press (0.5 s after the finger went down) to the
  // lift 1.6 s after it.
  const double seconds = std::stod(up[0].parts[0].data);
  EXPECT_NEAR(seconds, 1.1, 0.05);
  const auto* file = up[0].part("uploadFile");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fileName.value_or(""), "voice.mp3");
  EXPECT_EQ(file->contentType, "audio/mp3");
  auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramOr("msgType"), "voice");
  EXPECT_EQ(sent[0].paramOr("uploadID"), up[0].paramOr("uploadKey"));
  EXPECT_TRUE(page->recorderShield()->isHidden());
}

TEST_F(ConvoSending, NoRecordingWhileAClipPlays) {
  MessageChatRow clip;
  clip.id = "-1";
  clip.receiveTime = "2026-03-02 07:59:00.0000";
  clip.isfromme = "1";
  clip.msgType = "voice";
  clip.speechData = makeClip(3.0);
  platform::AudioInput::setSilence();
  storeRows("12", {clip});
  open("12");
  driver.tap(cellAt(0)->contentButton);
  ASSERT_TRUE(page->speechView()->isPlaying());
  driver.tap(page->modeButton());
  const platform::Point area = platform::TouchDriver::centerOf(page->recordArea());
  TouchDispatcher::touchDown(area);
  Clock::advance(0.6);
  TouchDispatcher::touchUp(area);
  ASSERT_TRUE(page->hud());
  EXPECT_EQ(page->hud()->labelText, "Processing...");
  EXPECT_FALSE(page->speechView()->isRecording());
  EXPECT_EQ(page->messages().size(), 1u);
  settleRequests();
  EXPECT_TRUE(uploads().empty());
}

TEST_F(ConvoSending, RepliesThatComeAfterThePageMovedOnStayWithTheirItem) {
  host->photo = pictureBytes(true);
  open("12");
  server.onMethod("postjson", [](const RecordedRequest&) {
    Reply slow = Reply::json(Value{{"result", "1"}});
    slow.delay = 0.6;
    return slow;
  });
  server.onMethod("upload", [](const RecordedRequest& r) {
    Reply slow = Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})}});
    slow.delay = 0.6;
    return slow;
  });
  page->addAndUploadWord("to twelve");
  page->addAndUploadPhoto(*host->photo);
  open("13", "蒋五");
  settleRequests();

  // Both went to item 12 and finished there; item 13 shows none of it.
  auto sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& post : sent) EXPECT_EQ(post.paramOr("detailid"), "12");
  EXPECT_TRUE(page->messages().empty());
  auto twelve = store.newest("12", 5);
  ASSERT_EQ(twelve.size(), 2u);
  EXPECT_EQ(twelve[0].state(), State::Sent);
  EXPECT_EQ(twelve[1].state(), State::Sent);
  EXPECT_TRUE(store.newest("13", 5).empty());
}

}  // namespace
}  // namespace convotest
