#include "home/LoadingIndicator.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

LoadingIndicator::LoadingIndicator(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);

  box = std::make_shared<platform::View>(Rect(0, 0, kBoxWidth, kBoxHeight));
  box->setBackgroundColor(Color::rgba(0, 0, 0, 0.75));
  box->layer().cornerRadius = 8;
  addSubview(box);

  spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::White);
  spinner->setFrame(Rect((kBoxWidth - 24) / 2, 12, 24, 24));
  spinner->startAnimating();
  box->addSubview(spinner);

  label = std::make_shared<platform::Label>(Rect(10, 42, kBoxWidth - 20, 24));
  label->setText(platform::localizedString("Loading"));
  label->setTextColor(Color::white());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setFont(platform::Font::named("MicrosoftYaHei", 15));
  label->setBackgroundColor(Color::clear());
  box->addSubview(label);

  progressBar = std::make_shared<platform::ProgressView>(Rect(20, 74, kBoxWidth - 40, 2));
  progressBar->setProgress(0);
  progressBar->setHidden(true);
  box->addSubview(progressBar);

  setHidden(true);
  layoutSubviews();
}

void LoadingIndicator::layoutSubviews() {
  box->setFrame(Rect((bounds().width() - kBoxWidth) / 2, (bounds().height() - kBoxHeight) / 2, kBoxWidth,
                     kBoxHeight));
}

void LoadingIndicator::show(const std::string& text) {
  if (auto parent = superview()) parent->bringSubviewToFront(shared_from_this());
  if (!text.empty()) label->setText(text);
  progressBar->setHidden(true);
  setHidden(false);
}

void LoadingIndicator::hide() {
  setHidden(true);
  progressBar->setHidden(true);
}

}  // namespace nimbra
