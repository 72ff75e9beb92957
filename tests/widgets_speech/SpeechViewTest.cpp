// The voice-clip popup against the demo server on loopback: recording on the
// clock, upload, deletion, playback and the notifications its hosts hear.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "server/DemoUploads.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
#include "core/text/CommonFunc.h"
#include "widgets/SpeechView.h"

namespace nimbra {
namespace {

using platform::AudioInput;
using platform::Clock;
using platform::Image;
using platform::Value;
using test::Reply;
namespace fs = platform::fs;
namespace n = services::notification;

// Expected texts go through the localization table too, so the tests compare keys' translations
// and do not depend on the wording.
std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// Anything that is not binary gives an empty string, so a missing clip shows up as a failed
// comparison and get_binary is not called on another type.
std::string bytesText(const Value& value) {
  if (!value.is_binary()) return "";
  const auto& b = value.get_binary();
  return std::string(b.begin(), b.end());
}

// The chat host as the popup sees it.
struct ChatHost : services::SpeechHost {
  // Successes and failures both land here in order; a failed clip carries "result" = "0".
  std::vector<Value> data;
  // Playback ends with a -1, after the numbers of the frames shown while the clip ran.
  std::vector<int> icons;
  int hides = 0;
  void addSpeechData(const Value& d) override { data.push_back(d); }
  void changeSpeechIcon(int frame) override { icons.push_back(frame); }
  void toHideRecord() override { ++hides; }
};

// A copy of one notification, with the thread and the sender noted while the observer runs, since
// neither can be told afterwards.
struct Posted {
  std::string name;
  Value info;
  bool onMain = false;
  bool fromPopup = false;
};

// A clip of `seconds` of a tone, made the way the popup makes them.
std::string makeClip(double seconds, double hertz = 440) {
  AudioInput::setTone(hertz, 0.5);
  // A fresh key keeps the temporary files of this clip apart from those of the popup under test.
  const std::string key = Session::GUIDString();
  auto recorder = platform::AudioRecorder::create(SpeechView::wavPathFor(key), platform::AudioFormat{});
  EXPECT_TRUE(recorder);
  EXPECT_TRUE((*recorder)->record());
  // Time is the test clock's, so a clip of any length is recorded without waiting for it.
  Clock::advance(seconds);
  (*recorder)->stop();
  // The recorder is let go before the conversion, which reads its WAV file and removes it.
  recorder->reset();
  auto mp3 = SpeechView::converToMp3(key);
  EXPECT_TRUE(mp3);
  // The input is left silent, not on the tone SetUp chose. A test that needs sound afterwards has
  // to set a tone again.
  AudioInput::setSilence();
  // A function that returns a value cannot use ASSERT, so a failed conversion is recorded above
  // and an empty clip is returned.
  return mp3 ? *mp3 : "";
}

class SpeechViewTest : public test::DemoServerFixture {
 protected:
  void SetUp() override {
    // The server and the login come first: uploads and deletions carry the session key that the
    // login returned.
    DemoServerFixture::SetUp();
    loginToDemo();
    AudioInput::setTone(440, 0.5);
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white(0.3));
    window->makeKeyAndVisible();
    speech = SpeechView::create();
    // Where the main screen puts it on a 320 x 568 screen.
    speech->view()->setFrame(platform::Rect(10, 124, 300, 300.0 / 320 * 259));
    window->addSubview(speech->view());
    speech->showView();
    // The observers are added after showView, so the list starts without anything posted while the
    // popup was laid out.
    for (const char* name : {n::kGetSpeechLengh, n::kProcessSpeech, n::kProcessSpeechView, n::kDeleteSpeechView,
                             n::kHideSpeech, n::kHideSpeechView, n::kHideSpeechToMessageView, n::kStopSpeech,
                             n::kHideLoading}) {
      subscriptions += platform::NotificationCenter::defaultCenter().observe(
          name, [this, name](const platform::Notification& note) {
            // The name is captured by value because the loop variable changes. No sender is
            // filtered out: notices from other popups a test creates are recorded too, and only
            // fromPopup tells them apart.
            posted.push_back({name, note.userInfo, platform::isMainThread(), note.sender == speech.get()});
          });
    }
  }
  // Runs even when an ASSERT has ended the test early, so the style set by the approval panel test
  // does not reach the next one.
  void TearDown() override {
    (void)defaults().setString("", "style");
    DemoServerFixture::TearDown();
  }

  // Names in the order of posting, repeats included, so that a comparison checks both the order
  // and that nothing else was posted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : posted) out.push_back(p.name);
    return out;
  }
  // Gives the first match, not the latest. The pointer goes into the vector, so it must not be
  // kept across a new notice or a clear().
  const Posted* find(const std::string& name) const {
    for (const auto& p : posted)
      if (p.name == name) return &p;
    return nullptr;
  }
  // A notice may follow seconds of conversion (a 300-second clip takes
  // about four alone, many times that on a busy machine): the wait is a
  // guard against a hang, not a measure of speed.
  bool waitPosted(const std::string& name) {
    return test::waitFor([&] { return find(name) != nullptr; }, 120.0);
  }
  std::string status() const { return speech->label()->text(); }
  std::string leftTitle() const { return speech->leftBtn()->currentTitle().value_or(""); }
  std::string rightTitle() const { return speech->rightBtn()->currentTitle().value_or(""); }

  // Begin, `seconds` of recording, Save.
  void recordAndSave(double seconds) {
    // Without a key and outside chat mode, so the popup opens for a new recording.
    speech->start(std::nullopt);
    speech->leftBtn()->simulateTap();  // Begin
    Clock::advance(seconds);
    // The tap only sets the conversion and the upload going. Callers wait for a notification
    // before they look at the result.
    speech->rightBtn()->simulateTap();  // Save
  }
  std::vector<test::RecordedRequest> uploads() const { return server.requestsTo("client.do", "upload"); }
  // Stores `clip` on the demo server under `key`, as an upload would.
  void storeClip(const std::string& key, const std::string& clip) {
    // Sent straight to the server without the popup, so a clip can exist there that this popup did
    // not record.
    platform::MultipartBody body;
    body.addField("method", "upload")
        .addField("uploadKey", key)
        .addField("sessionkey", data().login().resultServerSessionKey())
        .addFile("uploadFile", clip, "voice.mp3", "audio/mp3");
    ASSERT_TRUE(send(platform::HttpRequest::postMultipart(data().textOf(data().getUploadServerURL()), body)).ok());
  }
  // The chat's clip fetches (the welcome picture of the login comes from
  // the same page).
  std::vector<test::RecordedRequest> clipFetches() const {
    std::vector<test::RecordedRequest> out;
    for (const auto& r : server.requestsTo("downloadpic.do"))
      if (r.paramOr("from") == "orlith") out.push_back(r);
    return out;
  }
  // Files the popup left in the tmp folder.
  static std::vector<std::string> tmpFiles() { return fs::list(fs::tmpDir()); }

  // If rendering fails, the ASSERT returns from this helper only; the rest of the calling test
  // still runs.
  void renderTo(const std::string& name) {
    const char* keep = std::getenv("NIMBRA_RENDER_DIR");
    const std::string dir = keep ? keep : test::sandboxRoot();
    ASSERT_TRUE(platform::render(*window, fs::join(dir, name)));
  }

  // The window comes before the popup so that it is destroyed after it.
  platform::Window::Ptr window;
  SpeechView::Ptr speech;
  std::vector<Posted> posted;
  // Declared last and therefore destroyed first, before the list that its observers append to.
  platform::SubscriptionSet subscriptions;
};

TEST(SpeechViewTables, RecordingLevelsPickTheLevelIcon) {
  // The upper bounds belong to the lower icon: up to 0.05 is 0, up to 0.1 is 1, up to 0.2 is 2,
  // and anything above is 3. The values 0.0501 and 0.2001 lie just past a bound.
  const std::pair<double, int> cases[] = {{0.0, 0},  {0.05, 0}, {0.0501, 1}, {0.1, 1},
                                          {0.15, 2}, {0.2, 2},  {0.2001, 3}, {1.0, 3}};
  for (auto [level, icon] : cases) EXPECT_EQ(SpeechView::powerIconIndex(level), icon) << level;
}

TEST(SpeechViewTables, PlaybackLevelsPickTheStepOrLeaveIt) {
  // From -50 down the step is 0, and above -50 up to and including -45 there is no step, so the
  // picture stays as it is. Just above -45 step 1 begins, -36 and -35 give 2, and from -34.9 on it
  // is 3. The table leaves open where between -40 and -36 step 1 turns into 2.
  const std::pair<double, std::optional<int>> cases[] = {
      {-160, 0}, {-50, 0}, {-49.9, std::nullopt}, {-47, std::nullopt}, {-45, std::nullopt},
      {-44.9, 1}, {-40, 1}, {-36, 2}, {-35, 2}, {-34.9, 3}, {0, 3}};
  for (auto [db, step] : cases) EXPECT_EQ(SpeechView::playbackLevelStep(db), step) << db;
}

TEST_F(SpeechViewTest, TheLevelIconFollowsTheMicrophone) {
  speech->start(std::nullopt);
  // Before Begin is pressed the lowest icon shows, although the fixture's tone is already
  // sounding.
  EXPECT_EQ(speech->powerIcon()->image(), Image::named("icon_power0.png"));
  AudioInput::setTone(440, 0.5);
  speech->leftBtnPressed();
  // A twentieth of a second is enough for the level to be read again. A tone of 0.5 is above 0.2
  // and so takes icon 3; the 0.15 set next falls in the range of icon 2.
  Clock::advance(0.05);
  EXPECT_EQ(speech->powerIcon()->image(), Image::named("icon_power3.png"));
  AudioInput::setTone(440, 0.15);
  Clock::advance(0.05);
  EXPECT_EQ(speech->powerIcon()->image(), Image::named("icon_power2.png"));
  renderTo("speech-recording.png");
  AudioInput::setSilence();
  Clock::advance(0.05);
  EXPECT_EQ(speech->powerIcon()->image(), Image::named("icon_power0.png"));
}

TEST_F(SpeechViewTest, TheLimitCountsRecordedTimeOnlyAndOvertimeHandsTheClipOn) {
  AudioInput::setSilence();  // the level does not matter here
  speech->start(std::nullopt);
  speech->leftBtnPressed();  // Begin
  EXPECT_EQ(status(), tr("Please talk to phone"));
  EXPECT_EQ(leftTitle(), tr("Pause"));
  EXPECT_EQ(rightTitle(), tr("Save"));
  Clock::advance(200);
  speech->leftBtnPressed();  // Pause
  // The recording so far is the speaker's own, as is everything else of
  // the home.
  EXPECT_EQ(test::openToOthers(test::sandboxRoot()), std::vector<std::string>{});
  EXPECT_EQ(status(), tr("Pause"));
  EXPECT_EQ(leftTitle(), tr("Continue"));
  // The limit is 300 seconds of sound: 200 are used, 100 remain.
  EXPECT_NEAR(speech->remainingTime(), 100, 1e-6);
  Clock::advance(1000);  // paused time does not count
  speech->leftBtnPressed();  // Continue
  // The thousand seconds spent in the pause have changed nothing.
  EXPECT_NEAR(speech->remainingTime(), 100, 1e-6);
  Clock::advance(50);
  speech->leftBtnPressed();
  EXPECT_NEAR(speech->remainingTime(), 50, 1e-6);
  speech->leftBtnPressed();
  // Now 200 + 50 + 49.9 = 299.9 seconds are recorded, a tenth short of the limit. The next step of
  // 0.2 crosses it.
  Clock::advance(49.9);
  EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
  Clock::advance(0.2);
  // The clock alone brings up the alert; no button was pressed.
  auto alert = platform::AlertView::topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title, tr("Message"));
  EXPECT_EQ(alert->message, tr("Record overtime"));
  // The popup is already inactive while the alert is up, before its button is pressed.
  EXPECT_EQ(speech->getStatus(), 0);
  // Read now, because a confirmed upload empties the popup's key.
  const std::string key = speech->uploadKey();

  // The alert's button hands the clip on exactly like Save.
  alert->pressButton(0);
  ASSERT_TRUE(waitPosted(n::kProcessSpeech));
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].paramOr("uploadKey"), key);
  auto stored = server::storedUpload(server.demo(), key);
  ASSERT_TRUE(stored);
  // The length may be off by about one MP3 frame, 1152 / 44100 = 0.026 seconds.
  EXPECT_NEAR(std::atof(stored->duration.c_str()), 300.0, 0.03);
}

TEST_F(SpeechViewTest, StartPicksChatModeAnEarlierClipOrANewRecording) {
  const std::string clip = makeClip(0.5);
  storeClip("EARLIER", clip);

  // Active: nothing changes.
  speech->start(std::nullopt);
  // Status 2 means open and neither recording nor playing; closing brings it to 0.
  EXPECT_EQ(speech->getStatus(), 2);
  EXPECT_EQ(status(), tr("Please press Begin button to record "));
  EXPECT_EQ(leftTitle(), tr("Begin"));
  EXPECT_EQ(rightTitle(), tr("Close"));
  // The popup is still open, so this second start is ignored and chat mode is not taken on.
  speech->start(SpeechView::kChatMode);
  EXPECT_FALSE(speech->isFromWeiXin());
  speech->rightBtnPressed();  // Close
  EXPECT_EQ(speech->getStatus(), 0);

  // Chat mode.
  speech->start(SpeechView::kChatMode);
  EXPECT_TRUE(speech->isFromWeiXin());
  EXPECT_EQ(speech->leftBtnState(), SpeechView::kBegin);
  EXPECT_EQ(speech->rightBtnState(), SpeechView::kClose);
  speech->rightBtnPressed();
  // Closing in chat mode posts a notification of its own, different from the one for an ordinary
  // close.
  EXPECT_EQ(names().back(), n::kHideSpeechToMessageView);

  // A key: "Have a record", and the clip plays.
  auto other = SpeechView::create();
  other->view()->setFrame(platform::Rect(10, 124, 300, 243));
  other->showView();
  other->start("EARLIER");
  // The text already says playing before the clip has arrived; the player appears only after the
  // fetch, hence the wait below.
  EXPECT_EQ(other->label()->text(), tr("Be playing"));
  EXPECT_EQ(other->leftBtnState(), SpeechView::kClear);
  EXPECT_EQ(other->uploadKey(), "EARLIER");
  ASSERT_TRUE(test::waitFor([&] { return other->player() != nullptr; }));
  EXPECT_EQ(other->getStatus(), 2);
  EXPECT_TRUE(other->isPlaying());
  EXPECT_EQ(server.requestsTo("client.do", "getupload").size(), 1u);

  // Deleted: the next start, with that key, opens a new recording.
  other->leftBtnPressed();  // Clear
  // The observers listen for the name alone, so the notice from this second popup counts as well.
  ASSERT_TRUE(waitPosted(n::kProcessSpeech));
  EXPECT_NE(other->uploadKey(), "EARLIER");
  EXPECT_EQ(other->label()->text(), tr("Please press Begin button to record "));
  other->rightBtnPressed();
  // The key's clip is gone, so the same call that played it earlier now offers Begin.
  other->start("EARLIER");
  EXPECT_EQ(other->leftBtnState(), SpeechView::kBegin);
  EXPECT_EQ(other->label()->text(), tr("Please press Begin button to record "));
}

TEST_F(SpeechViewTest, UploadSendsTheFieldsInOrderAndHandsTheConfirmedKeyOn) {
  // Taken before the recording, since the popup has no key left once the upload is confirmed.
  const std::string key = speech->uploadKey();
  recordAndSave(2.0);
  ASSERT_TRUE(waitPosted(n::kProcessSpeech));
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  const auto& request = sent[0];
  std::vector<std::string> parts;
  // The names are collected in the order they were sent, because the order of the form's parts is
  // checked along with their presence.
  for (const auto& part : request.parts) parts.push_back(part.name);
  EXPECT_EQ(parts, (std::vector<std::string>{"method", "uploadKey", "uploadFileName", "uploadContentType",
                                             "uploadFileDuration", "sessionkey", "uploadFile"}));
  EXPECT_EQ(request.paramOr("uploadKey"), key);
  EXPECT_EQ(request.paramOr("uploadFileName"), "voice.mp3");
  EXPECT_EQ(request.paramOr("uploadContentType"), "audio/mp3");
  EXPECT_EQ(request.paramOr("sessionkey"), data().login().resultServerSessionKey());
  const auto* file = request.part("uploadFile");
  // Stops the test here if the part is missing, since the lines below go through the pointer.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->fileName.value_or(""), "voice.mp3");
  EXPECT_EQ(file->contentType, "audio/mp3");
  // "%f" of the player's length.
  const std::string duration = request.paramOr("uploadFileDuration");
  // Only the number of characters is compared, eight with six decimals. The value can differ
  // slightly because an MP3 holds whole frames.
  EXPECT_EQ(duration.size(), std::string("2.000000").size()) << duration;
  EXPECT_NEAR(std::atof(duration.c_str()), 2.0, 1152.0 / 44100);

  // The length first, then the result, both on the main thread.
  EXPECT_EQ(names(), (std::vector<std::string>{n::kGetSpeechLengh, n::kProcessSpeech}));
  EXPECT_TRUE(posted[0].onMain && posted[1].onMain);
  EXPECT_TRUE(posted[0].fromPopup && posted[1].fromPopup);
  // The announced length is the very text that was sent, not a second formatting of it.
  EXPECT_EQ(platform::stringOf(posted[0].info, "duration"), duration);
  const Value& result = posted[1].info;
  EXPECT_EQ(platform::stringOf(result, "uploadkey"), key);
  EXPECT_EQ(platform::stringOf(result, "result"), "1");
  // The hosts receive the same bytes as the server.
  EXPECT_EQ(bytesText(result["speechData"]), file->data);
  EXPECT_TRUE(platform::decodeMp3(file->data));
  // After success the popup holds no key, and showView has to give it a new one before the next
  // recording.
  EXPECT_TRUE(speech->uploadKey().empty());
  // Neither the recording nor its MP3 is left behind.
  EXPECT_TRUE(tmpFiles().empty());
}

TEST_F(SpeechViewTest, TheApprovalPanelStyleTakesItsOwnNotification) {
  // Set before Save: the style decides which notification carries the result.
  ASSERT_TRUE(defaults().setString("1", "style"));
  recordAndSave(0.5);
  ASSERT_TRUE(waitPosted(n::kProcessSpeechView));
  EXPECT_EQ(find(n::kProcessSpeech), nullptr);
}

// Mended: a refused upload, an error status or no connection all take the
// failure road; "Upload again" sends the kept clip under its key.
TEST_F(SpeechViewTest, FailedUploadsShowTheFailureDisplayAndUploadAgainResends) {
  struct Case {
    const char* what;
    // Gets the request, so that an answer can name the key just sent and be wrong in one respect
    // only.
    std::function<Reply(const test::RecordedRequest&)> reply;
  };
  const Case cases[] = {
      {"other keys only",
       [](const test::RecordedRequest&) {
         // A well-formed success that confirms some other key, so the popup must look for its own
         // in the list.
         return Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "OTHER"}}})}});
       }},
      {"error number", [](const test::RecordedRequest& r) {
         // The key is confirmed here, yet the error number has to outweigh it.
         return Reply::json(Value{{"errorno", "201"}, {"error", "no"},
                                  {"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})}});
       }},
      {"status 500", [](const test::RecordedRequest& r) {
         // The body would count as a success; the status alone makes it a failure.
         Reply reply = Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})}});
         reply.status = 500;
         return reply;
       }},
      {"no upload list", [](const test::RecordedRequest&) { return Reply::json(Value{{"result", "1"}}); }},
      {"upload list an object", [](const test::RecordedRequest& r) {
         // The right key, but in an object where a list is expected.
         return Reply::json(Value{{"upload", Value{{"uploadKey", r.paramOr("uploadKey")}}}});
       }},
      {"cut body", [](const test::RecordedRequest& r) {
         // The body stops right after the key, so a search for the key in the raw text would
         // wrongly find it.
         return Reply::text(R"({"upload": [{"uploadKey": ")" + r.paramOr("uploadKey"), "application/json");
       }},
      {"HTML with 200",
       [](const test::RecordedRequest&) { return Reply::text("<html><body>Bad gateway</body></html>", "text/html"); }},
      {"null", [](const test::RecordedRequest&) { return Reply::text("null", "application/json"); }},
      {"empty body", [](const test::RecordedRequest&) { return Reply::text(""); }},
      {"huge", [](const test::RecordedRequest& r) {
         // 9 << 20 is 9,437,184 bytes of padding around an answer that confirms the key. Its size
         // is what turns it into a failure.
         return Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})},
                                  {"pad", std::string(9u << 20, 'x')}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Notices and logged requests are cleared for each case, so the counts below belong to this
    // case alone.
    posted.clear();
    server.clearLog();
    server.onMethod("upload", c.reply);
    speech->showView();  // a new key
    const std::string key = speech->uploadKey();
    recordAndSave(0.5);
    ASSERT_TRUE(waitPosted(n::kHideLoading));
    // The length is announced once the conversion is done and before the upload is answered, so it
    // appears even when the upload fails.
    EXPECT_EQ(names(), (std::vector<std::string>{n::kGetSpeechLengh, n::kHideLoading}));
    EXPECT_EQ(status(), tr("Upload failed"));
    EXPECT_EQ(leftTitle(), tr("Upload again"));
    EXPECT_EQ(rightTitle(), tr("Clear"));
    // The popup stays open after a failure, so that the user can still send the clip or drop it.
    EXPECT_EQ(speech->getStatus(), 2);
    EXPECT_TRUE(speech->isFailed());
    const std::string sent = uploads().at(0).part("uploadFile")->data;

    // Takes away the scripted answer, so the demo server handles the second attempt itself and
    // confirms it.
    server.clearScripts();
    speech->leftBtn()->simulateTap();  // Upload again
    ASSERT_TRUE(waitPosted(n::kProcessSpeech));
    const auto both = uploads();
    // The log was not cleared after the failure: entry 0 is the refused upload and entry 1 the new
    // attempt.
    ASSERT_EQ(both.size(), 2u);
    const auto& again = both[1];
    std::vector<std::string> parts;
    for (const auto& part : again.parts) parts.push_back(part.name);
    // The second attempt puts the session key right after the method; the first one sends it just
    // before the file.
    EXPECT_EQ(parts, (std::vector<std::string>{"method", "sessionkey", "uploadKey", "uploadFileName",
                                               "uploadContentType", "uploadFileDuration", "uploadFile"}));
    EXPECT_EQ(again.paramOr("uploadKey"), key);
    // Byte for byte the clip of the first attempt, kept since the failure.
    EXPECT_EQ(again.part("uploadFile")->data, sent);
    EXPECT_EQ(platform::stringOf(find(n::kProcessSpeech)->info, "uploadkey"), key);
    speech->rightBtnPressed();  // close
  }
}

TEST_F(SpeechViewTest, NoConnectionTakesTheFailureRoadToo) {
  data().settings().setServerPort("1");  // nothing listens there
  // Recording and conversion need no server, so only the upload is affected by the port.
  recordAndSave(0.5);
  ASSERT_TRUE(waitPosted(n::kHideLoading));
  EXPECT_EQ(status(), tr("Upload failed"));
  EXPECT_EQ(find(n::kProcessSpeech), nullptr);
  // "Clear" drops the clip and takes a new key.
  const std::string before = speech->uploadKey();
  // The right button now means Clear. It ends the failed state and gives a new key, and closes the
  // popup as the last notice shows.
  speech->rightBtn()->simulateTap();
  EXPECT_FALSE(speech->isFailed());
  EXPECT_FALSE(speech->uploadKey().empty());
  EXPECT_NE(speech->uploadKey(), before);
  EXPECT_EQ(names().back(), n::kHideSpeech);
}

// An upload that fails while the popup has turned to a chat clip tells the
// chat host, with the clip it could not send.
TEST_F(SpeechViewTest, AFailedUploadInChatModeGoesToTheChatHost) {
  auto host = std::make_shared<ChatHost>();
  speech->delegate = host;
  server.onMethod("upload", [](const test::RecordedRequest&) {
    Reply reply = Reply::withStatus(500, "busy");
    // The delay keeps the upload unanswered while the popup is turned to the chat clip.
    reply.delay = 0.5;
    return reply;
  });
  recordAndSave(0.5);
  // The length notice shows that the conversion is over. From then on the clip can only be lost in
  // the upload.
  ASSERT_TRUE(waitPosted(n::kGetSpeechLengh));
  const std::string clip = makeClip(0.3);
  const platform::Bytes bytes(clip.begin(), clip.end());
  // Playing as a chat clip switches the popup's mode, and the pending upload reports according to
  // the new one.
  speech->play(VQBase64::base64Encoding(bytes), std::nullopt, SpeechView::kChatClip);
  ASSERT_TRUE(test::waitFor([&] { return !host->data.empty(); }));
  EXPECT_EQ(platform::stringOf(host->data[0], "result"), "0");
  // The host gets the recording that failed, not the clip being played.
  EXPECT_EQ(bytesText(host->data[0]["speechData"]), uploads().at(0).part("uploadFile")->data);
  // The ordinary failure notice is left out, as the host has been told instead.
  EXPECT_EQ(find(n::kHideLoading), nullptr);
  EXPECT_FALSE(speech->forWeiXin.has_value());
}

// Mended: a recording that cannot be converted sends nothing.
TEST_F(SpeechViewTest, AFailedConversionSendsNothingAndShowsTheFailure) {
  speech->start(std::nullopt);
  speech->leftBtnPressed();
  Clock::advance(0.5);
  // Overwrites the recording before Save, so the conversion finds something that is not a WAV.
  ASSERT_TRUE(fs::writeFileAtomic(SpeechView::wavPathFor(speech->uploadKey()), "damaged"));
  speech->rightBtnPressed();  // Save
  ASSERT_TRUE(waitPosted(n::kHideLoading));
  EXPECT_EQ(status(), tr("Upload failed"));
  EXPECT_TRUE(uploads().empty());
  // The length is read from the converted clip, and without one there is nothing to announce.
  EXPECT_EQ(find(n::kGetSpeechLengh), nullptr);
  EXPECT_TRUE(tmpFiles().empty());
  // Nothing was kept to send again.
  speech->leftBtnPressed();
  // Gives a wrongly sent request time to reach the server; without the wait the check below would
  // pass too early.
  settle();
  EXPECT_TRUE(uploads().empty());
  renderTo("speech-failed.png");
}

TEST_F(SpeechViewTest, ChatModeHandsTheClipToItsHostAndNeverUploads) {
  auto host = std::make_shared<ChatHost>();
  speech->delegate = host;
  speech->start(SpeechView::kChatMode);
  speech->startRecord();
  // Recording from the chat has no buttons in the popup: the host ends it through
  // preserveRecordData, or swipeUpToStopRecord drops it.
  EXPECT_TRUE(speech->leftBtn()->isHidden());
  EXPECT_TRUE(speech->rightBtn()->isHidden());
  EXPECT_TRUE(speech->cancelBtn()->isHidden());
  EXPECT_FALSE(speech->swipeUplabel->isHidden());
  Clock::advance(1.0);
  speech->preserveRecordData();
  // The host is asked to hide the recording display at once, while the clip itself follows after
  // the conversion.
  EXPECT_EQ(host->hides, 1);
  ASSERT_TRUE(test::waitFor([&] { return !host->data.empty(); }));
  ASSERT_EQ(host->data.size(), 1u);
  auto decoded = platform::decodeMp3(bytesText(host->data[0]["speechData"]));
  ASSERT_TRUE(decoded);
  EXPECT_NEAR(decoded->duration(), 1.0, 1152.0 / 44100);
  EXPECT_TRUE(uploads().empty());
  EXPECT_TRUE(tmpFiles().empty());

  // A clip that cannot be converted reaches the host as a failure.
  auto again = SpeechView::create();
  // Both popups report to the same host, so the failure arrives as its second entry.
  again->delegate = host;
  again->view()->setFrame(platform::Rect(0, 0, 300, 243));
  again->showView();
  again->start(SpeechView::kChatMode);
  again->startRecord();
  Clock::advance(0.5);
  ASSERT_TRUE(fs::writeFileAtomic(SpeechView::wavPathFor(again->uploadKey()), "damaged"));
  again->preserveRecordData();
  ASSERT_TRUE(test::waitFor([&] { return host->data.size() == 2; }));
  EXPECT_EQ(platform::stringOf(host->data[1], "result"), "0");
  // A failed conversion leaves no clip to hand over, unlike a failed upload, which passes the
  // unsent one on.
  EXPECT_FALSE(host->data[1].contains("speechData"));
  EXPECT_TRUE(uploads().empty());
}

// Mended: temporary recordings go on every road.
TEST_F(SpeechViewTest, RecordingsAreRemovedWhenCancelledClosedReplacedOrAbandoned) {
  // Leaves the popup in the middle of a recording. The file check matters: without a file on disk,
  // the empty folder expected later would prove nothing.
  auto recordSome = [&](SpeechView& view) {
    view.start(std::nullopt);
    view.leftBtnPressed();
    Clock::advance(0.3);
    EXPECT_TRUE(fs::exists(SpeechView::wavPathFor(view.uploadKey())));
  };
  recordSome(*speech);
  speech->rightBtnPressed(SpeechView::kCancelTag);  // the cross
  EXPECT_TRUE(tmpFiles().empty());

  speech->showView();
  recordSome(*speech);
  // Called while the old recording still runs: its file must go, and the new key gets a recording
  // of its own.
  speech->showView();  // a new key
  EXPECT_EQ(tmpFiles().size(), 1u);  // only the new, empty recording
  speech->rightBtnPressed(SpeechView::kCancelTag);
  EXPECT_TRUE(tmpFiles().empty());

  auto chat = SpeechView::create();
  chat->view()->setFrame(platform::Rect(0, 0, 300, 243));
  chat->showView();
  chat->start(SpeechView::kChatMode);
  chat->startRecord();
  Clock::advance(0.3);
  // The swipe ends the recording without saving, so the file goes and no clip is handed on.
  chat->swipeUpToStopRecord();
  EXPECT_EQ(names().back(), n::kHideSpeechToMessageView);
  EXPECT_TRUE(tmpFiles().empty());

  auto gone = SpeechView::create();
  gone->view()->setFrame(platform::Rect(0, 0, 300, 243));
  gone->showView();
  recordSome(*gone);
  // Drops the last reference while the recording runs, so removal falls to the popup's
  // destruction.
  gone.reset();
  EXPECT_TRUE(tmpFiles().empty());
}

TEST_F(SpeechViewTest, DeletionAnswersChangeThePopupOnlyWhenTheServerDeleted) {
  // Stored once for all the cases. The first two are answered by a script and leave the clip in
  // place; only the last one deletes it, so it has to stay last.
  storeClip("CLIP", makeClip(0.3));
  struct Case {
    const char* what;
    std::optional<Value> reply;  // nullopt: the demo server's own answer
    bool deleted;
    bool hideLoading;
  };
  const Case cases[] = {
      {"error number", Value{{"errorno", "202"}, {"error", "none"}}, false, true},
      {"another result", Value{{"result", "0"}}, false, false},
      {"deleted", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    server.clearLog();
    if (c.reply) {
      // Copied into the handler, which then does not depend on the loop's case.
      const Value reply = *c.reply;
      server.onMethod("delupload", [reply](const test::RecordedRequest&) { return Reply::json(reply); });
    } else {
      server.clearScripts();
    }
    // A new popup for each case, as the one before is left with a refused clip or a new key.
    auto view = SpeechView::create();
    view->view()->setFrame(platform::Rect(0, 0, 300, 243));
    view->showView();
    view->start("CLIP");
    view->pauseSpeech();
    view->leftBtnPressed();  // Clear
    ASSERT_TRUE(test::waitFor([&] { return !server.requestsTo("client.do", "delupload").empty(); }));
    // Two of the cases expect that something does not happen, so the answer must have been dealt
    // with before the checks.
    settle();
    const auto request = server.requestsTo("client.do", "delupload")[0];
    EXPECT_EQ(request.paramOr("uploadID"), "CLIP");
    EXPECT_EQ(request.paramOr("sessionkey"), data().login().resultServerSessionKey());
    // Both directions are checked: the notice must appear for the error number and must be absent
    // for the others.
    EXPECT_EQ(find(n::kHideLoading) != nullptr, c.hideLoading);
    if (c.deleted) {
      ASSERT_NE(find(n::kProcessSpeech), nullptr);
      EXPECT_EQ(find(n::kProcessSpeech)->info, (Value{{"from", "clear"}}));
      // Deletion gives the popup a new key, which makes it ready to record again.
      EXPECT_NE(view->uploadKey(), "CLIP");
      EXPECT_FALSE(view->uploadKey().empty());
      EXPECT_EQ(view->leftBtnState(), SpeechView::kBegin);
      EXPECT_EQ(view->label()->text(), tr("Please press Begin button to record "));
      EXPECT_FALSE(server::storedUpload(server.demo(), "CLIP"));
    } else {
      EXPECT_EQ(find(n::kProcessSpeech), nullptr);
      // After a refusal the key and the Clear button stay, so the user can try again.
      EXPECT_EQ(view->uploadKey(), "CLIP");
      EXPECT_EQ(view->leftBtnState(), SpeechView::kClear);
    }
  }
}

TEST_F(SpeechViewTest, ChatClipsAreFetchedOnceThenPlayedFromTheCopy) {
  const std::string clip = makeClip(0.4);
  storeClip("CHATKEY", clip);
  auto host = std::make_shared<ChatHost>();
  speech->delegate = host;
  speech->play(std::nullopt, std::string("CHATKEY.mp3"), SpeechView::kChatClip);
  // The popup counts as playing as soon as play() returns, while the clip is still being fetched.
  EXPECT_EQ(speech->getStatus(), 1);
  ASSERT_TRUE(test::waitFor([&] { return speech->player() != nullptr; }));
  auto fetches = clipFetches();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].paramOr("url"), "CHATKEY.mp3");
  EXPECT_EQ(fetches[0].paramOr("from"), "orlith");
  // The name already ends in .mp3 and is used as it is; a key without the ending, such as BOTH in
  // the next test, gets it added.
  EXPECT_EQ(fs::readFile(fs::join(fs::tmpDir(), "CHATKEY.mp3")).value_or(""), clip);
  EXPECT_EQ(test::openToOthers(test::sandboxRoot()), std::vector<std::string>{}) << "the copy is the user's alone";

  // Well past the end of the 0.4-second clip, so the playback finishes by itself.
  Clock::advance(1.0);
  EXPECT_FALSE(speech->isPlaying());
  EXPECT_EQ(speech->getStatus(), 0);
  ASSERT_FALSE(host->icons.empty());
  EXPECT_EQ(host->icons.back(), -1);
  EXPECT_EQ(names().back(), n::kStopSpeech);
  EXPECT_TRUE(speech->isPlayed());

  speech->play(std::nullopt, std::string("CHATKEY.mp3"), SpeechView::kChatClip);
  EXPECT_TRUE(speech->isPlaying());
  // No wait is needed this time: the player is there at once because the clip comes from the copy
  // on disk.
  ASSERT_NE(speech->player(), nullptr);
  // A second fetch in the background would show up in the log after this.
  settle();
  EXPECT_EQ(clipFetches().size(), 1u);
}

TEST_F(SpeechViewTest, GivenClipTextWinsOverTheFetchedCopy) {
  // The clips differ in length, 1.0 and 0.3 seconds, so the player's duration tells which one it
  // holds.
  const std::string stored = makeClip(1.0, 440);
  const std::string given = makeClip(0.3, 880);
  storeClip("BOTH", stored);
  const platform::Bytes bytes(given.begin(), given.end());
  speech->play(VQBase64::base64Encoding(bytes), std::string("BOTH"), "play");
  // The clip given as text is ready immediately, without waiting for the server.
  ASSERT_NE(speech->player(), nullptr);
  EXPECT_NEAR(speech->player()->duration(), 0.3, 1152.0 / 44100);
  // The server copy is still fetched and kept for next time.
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(fs::join(fs::tmpDir(), "BOTH.mp3")); }));
  EXPECT_EQ(fs::readFile(fs::join(fs::tmpDir(), "BOTH.mp3")).value_or(""), stored);
  // Once the fetched copy has arrived it must not replace the clip in the player.
  settle();
  EXPECT_NEAR(speech->player()->duration(), 0.3, 1152.0 / 44100);
}

// Mended: a key names a file only when it is one safe name.
TEST_F(SpeechViewTest, AKeyThatIsNotOneFileNameIsFetchedButNeverStored) {
  // The server takes the key as plain text, so a clip can be stored and fetched under it although
  // it cannot serve as a file name.
  storeClip("../x", makeClip(0.3));
  speech->play(std::nullopt, std::string("../x"), "play");
  ASSERT_TRUE(test::waitFor([&] { return speech->player() != nullptr; }));
  const auto fetches = server.requestsTo("client.do", "getupload");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].paramOr("uploadID"), "../x");
  // Only the popup's own (empty) recording is in the tmp folder.
  EXPECT_EQ(tmpFiles(), (std::vector<std::string>{speech->uploadKey() + ".wav"}));
  EXPECT_FALSE(fs::exists(fs::join(test::sandboxRoot(), "x.mp3")));
  // A key with "&" stays one value.
  server.clearLog();
  speech->pauseSpeech();
  speech->play(std::nullopt, std::string("a&method=delupload"), "play");
  ASSERT_TRUE(test::waitFor([&] { return !server.requestsTo("client.do", "getupload").empty(); }));
  // Had the key been put into the request unescaped, the part after "&" would have become a second
  // method field.
  EXPECT_EQ(server.requestsTo("client.do", "getupload")[0].paramOr("uploadID"), "a&method=delupload");
}

// Mended: a clip the player refuses does not leave the popup "playing".
TEST_F(SpeechViewTest, ARefusedClipShowsCannotPlayAndIsNotPlaying) {
  // The answer has status 200 and the type of a clip, so only the player can find out that it is
  // none.
  server.onMethod("getupload", [](const test::RecordedRequest&) {
    return Reply::bytes("not a clip", "audio/mp3");
  });
  speech->play(std::nullopt, std::string("JUNK"), "play");
  ASSERT_TRUE(test::waitFor([&] { return !speech->isPlaying(); }));
  // The two spaces belong to the key in the string table and must match it exactly.
  EXPECT_EQ(status(), tr("Cannot  play"));
  // Status 1 would leave the popup playing a clip that it does not have.
  EXPECT_NE(speech->getStatus(), 1);
  auto alert = platform::AlertView::topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title, tr("System error"));
  // It is the clip that failed, not the microphone.
  EXPECT_EQ(alert->message, tr("ClipCannotPlay"));
  alert->pressButton(0);
  // The popup, shown for the clip alone, closes.
  speech->cancelBtn()->simulateTap();
  settle();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(names().back(), n::kHideSpeech);
  // What could not play was not kept either.
  EXPECT_FALSE(fs::exists(fs::join(fs::tmpDir(), "JUNK.mp3")));
  // Nor is an error envelope kept as a clip.
  server.clearScripts();
  // With the scripts gone, the demo server answers for a key it does not know.
  speech->play(std::nullopt, std::string("MISSING"), "play");
  ASSERT_TRUE(test::waitFor([&] { return !speech->isPlaying(); }));
  EXPECT_FALSE(fs::exists(fs::join(fs::tmpDir(), "MISSING.mp3")));
}

// Mended: closing after a playback that came without a key deletes nothing.
TEST_F(SpeechViewTest, ClosingAfterAKeylessPlaybackSendsNoDeletion) {
  const std::string clip = makeClip(0.3);
  // Opened for recording first, so the popup has a key of its own, which must not be mistaken for
  // the key of the clip played next.
  speech->start(std::nullopt);
  const platform::Bytes bytes(clip.begin(), clip.end());
  speech->play(VQBase64::base64Encoding(bytes), std::nullopt, "play");
  // The clip came without a key, so the left button has nothing to offer during playback.
  EXPECT_TRUE(speech->leftBtn()->isHidden());
  Clock::advance(0.1);
  EXPECT_EQ(speech->powerIcon()->image(), Image::named("icon_micro_sound3.png"));
  renderTo("speech-playing.png");
  Clock::advance(1.0);
  EXPECT_EQ(status(), tr("Finish"));
  // The cross is pressed after the clip has ended, when the popup could take it for a stored clip
  // to delete.
  speech->rightBtnPressed(SpeechView::kCancelTag);
  settle();
  EXPECT_TRUE(server.requestsTo("client.do", "delupload").empty());
  EXPECT_EQ(names().back(), n::kHideSpeech);
  // The button hidden for the playback must be back for the next use of the popup.
  EXPECT_FALSE(speech->leftBtn()->isHidden());
}

// A page plays a clip on a machine without a microphone: the popup,
// shown for the clip alone, asks nothing of the microphone, and its cross
// and its close button close it while the clip plays and after it ended.
TEST_F(SpeechViewTest, APlayedClipNeedsNoMicrophoneAndTheCrossClosesThePopup) {
  // Made before the microphone is switched off, because makeClip records it.
  const std::string clip = makeClip(0.3);
  const platform::Bytes bytes(clip.begin(), clip.end());
  platform::AudioSession::shared().setInputAvailable(false);
  struct Case {
    const char* what;
    // The clip lasts 0.3 seconds, so 0.1 is in the middle of it and 1.5 is after its end.
    double played;  // seconds before the tap
    bool cross;
  };
  const Case cases[] = {
      {"the cross while it plays", 0.1, true},
      {"the cross after it ended", 1.5, true},
      {"close after it ended", 1.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    speech->showView();  // as the main screen lays the popup out again
    speech->play(VQBase64::base64Encoding(bytes), std::nullopt, "play");
    Clock::advance(c.played);
    // The text after << is evaluated only when the expectation fails, that is when there is an
    // alert, so the pointer is not null there.
    EXPECT_FALSE(platform::AlertView::topAlert()) << platform::AlertView::topAlert()->message;
    if (c.cross) speech->cancelBtn()->simulateTap();
    else speech->rightBtnPressed(0);
    settle();
    // names().back() needs at least one entry, so the test stops here if nothing was posted.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(names().back(), n::kHideSpeech);
    EXPECT_FALSE(speech->isPlaying());
    EXPECT_FALSE(speech->leftBtn()->isHidden());
  }
  // Asked to record, the popup says the microphone cannot be used.
  speech->start(std::nullopt);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, tr("Voice recording equipment error"));
  // The audio session is shared by the whole process, so the microphone is put back for the tests
  // that follow.
  platform::AudioSession::shared().setInputAvailable(true);
}

// The fetch waits for the server without holding the main thread: the
// server holds the clip until the test lets it go, and play() is back
// before that (a fetch on the main thread would return only with the clip,
// once the server gave up holding it).
TEST_F(SpeechViewTest, PlaybackFetchDoesNotBlockTheMainThread) {
  storeClip("SLOW", makeClip(0.3));
  std::promise<void> release;
  // A shared future can be copied into the handler; a plain std::future cannot, and std::function
  // needs a copyable callable.
  auto let = release.get_future().share();
  // Set in the server's handler and read in the test, hence atomic. The handler owns a share of it
  // and does not rely on this function's variables.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  server.onMethod("getupload", [this, let, answered](const test::RecordedRequest& r) {
    (void)let.wait_for(std::chrono::duration<double>(test::scaledWait(60)));
    *answered = true;
    // Once released, the demo server gives its ordinary answer, so the clip really plays in the
    // end.
    return server.demo().handle(r);
  });
  speech->play(std::nullopt, std::string("SLOW"), "play");
  // Read before the release: if play() had waited, it could only have returned after the handler
  // set the flag.
  EXPECT_FALSE(*answered) << "play() waited for the server's answer";
  EXPECT_EQ(speech->player(), nullptr);
  EXPECT_EQ(speech->getStatus(), 1);
  // Lets the held request go. The handler's own time limit keeps a failed test from holding it for
  // good.
  release.set_value();
  ASSERT_TRUE(test::waitFor([&] { return speech->player() != nullptr; }));
  EXPECT_EQ(server.requestsTo("client.do", "getupload").at(0).header("Accept-Language").has_value(), true);
}

TEST_F(SpeechViewTest, PopupDisplaysRender) {
  speech->start(std::nullopt);
  renderTo("speech-new.png");
  EXPECT_EQ(speech->background()->frame().size.width, 290);
  // The left button starts at 145 - 15 - 42 = 88, measured within the 290-point background.
  EXPECT_EQ(speech->leftBtn()->frame().origin.x, 290.0 / 2 - 15 - 42);
  EXPECT_EQ(speech->cancelBtn()->frame().origin.x, 290 - 45);
  EXPECT_EQ(speech->label()->frame().origin.y, 150);
  EXPECT_EQ(speech->powerIcon()->frame().size.width, 178);
}

}  // namespace
}  // namespace nimbra
