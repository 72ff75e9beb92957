/*
 * Records a voice clip, sends it to the server or to a chat host, and plays clips back. showView()
 * builds the popup and prepares a recorder under a new key; start() picks the display, and the two
 * lower buttons then act by the state stored with their titles. A finished recording goes to the
 * converter in the background, and its result goes to the delegate in chat mode or through clips_
 * and notifications otherwise. Playback looks for a local copy first and downloads when there is
 * none. One timer serves recording and playback, and the playback_ counter tells a late download
 * that its turn has passed.
 */
#include "widgets/SpeechView.h"

#include <cstdio>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/Audio.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/text/CommonFunc.h"
#include "core/SpeechConverter.h"

namespace nimbra {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;
using platform::Value;
namespace n = services::notification;

namespace {

// play() cuts exactly four characters from a chat key that ends in this, so the text and that
// count must change together.
constexpr const char* kMp3 = ".mp3";

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// The length is compared first, because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The local copy of a keyed clip, when the key makes one safe file name.
std::optional<std::string> copyPathFor(const std::string& key) {
  // Without a usable name there is no local copy: playKey() then goes to the download, and
  // fetchClip() plays the bytes straight from the answer.
  if (key.empty()) return std::nullopt;
  const std::string name = key + kMp3;
  if (!platform::fs::isSafeName(key) || !platform::fs::isSafeName(name)) return std::nullopt;
  return platform::fs::join(platform::fs::tmpDir(), name);
}

Value binaryOf(const std::string& bytes) {
  // Copied by range, so zero bytes inside the clip are kept.
  return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Six decimals, so 2.5 seconds become "2.500000". snprintf cuts a text that would not fit instead
// of running past the buffer.
std::string formatDuration(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", seconds);
  return text;
}

// A reply body that is the server's error envelope rather than a clip.
void styleTextButton(platform::Button& button) {
  button.setBackgroundImage(Image::named("icon_btn_bg.png"));
  button.titleLabel()->setFont(Font::named("Helvetica", 14));
  button.setTitleColor(Color::white(1.0));
  button.setTitleShadowColor(Color::white(1.0, 0.3));
  button.titleLabel()->setShadowOffset({1, 1});
  button.setShowsTouchWhenHighlighted(true);
}

}  // namespace

SpeechView::Ptr SpeechView::create() { return Ptr(new SpeechView()); }

SpeechView::SpeechView() = default;

SpeechView::~SpeechView() {
  // A clip already handed to the converter has left recordingPath_ empty, so discardRecording()
  // below does not take its file away.
  if (timer_) timer_->invalidate();
  if (player_) player_->stop();
  discardRecording();
}

// ---------------------------------------------------------------------------
// Tables

int SpeechView::powerIconIndex(double level) {
  // The result is the number in the icon_power file names: 0.05 gives 0, 0.08 gives 1, 0.2 gives 2
  // and 0.5 gives 3.
  if (level <= 0.05) return 0;
  if (level <= 0.1) return 1;
  if (level <= 0.2) return 2;
  return 3;
}

// Turns an average level into an icon step: -50 gives 0, -42 gives 1, -37 gives 2 and -30 gives 3.
// At -47 there is no step, and playbackTick() leaves the icon alone.
std::optional<int> SpeechView::playbackLevelStep(double decibels) {
  if (decibels <= -50) return 0;
  if (decibels <= -45) return std::nullopt;  // between the steps: as it was
  if (decibels <= -40) return 1;
  if (decibels <= -35) return 2;
  return 3;
}

// Joins without checking the key. preoareRecord() passes a key it has just generated, and
// converToMp3() checks a key before it comes here.
std::string SpeechView::wavPathFor(const std::string& key) {
  return platform::fs::join(platform::fs::tmpDir(), key + ".wav");
}

std::string SpeechView::mp3PathFor(const std::string& key) {
  return platform::fs::join(platform::fs::tmpDir(), key + kMp3);
}

// Runs on a background thread from the save paths, so it works from the key alone and touches no
// view state. On success the result holds the MP3 bytes themselves, not the path.
platform::Result<std::string> SpeechView::converToMp3(const std::string& key) {
  using platform::Error;
  if (key.empty()) return Error(Error::Code::RefusedInput, "no clip key");
  // Both names are checked before either path is built, so a key with a path in it can neither
  // read nor write outside the temporary folder.
  if (!platform::fs::isSafeName(key + ".wav") || !platform::fs::isSafeName(key + kMp3))
    return Error(Error::Code::RefusedInput, "a clip key must be one file name");
  return SpeechConverter::convert(wavPathFor(key), mp3PathFor(key));
}

// ---------------------------------------------------------------------------
// Building

void SpeechView::showView() {
  platform::assertMainThread("SpeechView::showView");
  auto root = view();
  const double W = root->bounds().width(), H = root->bounds().height();
  // The subviews and button handlers are made once. A later call only places them again, which
  // keeps each handler from being added twice.
  if (!built_) {
    built_ = true;
    background_ = std::make_shared<platform::ImageView>(Rect(0, 0, W - 10, H - 10));
    background_->setImage(Image::named("icon_micro_bg.png"));
    background_->setUserInteractionEnabled(true);
    root->addSubview(background_);
    const double w = background_->bounds().width(), h = background_->bounds().height();

    label_ = std::make_shared<platform::Label>(Rect(10, 150, w - 20, 30));
    label_->setTextAlignment(platform::TextAlignment::Center);
    label_->setFont(Font::named("Helvetica", 16));
    label_->setTextColor(Color::white(77 / 255.0));
    label_->setBackgroundColor(Color::clear());
    label_->setShadowColor(Color(0, 0, 0, 0.05));
    label_->setShadowOffset({1, 1});
    background_->addSubview(label_);

    // Centred across the width, and down the height less 40 for the button row: a background of
    // 300 by 250 puts it at x = 61, y = 69.5.
    powerIcon_ = std::make_shared<platform::ImageView>(Rect((w - 178) / 2, (h - 40 - 71) / 2, 178, 71));
    powerIcon_->setContentMode(platform::ContentMode::ScaleAspectFill);
    background_->addSubview(powerIcon_);

    // The handlers hold the popup weakly, so a press that arrives after it has gone does nothing.
    auto weak = weakFactory_.weak();
    rightBtn_ = platform::Button::create(platform::ButtonType::Custom);
    // The two buttons stand 15 to each side of the middle: at a width of 300 this one covers 165
    // to 207 and the left one 93 to 135.
    rightBtn_->setFrame(Rect(w / 2 + 15, h - 44, 42, 22));
    styleTextButton(*rightBtn_);
    buttonActions_.push_back(rightBtn_->addTarget(
        [weak](platform::Control&) {
          if (auto* self = weak.get()) self->rightBtnPressed(0);
        },
        platform::ControlEvent::TouchUpInside));
    background_->addSubview(rightBtn_);

    leftBtn_ = platform::Button::create(platform::ButtonType::Custom);
    leftBtn_->setFrame(Rect(w / 2 - 15 - 42, h - 44, 42, 22));
    styleTextButton(*leftBtn_);
    buttonActions_.push_back(leftBtn_->addTarget(
        [weak](platform::Control&) {
          if (auto* self = weak.get()) self->leftBtnPressed();
        },
        platform::ControlEvent::TouchUpInside));
    background_->addSubview(leftBtn_);

    cancelBtn_ = platform::Button::create(platform::ButtonType::Custom);
    cancelBtn_->setFrame(Rect(w - 45, 0, 40, 40));
    cancelBtn_->setTag(kCancelTag);
    cancelBtn_->setBackgroundImage(Image::named("icon_micro_cancel.png"));
    cancelBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    buttonActions_.push_back(cancelBtn_->addTarget(
        [weak](platform::Control&) {
          // The cross shares the right button's handler, which tells the two apart by this tag.
          if (auto* self = weak.get()) self->rightBtnPressed(kCancelTag);
        },
        platform::ControlEvent::TouchUpInside));
    background_->addSubview(cancelBtn_);

    swipeUplabel = std::make_shared<platform::Label>(Rect(40, h - 48, w - 80, 30));
    swipeUplabel->layer().cornerRadius = 8;
    swipeUplabel->setTextAlignment(platform::TextAlignment::Center);
    swipeUplabel->setFont(Font::named("Helvetica", 16));
    swipeUplabel->setTextColor(Color::white(77 / 255.0));
    swipeUplabel->setText(tr("Swipe up to cancel"));
    // Hidden until startRecord() runs in chat mode. It lies over the button row, so the buttons
    // are hidden when it appears.
    swipeUplabel->setHidden(true);
    background_->addSubview(swipeUplabel);
  } else {
    background_->setFrame(Rect(0, 0, W, H));
    const double w = background_->bounds().width(), h = background_->bounds().height();
    label_->setFrame(Rect(20, 150, w - 20, 30));
    powerIcon_->setFrame(Rect((w - 178) / 2, (h - 40 - 71) / 2, 178, 71));
    rightBtn_->setFrame(Rect(w / 2 + 15, h - 44, 42, 22));
    leftBtn_->setFrame(Rect(w / 2 - 15 - 42, h - 44, 42, 22));
    cancelBtn_->setFrame(Rect(w - 45, 0, 40, 40));
    swipeUplabel->setFrame(Rect(40, h - 48, w - 80, 30));
  }
  // Each showing, first or later, takes a new key and recorder, and a recording left unsaved from
  // the last showing is removed.
  preoareRecord();
}

// The label exists only once showView() has run; until then the text is dropped.
void SpeechView::setStatus(const std::string& key) {
  if (label_) label_->setText(tr(key));
}

// Title and state are set together because leftBtnPressed() acts on the state alone. The state is
// stored even when there is no button yet.
void SpeechView::setLeft(const std::string& title, int state) {
  if (leftBtn_) leftBtn_->setTitle(tr(title));
  leftBtnState_ = state;
}

void SpeechView::setRight(const std::string& title, int state) {
  if (rightBtn_) rightBtn_->setTitle(tr(title));
  rightBtnState_ = state;
}

void SpeechView::showSystemError() {
  auto alert = platform::AlertView::make(tr("System error"), tr("Voice recording equipment error"), {},
                                         tr("Dismiss"));
  alert->show();
}

// ---------------------------------------------------------------------------
// Recording

// The recorder's file goes whenever it is not handed to the converter: a new
// key, a cancel, a close, the controller's end.
void SpeechView::discardRecording() {
  // The recorder is stopped and released before its file is removed. With the path cleared, a
  // second call has nothing left to do.
  if (recorder_) recorder_->stop();
  recorder_.reset();
  if (!recordingPath_.empty()) (void)platform::fs::remove(recordingPath_);  // gone either way
  recordingPath_.clear();
}

void SpeechView::preoareRecord() {
  // Must come before the new key and path, as it removes the file of the previous recording.
  discardRecording();
  uploadKey_ = Session::GUIDString();
  auto& session = platform::AudioSession::shared();
  auto category = session.setCategory(platform::AudioSession::Category::Record);
  // A refused category does not stop the recorder from being created, but either failure ends
  // below with recorder_ null, which start() takes as no usable recorder.
  std::optional<platform::Error> error;
  if (!category) error = category.error();
  else {
    (void)session.setActive(true);               // cannot fail here
    (void)session.overrideOutputToSpeaker(true);  // likewise
  }
  const std::string path = wavPathFor(uploadKey_);
  auto recorder = platform::AudioRecorder::create(path, platform::AudioFormat{44100.0, 2, 16, false, false});
  if (!recorder) error = recorder.error();
  else recorder_ = std::move(*recorder);
  if (error) {
    // Said when a recording is asked for (start), not here: the popup is
    // also made for playing clips, which needs no microphone.
    recorder_.reset();
    return;
  }
  // The path is noted only for a prepared recorder; otherwise it stays empty and
  // discardRecording() removes no file.
  if (recorder_->prepareToRecord()) recordingPath_ = path;
}

void SpeechView::start(const std::optional<std::string>& modeOrKey) {
  platform::assertMainThread("SpeechView::start");
  if (isRecording_) return;
  // Set as soon as the popup is in use, before Begin is pressed and also when a kept clip is
  // shown. It does not mean that the recorder is running.
  isRecording_ = true;
  const std::string arg = modeOrKey.value_or("");
  // True for the first and last branches below, which offer Begin. The middle one plays a clip and
  // needs no recorder, so a missing one is not reported there.
  const bool recording = arg == SpeechView::kChatMode || arg.empty() || didClearSucess_;
  if (recording && !recorder_) showSystemError();
  if (arg == SpeechView::kChatMode) {
    isFromWeiXin_ = true;
    setStatus("Please press Begin button to record ");
    if (powerIcon_) powerIcon_->setImage(Image::named("icon_power0.png"));
    setRight("Close", kClose);
    setLeft("Begin", kBegin);
    if (rightBtn_) rightBtn_->setHidden(false);
    if (leftBtn_) leftBtn_->setHidden(false);
  } else if (!arg.empty() && !didClearSucess_) {
    // From here Clear deletes this clip. The prepared recorder keeps its own file, which
    // recordingPath_ still names, so that file is removed later all the same.
    uploadKey_ = arg;
    // Must be set before playKey(), which otherwise hides the Close and Clear buttons.
    playFromRecord_ = true;
    setStatus("Have a record");
    setRight("Close", kClose);
    setLeft("Clear", kClear);
    playKey(std::nullopt, arg);
  } else {
    // Also reached with a key after a successful Clear: didClearSucess_ stays set until Begin is
    // pressed, so a deleted clip is not played again.
    if (label_) label_->setBackgroundColor(Color::clear());
    setStatus("Please press Begin button to record ");
    if (powerIcon_) powerIcon_->setImage(Image::named("icon_power0.png"));
    setRight("Close", kClose);
    setLeft("Begin", kBegin);
  }
}

void SpeechView::startTimer() {
  // Ends the previous timer first, so recording and playback never tick side by side.
  stopTimer();
  auto weak = weakFactory_.weak();
  timer_ = platform::Timer::scheduled(kTick, true, [weak](platform::Timer&) {
    if (auto* self = weak.get()) self->timeFire();
  });
}

void SpeechView::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void SpeechView::startRecord() {
  platform::assertMainThread("SpeechView::startRecord");
  setStatus("Please talk to phone");
  if (isFromWeiXin_) {
    setRight("Send", kSave);
    if (leftBtn_) leftBtn_->setHidden(true);
    if (rightBtn_) rightBtn_->setHidden(true);
    if (cancelBtn_) cancelBtn_->setHidden(true);
    if (swipeUplabel) swipeUplabel->setHidden(false);
  } else {
    setRight("Save", kSave);
  }
  setLeft("Pause", kPause);
  if (recorder_) (void)recorder_->record();  // a recorder that failed records nothing
  // The clock is kept in three values: timerStart_ is when the current stretch began, timerPause_
  // sums the seconds recorded in earlier stretches, and timerToDate_ is the moment the limit is
  // reached.
  timerStart_ = platform::Clock::now();
  timerPause_ = 0;
  timerToDate_ = timerStart_ + kRecordLimit;
  startTimer();
  platform::AudioLevelMeter::shared().listen();
}

double SpeechView::remainingTime() const {
  // While the timer runs the deadline counts; when paused, the limit less what was recorded. With
  // a limit of 60 and 20 seconds recorded, a pause holds the answer at 40.
  if (timer_ && timerToDate_) return *timerToDate_ - platform::Clock::now();
  return kRecordLimit - timerPause_;
}

void SpeechView::leftBtnPressed() {
  // isRecording_ also holds while start() shows a kept clip and after a failed upload, so Clear
  // and Upload again get past this check.
  if (!isRecording_) return;
  auto& meter = platform::AudioLevelMeter::shared();
  switch (leftBtnState_) {
    case kBegin:
      // A new recording ends the effect of the last Clear, and start() plays a given key again.
      didClearSucess_ = false;
      startRecord();
      break;
    case kPause:
      setStatus("Pause");
      setLeft("Continue", kContinue);
      stopTimer();
      // Adds the stretch that just ended. With the timer stopped, remainingTime() reads this sum
      // instead of the deadline.
      timerPause_ += platform::Clock::now() - timerStart_;
      if (recorder_) recorder_->pause();
      meter.pause();
      break;
    case kContinue:
      setStatus("Please talk to phone");
      setLeft("Pause", kPause);
      if (recorder_) (void)recorder_->record();  // as at the start
      timerStart_ = platform::Clock::now();
      // The deadline moves by the length of the pause: with a limit of 60 and 20 seconds already
      // recorded it lies 40 seconds from now.
      timerToDate_ = timerStart_ + (kRecordLimit - timerPause_);
      startTimer();
      meter.listen();
      break;
    case kClear:
      if (isPlaying_ || player_) {
        // With the flag off, a download still on its way does not start playing the clip that is
        // being deleted.
        isPlaying_ = false;
        stopTimer();
        if (player_) player_->stop();
      }
      clearData();
      break;
    case kUploadAgain:
      processDataAgain();
      break;
    default:
      break;
  }
}

void SpeechView::timeFire() {
  // Playback is asked first because start() with a clip's key sets both flags, and such a tick
  // belongs to the player.
  if (isPlaying_) playbackTick();
  else if (isRecording_) recordingTick();
}

void SpeechView::recordingTick() {
  auto& meter = platform::AudioLevelMeter::shared();
  // A meter that is not listening counts as silence and shows icon 0.
  const double level = meter.isListening() ? meter.averagePower() : 0.0;
  if (powerIcon_)
    powerIcon_->setImage(Image::named("icon_power" + std::to_string(powerIconIndex(level)) + ".png"));
  if (timerToDate_ && *timerToDate_ - platform::Clock::now() <= 0) {
    // The limit ends the recording but does not save it yet. Recorder and path stay in place until
    // the alert is dismissed, when clickedButtonAtIndex() calls preserveRecordData().
    isRecording_ = false;
    stopTimer();
    timerToDate_.reset();
    if (recorder_) recorder_->stop();
    meter.stop();
    auto self = std::dynamic_pointer_cast<SpeechView>(shared_from_this());
    auto alert = platform::AlertView::make(tr("Message"), tr("Record overtime"),
                                           std::weak_ptr<platform::AlertViewDelegate>(self),
                                           tr("Dismiss"));
    alert->setTag(kOvertimeAlertTag);
    alert->show();
  }
}

void SpeechView::clickedButtonAtIndex(platform::AlertView& alert, int) {
  if (alert.tag() == kOvertimeAlertTag) preserveRecordData();
}

void SpeechView::preserveRecordData() {
  platform::assertMainThread("SpeechView::preserveRecordData");
  // Reached from the Save or Send state of the right button and from the overtime alert; in the
  // second case the timer and the flag are already off.
  isRecording_ = false;
  stopTimer();
  if (recorder_) recorder_->stop();
  platform::AudioLevelMeter::shared().stop();
  if (isFromWeiXin_) {
    // The host hides the recording display at once and does not wait for the conversion.
    if (auto host = delegate.lock()) host->toHideRecord();
    // The converter owns the file from here and removes it.
    recorder_.reset();
    recordingPath_.clear();
    // The task gets its own copy of the key, since showing the popup again gives uploadKey_ a new
    // value while the conversion runs.
    const std::string key = uploadKey_;
    platform::postTaskAndReply(
        nullptr, weakFactory_.weak(), [key] { return converToMp3(key); },
        [](SpeechView& self, platform::Result<std::string> mp3) {
          auto host = self.delegate.lock();
          if (!mp3) {
            // No clip: the host hears of the failure and gets no data.
            if (host) host->addSpeechData(Value{{"result", "0"}});
            return;
          }
          self.forWeiXin = *mp3;
          if (host) host->addSpeechData(Value{{"speechData", binaryOf(*mp3)}});
        });
  } else {
    processData();
  }
}

void SpeechView::swipeUpToStopRecord() {
  if (!isRecording_) return;
  // The recorder is gone after this. The next showView() makes another under a new key.
  isRecording_ = false;
  stopTimer();
  platform::AudioLevelMeter::shared().stop();
  // The dropped recording is not kept.
  discardRecording();
  post(n::kHideSpeechToMessageView);
}

// ---------------------------------------------------------------------------
// Closing

void SpeechView::rightBtnPressed(int tag) {
  const bool cancelCross = tag == kCancelTag;
  if (!isRecording_) {
    // Shown for a clip only (playing, played or refused by the player):
    // closing it always closes it.
    endPlayback();
    return;
  }
  {
    playFromRecord_ = false;
    // After a failed upload the right button reads "Clear" but carries the kClose state, so it
    // also comes through here and hides the popup before the failed clip is dealt with below.
    if (rightBtnState_ == kClose || cancelCross) {
      closePopup(cancelCross);
    } else if (rightBtnState_ == kSave) {
      preserveRecordData();
    }
    if (isFailed_) {
      // The cross keeps the failed clip. closePopup() has just turned isRecording_ off, and
      // UIProcessFail() turns it on again, so Upload again still answers when the popup is next
      // shown.
      if (cancelCross) {
        UIProcessFail();
      } else {
        // The failed clip is dropped; a new recording takes a new key.
        isFailed_ = false;
        clips_.drop();
        preoareRecord();
      }
    }
  }
  endPlaybackOnClose();
}

void SpeechView::closePopup(bool) {
  // With this off, start() works again the next time the popup is used; while it is set, start()
  // returns at once.
  isRecording_ = false;
  stopTimer();
  platform::AudioLevelMeter::shared().stop();
  // The unsaved recording goes with the popup; a new one takes a new key.
  discardRecording();
  if (isFromWeiXin_) post(n::kHideSpeechToMessageView);
  else post(styleIsPanel() ? n::kHideSpeechView : n::kHideSpeech);
}

void SpeechView::endPlaybackOnClose() {
  if (!(isPlaying_ || isPlayed_)) return;
  endPlayback();
}

void SpeechView::endPlayback() {
  // Nothing is deleted on the server here, not even after a clip that came
  // without a key: the popup's key then names the next recording or an
  // earlier clip, never the one that played.
  isPlaying_ = false;
  // A download asked for by this playback finds another number when it arrives and no longer
  // starts the player.
  ++playback_;
  stopTimer();
  if (player_) player_->stop();
  // playKey() may have hidden both buttons; they must be back for the next recording.
  if (leftBtn_) leftBtn_->setHidden(false);
  if (rightBtn_) rightBtn_->setHidden(false);
  post(isFromWeiXin_ ? n::kHideSpeechToMessageView : n::kHideSpeech);
}

// ---------------------------------------------------------------------------
// Upload

bool SpeechView::styleIsPanel() const {
  // The user default decides which notification names are posted: "1" means the panel, and a
  // missing or other value means the popup.
  return platform::UserDefaults::standardUserDefaults().stringForKey("style").value_or("") == "1";
}

void SpeechView::post(const char* name, Value userInfo, bool withSender) {
  platform::NotificationCenter::defaultCenter().post(name, withSender ? this : nullptr,
                                                     std::move(userInfo));
}

void SpeechView::postResult(const Value& userInfo) {
  post(styleIsPanel() ? n::kProcessSpeechView : n::kProcessSpeech, userInfo);
}

namespace {
// Carries the background work to the main thread. The duration stays empty when the conversion
// failed.
struct Converted {
  platform::Result<std::string> mp3;
  std::string duration;
};
}  // namespace

void SpeechView::processData() {
  // The recording belongs to the converter from here; it removes the file.
  recorder_.reset();
  recordingPath_.clear();
  // Copied because uploadKey_ may name another recording by the time the conversion ends; the
  // upload must use the key that the file was made under.
  const std::string key = uploadKey_;
  platform::postTaskAndReply(
      nullptr, weakFactory_.weak(),
      [key]() -> Converted {
        auto mp3 = converToMp3(key);
        std::string duration;
        if (mp3) {
          // The length is measured on the background thread too. A clip the player cannot open
          // gets "0.000000" and is still uploaded.
          auto player = platform::AudioPlayer::create(*mp3);
          duration = formatDuration(player ? (*player)->duration() : 0.0);
        }
        return Converted{std::move(mp3), duration};
      },
      [key](SpeechView& self, Converted converted) {
        if (!converted.mp3) {
          // Nothing to send: the failure display, with nothing to upload again.
          self.processDataFailed();
          return;
        }
        const std::string& mp3 = *converted.mp3;
        // Set before the upload starts, because processDataFinish() takes the bytes it hands on
        // from here and not from the server's answer.
        self.forWeiXin = mp3;
        // On the main thread, before the upload's result can arrive.
        self.post(n::kGetSpeechLengh, Value{{"duration", converted.duration}});
        self.sendUpload(key, mp3, converted.duration);
        self.isFailed_ = false;
      });
}

void SpeechView::sendUpload(const std::string& key, const std::string& mp3, const std::string& duration) {
  clips_.upload(key, mp3, duration, uploadEnd());
}

VoiceClips::Done<UploadedClip> SpeechView::uploadEnd() {
  // Both the first upload and a repeated one end here. The popup is held weakly, since the answer
  // may come after it has gone.
  auto weak = weakFactory_.weak();
  return [weak](platform::Result<UploadedClip> uploaded) {
    auto* self = weak.get();
    if (!self) return;
    // No reply, an error status or envelope, a body that is no JSON
    // object, an answer without the clip's key.
    if (!uploaded) self->processDataFailed();
    else self->processDataFinish(*uploaded);
  };
}

void SpeechView::processDataFinish(const UploadedClip& uploaded) {
  Value result{{"uploadkey", uploaded.uploadKey},
               {"result", "1"},
               {"speechData", binaryOf(forWeiXin.value_or(""))}};
  if (isFromWeiXin_) {
    if (auto host = delegate.lock()) host->addSpeechData(result);
  } else {
    postResult(result);
  }
  // The key belongs to the uploaded clip now; the next preoareRecord() brings a new one.
  uploadKey_.clear();
  forWeiXin.reset();
}

void SpeechView::processDataFailed() {
  if (isFromWeiXin_) {
    Value failure{{"result", "0"}};
    // The host still gets the bytes when the conversion worked. A failure without speechData means
    // there is no clip at all.
    if (forWeiXin) failure["speechData"] = binaryOf(*forWeiXin);
    if (auto host = delegate.lock()) host->addSpeechData(failure);
    forWeiXin.reset();
    return;
  }
  // Outside chat forWeiXin stays set, so a later successful Upload again can still hand over the
  // clip's bytes.
  post(n::kHideLoading);
  UIProcessFail();
}

void SpeechView::UIProcessFail() {
  isFailed_ = true;
  // No recording runs here. The flag is set because without it leftBtnPressed() ignores the press
  // on Upload again and the right button merely ends playback.
  isRecording_ = true;
  uploadKey_.clear();
  setStatus("Upload failed");
  setRight("Clear", kClose);
  setLeft("Upload again", kUploadAgain);
}

void SpeechView::processDataAgain() {
  const std::optional<VoiceClips::Kept>& kept = clips_.kept();
  // With no clip kept the press does nothing, and the failure display stays.
  if (!kept || kept->key.empty()) return;
  uploadKey_ = kept->key;
  isFailed_ = false;
  // The length is measured again, off the main thread: decoding takes time.
  platform::postTaskAndReply(
      nullptr, weakFactory_.weak(),
      [mp3 = kept->mp3] {
        // Works on a copy of the bytes: kept refers to a value inside clips_, which may change
        // while the length is measured. The reply holds its own copy of the clip for the same
        // reason.
        auto player = platform::AudioPlayer::create(mp3);
        return formatDuration(player ? (*player)->duration() : 0.0);
      },
      [clip = *kept](SpeechView& self, std::string duration) {
        self.clips_.uploadAgain(clip, duration, self.uploadEnd());
      });
}

// ---------------------------------------------------------------------------
// Deletion

void SpeechView::clearData() {
  auto weak = weakFactory_.weak();
  clips_.remove(uploadKey_, [weak](platform::Result<ClipRemoval> removal) {
    if (auto* self = weak.get()) self->clearDataFinish(removal);
  });
}

void SpeechView::clearDataFinish(const platform::Result<ClipRemoval>& removal) {
  if (!removal) {
    // A refusal or no answer ends the waiting; a body that is no JSON
    // leaves the panel as it is.
    if (!removal.error().is(platform::Error::Code::BadReply)) post(n::kHideLoading);
    return;
  }
  // The server answered but did not remove the clip, so it stays on show with its key.
  if (!removal->removed) return;
  // Sends the start() call below, and later ones with a key, to the recording display until Begin
  // is pressed.
  didClearSucess_ = true;
  const Value cleared{{"from", "clear"}};
  if (styleIsPanel()) {
    post(n::kProcessSpeechView, cleared);
    post(n::kDeleteSpeechView);
  } else {
    post(n::kProcessSpeech, cleared);
  }
  // Must be off before start() below, which otherwise returns without changing the display.
  isRecording_ = false;
  uploadKey_.clear();
  // Comes before start() so that a recorder is there; start() reports an equipment error when it
  // finds none.
  preoareRecord();
  start(std::nullopt);
}

// ---------------------------------------------------------------------------
// Playback

void SpeechView::play(const std::optional<std::string>& base64, const std::optional<std::string>& key,
                      const std::string& from) {
  platform::assertMainThread("SpeechView::play");
  keyFromNewRecord_ = key;
  std::optional<std::string> clipKey = key;
  if (from == SpeechView::kChatClip) {
    isFromWeiXin_ = true;
    // A chat key may already carry the ending: "abc.mp3" becomes "abc", and copyPathFor() adds it
    // back once.
    if (clipKey && endsWith(*clipKey, kMp3)) clipKey->resize(clipKey->size() - 4);
  } else {
    isFromWeiXin_ = false;
  }
  // playKey() returns while a clip is playing, so the flag is cleared to let the new clip take
  // over. startPlayer() stops the old player once the new one is made.
  isPlaying_ = false;
  playKey(base64, clipKey);
}

void SpeechView::playKey(const std::optional<std::string>& base64, const std::optional<std::string>& key) {
  if (isPlaying_) return;
  isPlaying_ = true;
  // Each playback takes its own number, by which fetchClip() later tells whether its answer is
  // still wanted.
  ++playback_;
  setStatus("Be playing");
  // A clip opened through start() keeps its Close and Clear buttons; one played through play()
  // alone has nothing to offer there.
  if (!playFromRecord_) {
    if (leftBtn_) leftBtn_->setHidden(true);
    if (rightBtn_) rightBtn_->setHidden(true);
  }
  auto& session = platform::AudioSession::shared();
  (void)session.setCategory(platform::AudioSession::Category::Playback);  // always allowed
  (void)session.setActive(true);

  const bool haveText = base64 && !base64->empty();
  std::optional<std::string> local;
  if (key && !key->empty()) {
    const auto copy = copyPathFor(*key);
    // A copy that exists but cannot be read leaves local empty and is downloaded like a missing
    // one.
    if (copy && platform::fs::exists(*copy)) local = platform::fs::readFile(*copy);
    if (!local) {
      // Given clip text plays at once; the server copy is still kept for next time.
      fetchClip(*key, !haveText);
      // isPlaying_ stays on while the download runs, and the answer starts the player only if it
      // is still on.
      if (!haveText) return;
    }
  }
  // Given text wins over a local copy too. With neither text nor key, the player is handed empty
  // data.
  if (haveText) {
    const platform::Bytes bytes = VQBase64::dataWithBase64EncodedString(std::string_view(*base64));
    (void)startPlayer(std::string(bytes.begin(), bytes.end()));  // a refusal shows itself
    return;
  }
  (void)startPlayer(local.value_or(""));  // likewise
}

void SpeechView::fetchClip(const std::string& key, bool andPlay) {
  // Stored as "<key>.mp3", the name the next playback looks for: written
  // there as it arrives, put in place only whole, within a clip's bound.
  const auto copy = copyPathFor(key);
  // Remembered for the answer: if this clip was asked for as number 5 and another playback has
  // since made it 6, the download no longer plays.
  const uint64_t playback = playback_;
  auto weak = weakFactory_.weak();
  clips_.fetch(
      key, isFromWeiXin_ ? VoiceClipServer::ClipSource::Chat : VoiceClipServer::ClipSource::Workflow, copy,
      kMostClipBytes,
      [weak, playback, andPlay](platform::Result<FetchedClip> fetch) {
        // The bytes of a clip: an empty body, an error status or envelope is none.
        const bool fetched = fetch.ok();
        // Empty when the clip was not stored on disk; its bytes are then in the answer itself.
        const std::string file = fetched ? fetch->file : std::string();
        auto* self = weak.get();
        // Plays only for a living popup, when asked to, in the same playback and while that has
        // not been stopped. Otherwise the download serves the cache alone.
        if (self && andPlay && self->playback_ == playback && self->isPlaying_) {
          std::string clip = !fetched ? std::string() : file.empty() ? std::move(fetch->bytes) : platform::fs::readFile(file).value_or("");
          // Kept for next time only when it played: a body the player refuses is no clip.
          if (!self->startPlayer(clip) && !file.empty()) (void)platform::fs::remove(file);
          return;
        }
        // Nobody plays it now (given clip text won): checked off the main
        // thread, and kept only when it is a clip.
        if (!fetched || file.empty()) return;
        platform::dispatchGlobal([file] {
          // Read again from disk, as the task holds just the path. A file that cannot be read or
          // decoded is removed, so the next playback downloads it afresh.
          const auto clip = platform::fs::readFile(file);
          if (!clip || !platform::decodeMp3(*clip)) (void)platform::fs::remove(file);  // a cache only
        });
      });
}

bool SpeechView::startPlayer(const std::string& data) {
  // The new player is made before the old one is stopped, so refused data does not replace
  // player_.
  auto made = platform::AudioPlayer::create(data);
  if (!made) {
    // The clip is what failed: the microphone has nothing to do with it.
    platform::AlertView::make(tr("System error"), tr("ClipCannotPlay"), {}, tr("Dismiss"))->show();
    setStatus("Cannot  play");
    // Nothing plays: the hosts must not be told otherwise.
    isPlaying_ = false;
    return false;
  }
  if (player_) player_->stop();
  player_ = *made;
  player_->prepareToPlay();
  auto weak = weakFactory_.weak();
  player_->setFinished([weak](platform::AudioPlayer&, bool ok) {
    if (auto* self = weak.get()) self->audioPlayerDidFinishPlaying(ok);
  });
  player_->play();
  player_->setMeteringEnabled(true);
  // Started after play(), because a tick that finds the player not playing takes the clip for
  // finished.
  startTimer();
  return true;
}

// Just notes that a clip was played, which lets endPlaybackOnClose() act. The end itself is
// noticed by playbackTick(), which asks the player on each tick.
void SpeechView::audioPlayerDidFinishPlaying(bool) { isPlayed_ = true; }

void SpeechView::playbackTick() {
  if (!player_) return;
  player_->updateMeters();
  double sum = 0;
  // At least 1, so the average never divides by zero. Two channels at -44 and -40 average -42,
  // which is step 1.
  const int channels = std::max(1, player_->numberOfChannels());
  for (int c = 0; c < channels; ++c) sum += player_->averagePowerForChannel(c);
  if (auto step = playbackLevelStep(sum / channels)) {
    if (isFromWeiXin_) {
      if (auto host = delegate.lock()) host->changeSpeechIcon(*step);
    } else if (powerIcon_) {
      powerIcon_->setImage(Image::named("icon_micro_sound" + std::to_string(*step) + ".png"));
    }
  }
  // The end is the same whether the clip ran out or the player stopped by itself: flag and timer
  // go off first, then the observers and the host are told.
  if (!player_->isPlaying()) {
    isPlaying_ = false;
    setStatus(playFromRecord_ ? "Clear to renew record" : "Finish");
    stopTimer();
    player_->stop();
    post(n::kStopSpeech, nullptr, /*withSender=*/false);
    if (isFromWeiXin_)
      if (auto host = delegate.lock()) host->changeSpeechIcon(-1);
    // Cleared last, since the check above still needs it to reach the chat host, which gets -1
    // instead of a step.
    isFromWeiXin_ = false;
  }
}

void SpeechView::pauseSpeech() {
  isPlaying_ = false;
  // Keeps a download still on its way from starting the player after the stop. No notification is
  // posted here, unlike in endPlayback().
  ++playback_;
  stopTimer();
  if (player_) player_->stop();
}

int SpeechView::getStatus() const {
  // Asked first, so 2 is the answer when both flags are set, as while start() plays a kept clip.
  if (isRecording_) return 2;
  if (isPlaying_) return 1;
  return 0;
}

}  // namespace nimbra
