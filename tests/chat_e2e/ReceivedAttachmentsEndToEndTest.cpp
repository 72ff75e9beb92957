// Pictures and clips other clients send are larger than the ones this
// client sends itself (its own cap keeps its stanzas far from the server's
// limit): a colleague's client sends them through Prosody as our sender's
// wire form has them (data, then reference). Each one up to the receiving
// bound is stored, counted once and shown as its bubble; one over the
// bound leaves a row saying so, never an unread count with nothing behind
// it.
#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/VoiceClip.h"
#include "im/BodyReader.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/Audio.h"
#include "platform/graphics/Context.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/ChatOnProsodyFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ReceivedAttachmentsEndToEnd : public ChatOnProsody {
 protected:
  // A photo as a camera writes it: a JPEG followed by `size` bytes in all
  // (what follows the picture's end is the camera's, and no decoder reads it).
  static std::string photoOf(size_t size) {
    auto photo = platform::Context::bitmap(platform::Size(320, 240), 1.0);
    photo->setFillColor(platform::Color::rgb255(90, 150, 220));
    photo->fillRect(platform::Rect(0, 0, 320, 240));
    std::string jpeg = photo->makeImage()->jpegData(0.8);
    if (jpeg.size() < size) jpeg.append(size - jpeg.size(), '\x5A');
    return jpeg;
  }
  // The colleague's second client (another resource of his account) on
  // the same Prosody: it sends what our sender refuses to.
  void camera() {
    platform::XmppConfig config = prosody->config(kColleague);
    config.jid = *platform::Jid::make(kColleague, prosody->domain(), "camera");
    ASSERT_TRUE(sender.connect(config));
    ASSERT_TRUE(waitFor([&] { return sender.isOnline(); })) << prosody->log();
  }
  void sendPicture(const std::string& bytes, const std::string& time) {
    const std::string name = im::voiceFileName(".jpg");
    (void)sender.send(im::messageStanza("chat", chat->session().myJID, im::body::oneToOne(im::body::pictureData(name, bytes), time)));
    (void)sender.send(im::messageStanza("chat", chat->session().myJID, im::body::oneToOne(im::body::pictureReference(name), time)));
  }
  void sendClip(const std::string& mp3, const std::string& time) {
    const std::string name = im::voiceFileName();
    (void)sender.send(im::messageStanza("chat", chat->session().myJID, im::body::oneToOne(im::body::voiceData(name, mp3), time)));
    (void)sender.send(im::messageStanza("chat", chat->session().myJID, im::body::oneToOne(im::body::voiceReference(name), time)));
  }
  int64_t unreadOfColleague() const {
    const int row = recentRow(kColleague);
    return row < 0 ? -1 : chat->recents().latelyArr[static_cast<size_t>(row)].unreadCount;
  }
  std::vector<std::string> stored(const std::string& columns) {
    std::vector<std::string> out;
    auto queue = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    if (!queue) return out;
    queue->inDatabase([&](platform::Db& db) {
      if (!db.tableExists(std::string("detail") + kColleague)) return;
      for (const auto& row : db.query("SELECT " + columns + " FROM \"detail" + kColleague + "\" ORDER BY id")) {
        std::string line;
        for (size_t i = 0; i < row.columnCount(); ++i)
          line += (i ? "|" : "") + (row.at(i).isNull() ? std::string("NULL") : row.at(i).toText());
        out.push_back(line);
      }
    });
    return out;
  }
  void TearDown() override {
    sender.disconnect();
    ChatOnProsody::TearDown();
  }

  platform::XmppClient sender;
};

TEST_F(ReceivedAttachmentsEndToEnd, LargePicturesAndClipsAreKeptAndOneOverTheBoundSaysSo) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  ASSERT_NO_FATAL_FAILURE(camera());

  // A minute of speech and a 2 MB photo: each far over what this
  // client sends itself.
  const std::string key = Session::GUIDString();
  {
    platform::AudioInput::setTone(330, 0.4);
    auto recorder = platform::AudioRecorder::create(chat::VoiceClip::wavPathFor(key), platform::AudioFormat{});
    ASSERT_TRUE(recorder && (*recorder)->record());
    platform::Clock::advance(60.0);
    (*recorder)->stop();
  }
  platform::AudioInput::reset();
  auto mp3 = chat::VoiceClip::convert(key);
  ASSERT_TRUE(mp3);
  const std::string picture = photoOf(2 << 20);
  const im::ConversationAddress to{std::string(kColleague) + "@localhost/mobile", im::kChatSingle};
  ASSERT_FALSE(chat->checkAttachment(to, picture, "a.jpg")) << "the sender's own cap would have taken it";
  ASSERT_FALSE(chat->checkAttachment(to, mp3->mp3, "a.mp3")) << "the sender's own cap would have taken it";
  const std::string tooLarge = photoOf(im::kMaxReceivedAttachment + 1);

  sendPicture(picture, "2026-03-01 10:00:00");
  sendClip(mp3->mp3, "2026-03-01 10:00:01");
  sendPicture(tooLarge, "2026-03-01 10:00:02");
  // A hang guard only: the stream library grows an element's text by a
  // realloc for each piece its XML reader hands over (a few KB), which an
  // address-sanitized build copies whole every time, so a 6 MB stanza takes
  // minutes there (seconds otherwise).
  ASSERT_TRUE(waitFor([&] { return unreadOfColleague() >= 3; }, 300)) << "unread " << unreadOfColleague();
  // A late copy or a reference counted as a message would show by now:
  // the server delivers in order, and the last stanza is in.
  EXPECT_EQ(unreadOfColleague(), 3);
  const std::string words = platform::localizedString("ChatReceivedPictureTooLarge");
  ASSERT_NE(words.find("{MB}"), std::string::npos);
  const std::string saying = words.substr(0, words.find("{MB}")) + std::to_string(im::kMaxReceivedAttachment >> 20) +
                             words.substr(words.find("{MB}") + 4);
  EXPECT_EQ(chat->recents().latelyArr[static_cast<size_t>(recentRow(kColleague))].msg, saying);
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  EXPECT_EQ(stored("msgType, length(imageData), length(speechData), msg"),
            (std::vector<std::string>{"image|" + std::to_string(picture.size()) + "|NULL|",
                                      "voice|NULL|" + std::to_string(mp3->mp3.size()) + "|",
                                      "text|NULL|NULL|" + saying}));

  // His chat shows the picture, the clip and the row that says what did not come.
  home->latelyTable->reloadData();
  settle();
  driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->theTable()->numberOfRows(0), 3);
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  screen->list().scrollToBottom(false);
  settle();
  render("chat-e2e-received-attachments");
  auto cell = [&](int row) {
    return std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(row, 0)));
  };
  ASSERT_TRUE(cell(0) && cell(1) && cell(2));
  EXPECT_EQ(cell(0)->kind(), chat::cells::Kind::Picture);
  EXPECT_EQ(screen->list().rowLayout(0).thumbnail, platform::Size(110, 82));
  EXPECT_EQ(cell(1)->kind(), chat::cells::Kind::Voice);
  EXPECT_EQ(cell(1)->duration->text(), "60''");
  EXPECT_EQ(cell(2)->kind(), chat::cells::Kind::Text);
}

}  // namespace
}  // namespace nimbra::test
