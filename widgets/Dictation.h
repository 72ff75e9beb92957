#pragma once
// What the dictation panel (VoiceImageView) shows and does, without views:
// idle, listening, awaiting the result; the caption and the button's
// picture; where the level indicator stands and the spinner's angle; and the
// words of each result joined and handed to the host.
//
// A tap starts listening through the shared dictation recogniser (this
// model is its delegate: the newest panel hears the service). A tap while
// listening ends it (the words heard still come), a tap while awaiting
// cancels. Every results report delivers its words and returns to idle,
// whatever its last flag and whatever the state: the first ends the
// recognition. Errors and cancellations return to idle and say nothing. A
// model destroyed while its session runs cancels it.
//
// The timers run on platform::Clock: the level indicator's tick every
// 0.2 s while listening, the spinner's every 0.015 s while awaiting.
//
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/device/SpeechRecognizer.h"

namespace nimbra {

class Dictation : public platform::SpeechRecognizerDelegate,
                       public std::enable_shared_from_this<Dictation> {
 public:
  enum class State { Idle, Listening, Awaiting };

  static constexpr const char* kAppId = "nimbra-oa-7a31";
  static constexpr const char* kTimeout = "20000";
  static constexpr double kWaveTick = 0.2;
  static constexpr double kSpinnerTick = 0.015;
  static constexpr double kSpinnerStep = 10;  // degrees a tick
  // The level indicator's place in the button (points).
  static constexpr float kIndicatorX = 46, kIndicatorRestY = 48, kIndicatorW = 17, kIndicatorH = 32;
  static constexpr float kIndicatorRaisedY = 45;
  static constexpr const char* kIdleCaption = "Click to talk";
  static constexpr const char* kListeningCaption = "Click to the end";
  static constexpr const char* kButtonDark = "asr_round_dark";
  static constexpr const char* kButtonLit = "asr_round";

  // What changed, for the view to follow.
  enum class Change { Look, Indicator, Spinner };

  // Sets the service up (again for every panel) and becomes the shared
  // recogniser's delegate.
  static std::shared_ptr<Dictation> make();
  ~Dictation() override;

  // Where the text goes: `method` on `delegate`, while the delegate lives.
  // None set: the words are dropped (the panel still returns to idle).
  template <class T>
  void setTarget(std::weak_ptr<T> delegate, void (T::*method)(const std::string&)) {
    target_ = [delegate, method](const std::string& text) {
      if (auto d = delegate.lock()) ((*d).*method)(text);
    };
  }
  void clearTarget() { target_ = nullptr; }
  // The view's observer of every change.
  std::function<void(Change)> changed;

  void voiceClick();
  // Cancels the recognition; idle follows the recogniser's report.
  void serviceStop();

  State state() const { return state_; }
  bool isClick() const { return state_ != State::Idle; }
  bool isRecognize() const { return state_ == State::Awaiting; }
  std::string caption() const { return state_ == State::Idle ? kIdleCaption : kListeningCaption; }
  const char* buttonPicture() const { return state_ == State::Listening ? kButtonLit : kButtonDark; }
  bool spinnerShown() const { return state_ == State::Awaiting; }
  // The indicator joins the button at the first start and stays there.
  bool indicatorShown() const { return indicatorShown_; }
  float indicatorY() const { return indicatorY_; }
  long long count() const { return count_; }
  double angleDegrees() const { return angle_; }

  // The words of one results report: the last map's keys joined in order,
  // read as JSON, every "w" of every "cw" of every "ws" appended. Text that
  // is not JSON, or holds no words, gives "".
  static std::string wordsOf(const std::vector<platform::SpeechResultMap>& results);

  // SpeechRecognizerDelegate
  void onVolumeChanged(int volume) override;
  void onEndOfSpeech() override;
  void onResults(const std::vector<platform::SpeechResultMap>& results, bool isLast) override;
  void onError(const platform::SpeechError& error) override;
  void onCancel() override;

 private:
  Dictation() = default;
  void start();
  void roundStop();
  void stopTimers();
  void tell(Change change) {
    if (changed) changed(change);
  }

  State state_ = State::Idle;
  bool indicatorShown_ = false;
  float indicatorY_ = kIndicatorRestY;
  long long count_ = 0;
  double angle_ = 0;
  std::shared_ptr<platform::Timer> waveTimer_, spinnerTimer_;
  std::function<void(const std::string&)> target_;
};

}  // namespace nimbra
