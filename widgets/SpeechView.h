#pragma once
// The voice-clip popup: record (pause, continue, 300 s in all), save or send,
// upload the clip as MP3, play clips back and delete them on the server.
//
// Three hosts use it: the main screen (pages that ask for a clip or play
// one), the approval-opinion panel (user default "style" = "1" sends the
// results to it instead) and the module-item conversation (chat mode, with
// a SpeechHost as delegate). A host frames the view, places it on its own
// mask, calls showView() and then start() each time it shows the popup.
//
// Results go out as notifications (core/Services.h), all on the main thread;
// the chat host gets SpeechHost calls. Conversion runs on a background
// queue; every request goes through the server road and none blocks the
// main thread.
//
// Temporary files: the recording "<key>.wav" and the converted "<key>.mp3"
// in the sandbox's tmp folder are removed on every road (converted or not,
// cancelled, closed, replaced by a new key, controller gone). Playback keeps
// a copy "<key>.mp3" of each clip fetched from the server, so it is fetched
// once; keys that are not one safe file name are fetched every time and
// never stored.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "core/Services.h"
#include "core/VoiceClipServer.h"
#include "core/VoiceClips.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class AudioPlayer;
class AudioRecorder;
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

namespace nimbra {

class SpeechView : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  using Ptr = std::shared_ptr<SpeechView>;

  // The recording limit, all segments together.
  static constexpr double kRecordLimit = 300.0;
  // The largest voice clip fetched from the server: five minutes of MP3
  // take a few megabytes.
  static constexpr size_t kMostClipBytes = 16u << 20;
  static constexpr double kTick = 0.01;
  static constexpr int kCancelTag = 100;
  static constexpr int kOvertimeAlertTag = 1000;
  // The argument of start() that puts the popup in the chat host's
  // hold-to-talk mode, and the origin of play() that marks a chat clip.
  static constexpr const char* kChatMode = "chat";
  static constexpr const char* kChatClip = "chatClip";

  // Button states.
  enum LeftState { kBegin = 10, kPause = 11, kContinue = 12, kClear = 13, kUploadAgain = 14 };
  enum RightState { kClose = 20, kSave = 21 };

  static Ptr create();
  ~SpeechView() override;
  std::string className() const override { return "SpeechView"; }

  // ---- What hosts call ----
  // Builds the popup (first call) or lays it out again, then prepares a new
  // recording with a new key.
  void showView();
  // Activates the popup (nothing while it is active): kChatMode the chat
  // mode; a key of an earlier clip shows "Have a record" and plays it;
  // nullopt, "" or any argument right after a deletion a new recording.
  void start(const std::optional<std::string>& modeOrKey);
  void startRecord();
  // Chat: drops a hold-to-talk recording.
  void swipeUpToStopRecord();
  // Ends the recording and hands the clip on (upload, or the chat host).
  void preserveRecordData();
  // Plays Base64 clip text, or the clip of `key` (local copy, else fetched).
  // `from` kChatClip marks a chat clip.
  void play(const std::optional<std::string>& base64, const std::optional<std::string>& key,
            const std::string& from);
  void pauseSpeech();
  // 2 while the popup is active, else 1 while a clip plays, else 0.
  int getStatus() const;
  bool isPlaying() const { return isPlaying_; }

  std::weak_ptr<services::SpeechHost> delegate;
  std::shared_ptr<platform::Label> swipeUplabel;
  // The MP3 of the clip just converted.
  std::optional<std::string> forWeiXin;

  // ---- The buttons (as a tap would press them) ----
  void leftBtnPressed();
  void rightBtnPressed(int tag = 0);

  // ---- Tables ----
  // Recording level 0..1 to the level icon 0..3.
  static int powerIconIndex(double level);
  // Mean playback level in dB to the step 0..3; nullopt leaves it unchanged.
  static std::optional<int> playbackLevelStep(double decibels);

  // WAV "<key>.wav" to MP3 "<key>.mp3" in the tmp folder; both files are
  // removed. An empty key, or one that is not a safe file name, gives no clip.
  [[nodiscard]] static platform::Result<std::string> converToMp3(const std::string& key);
  // The temporary files of `key`.
  static std::string wavPathFor(const std::string& key);
  static std::string mp3PathFor(const std::string& key);

  // ---- State, for hosts and tests ----
  const std::string& uploadKey() const { return uploadKey_; }
  int leftBtnState() const { return leftBtnState_; }
  int rightBtnState() const { return rightBtnState_; }
  bool isRecording() const { return isRecording_; }
  bool isFromWeiXin() const { return isFromWeiXin_; }
  bool isFailed() const { return isFailed_; }
  bool isPlayed() const { return isPlayed_; }
  // Recording time still allowed: to the deadline while recording, else the
  // limit less what was recorded.
  double remainingTime() const;
  std::shared_ptr<platform::Label> label() const { return label_; }
  std::shared_ptr<platform::ImageView> powerIcon() const { return powerIcon_; }
  std::shared_ptr<platform::ImageView> background() const { return background_; }
  std::shared_ptr<platform::Button> leftBtn() const { return leftBtn_; }
  std::shared_ptr<platform::Button> rightBtn() const { return rightBtn_; }
  std::shared_ptr<platform::Button> cancelBtn() const { return cancelBtn_; }
  const std::shared_ptr<platform::AudioPlayer>& player() const { return player_; }

  // AlertViewDelegate: the overtime alert hands the clip on.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 protected:
  SpeechView();

 private:
  void preoareRecord();
  void discardRecording();
  void timeFire();
  void startTimer();
  void stopTimer();
  void recordingTick();
  void playbackTick();
  void showSystemError();

  void setStatus(const std::string& key);
  void setLeft(const std::string& title, int state);
  void setRight(const std::string& title, int state);
  void closePopup(bool cancelCross);
  void endPlaybackOnClose();
  // Stops a clip, shows the buttons again and closes the popup.
  void endPlayback();

  // Upload, deletion, playback.
  void processData();
  void sendUpload(const std::string& key, const std::string& mp3, const std::string& duration);
  // Where an upload's answer lands.
  VoiceClips::Done<UploadedClip> uploadEnd();
  void processDataFinish(const UploadedClip& uploaded);
  void processDataFailed();
  void UIProcessFail();
  void processDataAgain();
  void clearData();
  void clearDataFinish(const platform::Result<ClipRemoval>& removal);
  void playKey(const std::optional<std::string>& base64, const std::optional<std::string>& key);
  void fetchClip(const std::string& key, bool andPlay);
  // False when the player refuses the data (the popup then says so).
  bool startPlayer(const std::string& data);
  void audioPlayerDidFinishPlaying(bool successfully);
  void postResult(const platform::Value& userInfo);
  void post(const char* name, platform::Value userInfo = nullptr, bool withSender = true);
  bool styleIsPanel() const;

  // Views.
  std::shared_ptr<platform::ImageView> background_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::ImageView> powerIcon_;
  std::shared_ptr<platform::Button> leftBtn_, rightBtn_, cancelBtn_;
  bool built_ = false;

  std::unique_ptr<platform::AudioRecorder> recorder_;
  std::string recordingPath_;  // the WAV the recorder writes, until handed on
  std::shared_ptr<platform::AudioPlayer> player_;
  std::shared_ptr<platform::Timer> timer_;
  std::optional<double> timerToDate_;
  double timerStart_ = 0;
  double timerPause_ = 0;

  bool isRecording_ = false;
  bool isPlaying_ = false;
  bool isPlayed_ = false;
  std::string uploadKey_;
  int leftBtnState_ = 0;
  int rightBtnState_ = 0;
  bool isFromWeiXin_ = false;
  bool playFromRecord_ = false;
  bool didClearSucess_ = false;
  std::optional<std::string> keyFromNewRecord_;
  bool isFailed_ = false;
  uint64_t playback_ = 0;  // which playback a fetch belongs to
  // The actions of the recorder's buttons, made once with them.
  std::vector<platform::Subscription> buttonActions_;

  // The clips on the server: uploads, the clip kept for upload again,
  // deletions and fetches.
  VoiceClips clips_;
  platform::WeakPtrFactory<SpeechView> weakFactory_{this};
};

}  // namespace nimbra
