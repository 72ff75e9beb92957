#pragma once
// The dictation panel: a tap-to-talk button in the middle of an image view,
// a caption under it, the level indicator inside the button while
// listening and a turning spinner while the result is awaited. What it
// shows and when is Dictation's; this view only draws it.
//
// A host frames the panel (the bottom 216 points of its view, or 150 for a
// comment editor), adds it, sets the target of the words (setTarget) and
// calls voiceClick() to listen at once; serviceStop() when it closes the
// panel. The panel lives until its host lets it go.
//
// Main thread.
#include <memory>
#include <string>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "widgets/Dictation.h"

namespace nimbra {

class VoiceImageView : public platform::ImageView {
 public:
  using Ptr = std::shared_ptr<VoiceImageView>;
  static constexpr double kButtonSide = 107;
  static constexpr double kIndicatorTick = 0.1;  // seconds of an indicator move
  static constexpr double kSpinnerTurn = 1.0;    // seconds of a spinner turn

  struct Pictures {
    static constexpr const char* kGround = "asr_ground";
    static constexpr const char* kClick = "asr_click";
    static constexpr const char* kLoading = "asr_loading";
    static constexpr const char* kWave = "asr_wave";
  };

  static Ptr make(const platform::Rect& frame);
  ~VoiceImageView() override;
  std::string className() const override { return "VoiceImageView"; }

  template <class T>
  void setTarget(std::weak_ptr<T> delegate, void (T::*method)(const std::string&)) {
    model_->setTarget(std::move(delegate), method);
  }
  void voiceClick() { model_->voiceClick(); }
  void serviceStop() { model_->serviceStop(); }

  Dictation& model() { return *model_; }
  const std::shared_ptr<platform::Button>& btn() const { return btn_; }
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ImageView>& spinner() const { return spinner_; }
  const std::shared_ptr<platform::ImageView>& wave() const { return wave_; }

 private:
  explicit VoiceImageView(const platform::Rect& frame);
  void build();
  void follow(Dictation::Change change);

  std::shared_ptr<Dictation> model_;
  std::shared_ptr<platform::Button> btn_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::ImageView> spinner_, wave_;
  platform::Subscription tap_;
};

}  // namespace nimbra
