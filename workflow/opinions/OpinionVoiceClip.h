#pragma once
// The voice clip of an opinion in the panel: the recorder (SpeechView) over
// the panel when the menu asks for it, and once the recorder uploaded a
// clip, a row under the text with a play button and a track whose bar
// runs on the clock while the clip plays. The key of the clip goes to the
// form tab ("sendSpeech") on the process screen's channel; a clip deleted
// in the recorder takes the row away.
//
// A part of the panel's attachments, which place the row
// (AttachmentLayout); `rowChanged` tells them when it came or went.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Services.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace platform {
class Button;
class ScrollView;
class Timer;
class View;
class ViewController;
}  // namespace platform

namespace nimbra {
class SpeechView;
}

namespace nimbra::workflow {
class ProcessHost;
}

namespace nimbra::workflow::opinions {

class OpinionVoiceClip : public services::ApprovalSpeechPanel, public std::enable_shared_from_this<OpinionVoiceClip> {
 public:
  OpinionVoiceClip(std::weak_ptr<platform::ViewController> panel, std::shared_ptr<platform::ScrollView> sheet,
                   std::weak_ptr<ProcessHost> host, std::function<void(bool shown)> rowChanged);
  // Starts hearing the screen's channel and the recorder.
  void observe();

  void showSpeechView(const platform::Value& info);
  // Play, or pause a clip that plays.
  void toPlaySpeech();
  void playSpeechView(const platform::Value& info);
  void progressRun();
  // ---- services::ApprovalSpeechPanel ----
  void getSpeechLengh(const platform::Value& userInfo) override;
  void processSpeechView(const platform::Value& userInfo) override;
  void deleteSpeechView() override;
  void hideSpeechView(const platform::Value& userInfo) override;
  void stopSpeech() override;

  std::shared_ptr<platform::ScrollView> scrollerView;
  std::shared_ptr<platform::Button> playBtn;
  std::shared_ptr<platform::View> view1, view2;
  std::shared_ptr<platform::View> speechMask;
  std::shared_ptr<SpeechView> speechView;
  std::shared_ptr<platform::Timer> timer;
  std::string speechCallFunc;
  // How often the play bar moves, in seconds; `pValue` is the time played.
  static constexpr double kProgressTick = 0.1;
  double duration = 0;
  double pValue = 0;
  bool isPlay = false;
  // The recorder was opened from the menu.
  bool speech = false;
  std::optional<std::string> speechUploadKey;

 private:
  void post(const char* name, platform::Value userInfo = nullptr);

  std::weak_ptr<platform::ViewController> panel_;
  std::weak_ptr<ProcessHost> host_;
  std::function<void(bool shown)> rowChanged_;
  platform::Subscription speechObserving_;
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
};

}  // namespace nimbra::workflow::opinions
