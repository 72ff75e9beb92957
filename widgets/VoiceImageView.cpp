/*
 * Shows a dictation control: a button with a caption, a wave and a spinner, all driven by one
 * Dictation model. build() makes the views and then hooks follow() to the model's change callback.
 * From there the model reports what kind of change happened, and follow() reads the current values
 * back from it and updates the views. The callbacks hold the view weakly, so neither the button
 * nor the model keeps it alive.
 */
#include "widgets/VoiceImageView.h"

#include <cmath>

#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"

namespace nimbra {

using platform::Rect;

VoiceImageView::Ptr VoiceImageView::make(const Rect& frame) {
  // Two steps, because build() calls shared_from_this(), which works only once a shared pointer
  // owns the view.
  Ptr view(new VoiceImageView(frame));
  view->build();
  return view;
}

VoiceImageView::VoiceImageView(const Rect& frame) : platform::ImageView(frame) {}

VoiceImageView::~VoiceImageView() {
  // The model may outlive the view inside a timer's turn; it draws nothing then.
  if (model_) model_->changed = nullptr;
}

void VoiceImageView::build() {
  const double w = frame().width(), h = frame().height();
  setImage(platform::Image::named(Pictures::kGround));
  setUserInteractionEnabled(true);

  btn_ = platform::Button::create(platform::ButtonType::Custom);
  btn_->setImage(platform::Image::named(Dictation::kButtonDark));
  btn_->setBackgroundImage(platform::Image::named(Pictures::kClick), platform::ControlState::Highlighted);
  btn_->setFrame(Rect((w - kButtonSide) / 2, (h - kButtonSide) / 2 - 15, kButtonSide, kButtonSide));
  std::weak_ptr<VoiceImageView> weak = std::static_pointer_cast<VoiceImageView>(shared_from_this());
  tap_ = btn_->addTarget(
      [weak](platform::Control&) {
        if (auto self = weak.lock()) self->voiceClick();
      },
      platform::ControlEvent::TouchUpInside);
  addSubview(btn_);

  // Sits 115 points below the button's top edge, since the button is raised by 15 and the caption
  // lowered by 100 from the same centred position.
  label_ = std::make_shared<platform::Label>(Rect((w - kButtonSide) / 2, (h - kButtonSide) / 2 + 100, kButtonSide, 30));
  label_->setText(platform::localizedString(Dictation::kIdleCaption));
  label_->setTextAlignment(platform::TextAlignment::Center);
  label_->setFont(platform::Font::systemFont(16));
  label_->setBackgroundColor(platform::Color::clear());
  label_->setTextColor(platform::Color::rgba(0.54, 0.53, 0.54));
  addSubview(label_);

  auto loading = platform::Image::named(Pictures::kLoading);
  spinner_ = std::make_shared<platform::ImageView>(loading);
  spinner_->setFrame(Rect(0, 0, loading ? loading->size().width : 0, loading ? loading->size().height : 0));
  // Like the spinner, the wave is made here but joins the button only when follow() finds that the
  // model wants it shown.
  wave_ = std::make_shared<platform::ImageView>(
      Rect(Dictation::kIndicatorX, Dictation::kIndicatorRestY, Dictation::kIndicatorW,
           Dictation::kIndicatorH));
  wave_->setImage(platform::Image::named(Pictures::kWave));

  model_ = Dictation::make();
  // Set last, when every view that follow() touches exists.
  model_->changed = [weak](Dictation::Change change) {
    if (auto self = weak.lock()) self->follow(change);
  };
}

void VoiceImageView::follow(Dictation::Change change) {
  switch (change) {
    case Dictation::Change::Look: {
      btn_->setImage(platform::Image::named(model_->buttonPicture()));
      label_->setText(platform::localizedString(model_->caption()));
      // Index 0 puts the wave beneath the button's other subviews. The superview check keeps
      // repeated Look changes from inserting it again.
      if (model_->indicatorShown() && !wave_->superview()) btn_->insertSubview(wave_, 0);
      if (model_->spinnerShown() && !spinner_->superview()) btn_->addSubview(spinner_);
      if (!model_->spinnerShown() && spinner_->superview()) spinner_->removeFromSuperview();
      break;
    }
    case Dictation::Change::Indicator: {
      const float y = model_->indicatorY();
      // The animation block holds the image view itself and not this object, so it stays valid if
      // the control goes away first.
      auto wave = wave_;
      platform::Animation::animate(kIndicatorTick, [wave, y] {
        wave->setFrame(Rect(Dictation::kIndicatorX, y, Dictation::kIndicatorW, Dictation::kIndicatorH));
      });
      break;
    }
    case Dictation::Change::Spinner: {
      // The model counts in degrees and the transform takes radians: 90 becomes about 1.57.
      const double radians = model_->angleDegrees() * M_PI / 180.0;
      auto spinner = spinner_;
      platform::Animation::animate(kSpinnerTurn, 0, platform::AnimationCurve::Linear,
                                   [spinner, radians] { spinner->setTransform(platform::AffineTransform::rotation(radians)); });
      break;
    }
  }
}

}  // namespace nimbra
