/*
 * Draws one box that serves two states, recording and too short, by hiding and showing two pairs
 * of subviews in it. The constructor builds everything hidden, dress() puts the pictures on at the
 * first showing, and remove() brings the subviews back to the recording state. The too-short state
 * ends through a delayed call whose id is kept in removal_, where 0 means none is pending;
 * showRecording(), a repeated notice and the destructor cancel it.
 */
#include "chat/conversation/RecordingOverlay.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"

namespace nimbra::chat {

using platform::Color;
using platform::Rect;

namespace {

const Color kHintGrey = Color::rgb255(199, 199, 199);
const Color kCancelRed = Color::rgb255(239, 82, 21);

std::shared_ptr<platform::Label> hintLabel(const char* key) {
  auto label = std::make_shared<platform::Label>(Rect(15, 94, 187, 25));
  label->setText(platform::localizedString(key));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setFont(platform::Font::named("MicrosoftYaHei", 17));
  label->setTextColor(kHintGrey);
  label->setBackgroundColor(Color::clear());
  label->layer().cornerRadius = 5;
  label->setClipsToBounds(true);
  label->setAdjustsFontSizeToFitWidth(true);
  // A long translation shrinks to fit the 187 points, down to 0.7 of the 17 point font, which is
  // 11.9.
  label->setMinimumScaleFactor(0.7);
  return label;
}

}  // namespace

RecordingOverlay::RecordingOverlay(const platform::View::Ptr& host) {
  const double W = host->bounds().width(), H = host->bounds().height();
  // In a host of 320 by 480 the box lands at x 51.5 and y 142. The subviews are placed in the
  // box's own coordinates, with equal margins left and right: 90.5 + 36 + 90.5 is its width of
  // 217.
  tapeView = std::make_shared<platform::ImageView>(Rect((W - 217) / 2, (H - 44 - 45 - 127 + 20) / 2, 217, 127));
  tapeView->setHidden(true);
  mikeView = std::make_shared<platform::ImageView>(Rect(90.5, 20, 36, 64));
  tapeView->addSubview(mikeView);
  swipeUplabel = hintLabel("Swipe up to cancel");
  tapeView->addSubview(swipeUplabel);
  plaintView = std::make_shared<platform::ImageView>(Rect(76, 20, 65, 65));
  plaintView->setHidden(true);
  tapeView->addSubview(plaintView);
  plaintLab = hintLabel("Talk time is too short");
  plaintLab->setHidden(true);
  tapeView->addSubview(plaintLab);
  host->addSubview(tapeView);
  platform::preloadNamedImages({Pictures::kBox, Pictures::kMicrophone, Pictures::kMark});
}

void RecordingOverlay::dress() {
  if (dressed_) return;
  dressed_ = true;
  tapeView->setImage(platform::Image::named(Pictures::kBox));
  // A level that came before the first showing keeps its picture.
  if (level.empty()) mikeView->setImage(platform::Image::named(Pictures::kMicrophone));
  plaintView->setImage(platform::Image::named(Pictures::kMark));
}

RecordingOverlay::~RecordingOverlay() {
  // The delayed call captures a bare this, so it must not outlive the overlay.
  if (removal_) platform::cancelDispatch(removal_);
}

void RecordingOverlay::showRecording() {
  // Without this, a recording begun within half a second of a notice would have its box hidden by
  // the old timer.
  if (removal_) platform::cancelDispatch(std::exchange(removal_, 0));
  // The notice may still be up, so its mark and label give way to the microphone and the hint
  // before the box shows.
  remove();
  dress();
  setCancelLook(false);
  if (auto parent = tapeView->superview()) parent->bringSubviewToFront(tapeView);
  tapeView->setHidden(false);
}

void RecordingOverlay::setCancelLook(bool cancel) {
  cancelLook_ = cancel;
  swipeUplabel->setText(platform::localizedString(cancel ? "Loosen to cancel" : "Swipe up to cancel"));
  swipeUplabel->setTextColor(cancel ? Color::white() : kHintGrey);
  swipeUplabel->setBackgroundColor(cancel ? kCancelRed : Color::clear());
  swipeUplabel->layer().shadowOffset = platform::Size(1, 1);
  swipeUplabel->layer().shadowOpacity = cancel ? 1.0 : 0;
}

void RecordingOverlay::setLevel(const std::string& picture) {
  // Compares with the name last set, so a level reported again and again costs no image lookup.
  if (picture == level) return;
  level = picture;
  mikeView->setImage(platform::Image::named(picture));
}

void RecordingOverlay::hide() { tapeView->setHidden(true); }

void RecordingOverlay::showTooShort() {
  dress();
  if (auto parent = tapeView->superview()) parent->bringSubviewToFront(tapeView);
  tapeView->setHidden(false);
  mikeView->setHidden(true);
  swipeUplabel->setHidden(true);
  plaintView->setHidden(false);
  plaintLab->setHidden(false);
  // A second notice starts the half second anew instead of ending with the first one's timer.
  if (removal_) platform::cancelDispatch(removal_);
  removal_ = platform::dispatchAfter(kTooShortSeconds, [this] {
    // The id is spent once the call runs; clearing it keeps later code from cancelling a finished
    // call.
    removal_ = 0;
    remove();
  });
}

void RecordingOverlay::remove() {
  tapeView->setHidden(true);
  mikeView->setHidden(false);
  swipeUplabel->setHidden(false);
  plaintView->setHidden(true);
  plaintLab->setHidden(true);
}

}  // namespace nimbra::chat
