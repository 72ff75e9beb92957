/*
 * Builds a dimmed overlay whose taps and keys lead to the same stored action. coverWithTarget()
 * starts from the bare cover() and hangs the tap recogniser, the label and the picture on it.
 * keyCommand() later chooses between that action and the skip action.
 */
#include "shell/GuideView.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

GuideView::GuideView(const Rect& frame) : platform::View(frame) {
  setBackgroundColor(Color::black());
  setAlpha(kAlpha);
  setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
}

std::shared_ptr<GuideView> GuideView::cover() { return std::make_shared<GuideView>(Rect()); }

std::shared_ptr<GuideView> GuideView::coverWithTarget(std::function<void()> action, const std::string& labelStr,
                                                      const Rect& labelFrame, const std::string& imageStr,
                                                      const Rect& imageFrame) {
  auto overlay = cover();
  overlay->action_ = std::move(action);
  // The recogniser belongs to the overlay, so touches on the label and the
  // picture reach it as well.
  std::weak_ptr<GuideView> weak = overlay;
  // The handler holds the overlay weakly: a strong pointer, kept by a recogniser the overlay
  // itself owns, would be a cycle that never lets it go.
  platform::addGestureRecognizer(overlay, platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
                                   auto self = weak.lock();
                                   if (self && self->action_) self->action_();
                                 }));

  // Both frames are in the overlay's own coordinates and are used as given, while the overlay
  // itself still has a zero frame.
  auto label = std::make_shared<platform::Label>(labelFrame);
  label->setText(labelStr);
  label->setTag(kLabelTag);
  label->setBackgroundColor(Color::clear());
  label->setNumberOfLines(0);
  label->setTextColor(Color::white());
  label->setFont(platform::Font::systemFont(17));
  overlay->addSubview(label);

  auto image = std::make_shared<platform::ImageView>(imageFrame);
  image->setImage(platform::Image::named(imageStr));
  image->setTag(kImageTag);
  overlay->addSubview(image);
  return overlay;
}

void GuideView::reset() { setAlpha(kAlpha); }

bool GuideView::keyCommand(platform::KeyCommand command) {
  // A copy: the action may take the overlay away.
  auto run = command == platform::KeyCommand::Cancel && skip_ ? skip_ : action_;
  // Previous has picked action_ above but must not run it, as that would move on to the next hint;
  // it still returns true.
  if (command != platform::KeyCommand::Previous && run) run();
  return true;
}

}  // namespace nimbra
