/*
 * Keeps the strip at a negative y, so it ends where the list's own content begins at y = 0, and
 * places the spinner again whenever the width changes.
 */
#include "content/PullHeader.h"

namespace nimbra {

using platform::Rect;

PullHeader::PullHeader(double width) : View(Rect(0, -kHeight, width, kHeight)) {}

std::shared_ptr<PullHeader> PullHeader::make(double width, platform::ActivityIndicatorStyle style) {
  auto header = std::shared_ptr<PullHeader>(new PullHeader(width));
  header->setBackgroundColor(platform::Color::clear());
  header->spinner_ = std::make_shared<platform::ActivityIndicator>(style);
  header->addSubview(header->spinner_);
  header->layoutSubviews();
  return header;
}

void PullHeader::fitWidth(double width) {
  setFrame(Rect(0, -kHeight, width, kHeight));
  layoutSubviews();
}

void PullHeader::layoutSubviews() {
  // The spinner is null until make creates it. At width 320 its x is (320 - 10) / 2 = 155.
  if (spinner_) spinner_->setFrame(Rect((bounds().width() - kSpinnerSide) / 2, kSpinnerTop, kSpinnerSide, kSpinnerSide));
}

}  // namespace nimbra
