#pragma once
// The box over the conversation while a clip is recorded: the microphone
// with its level, and under it "Swipe up to cancel" (or, while the finger
// is more than 20 points above the strip, "Loosen to cancel" in white on
// red); and the same box with a mark and "Talk time is too short" for half
// a second after a clip under one second.
#include <memory>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra::chat {

class RecordingOverlay {
 public:
  static constexpr double kTooShortSeconds = 0.5;
  struct Pictures {
    static constexpr const char* kBox = "黑色背景.png";
    static constexpr const char* kMicrophone = "语音图片.png";
    static constexpr const char* kMark = "mark.png";
  };

  // Built hidden in `host`, whose size places it. Most conversations never
  // record: the box's pictures are decoded aside now and put on at the
  // first showing.
  explicit RecordingOverlay(const platform::View::Ptr& host);
  ~RecordingOverlay();

  // A recording began: the microphone and the swipe hint.
  void showRecording();
  // The finger is above the cancel line (or back below it).
  void setCancelLook(bool cancel);
  bool cancelLook() const { return cancelLook_; }
  void setLevel(const std::string& picture);
  void hide();
  // The too-short notice, gone by itself after half a second.
  void showTooShort();
  bool isShown() const { return !tapeView->isHidden(); }

  std::shared_ptr<platform::ImageView> tapeView, mikeView, plaintView;
  std::shared_ptr<platform::Label> swipeUplabel, plaintLab;
  // The level picture shown now.
  std::string level;

 private:
  void remove();
  // Puts the box's pictures on (once), before it first shows.
  void dress();
  bool cancelLook_ = false;
  bool dressed_ = false;
  uint64_t removal_ = 0;
};

}  // namespace nimbra::chat
