#include "home/SearchView.h"

#include "platform/graphics/Image.h"

namespace nimbra {

using platform::Rect;

namespace {

// Places `part` at `frame`, making it with `image` when it does not exist
// yet (and adding it to `parent` behind the parts made before it).
void place(std::shared_ptr<platform::ImageView>& part, const char* image, const Rect& frame,
           const platform::View::Ptr& parent) {
  if (!part) {
    part = std::make_shared<platform::ImageView>(frame);
    part->setImage(platform::Image::named(image));
    parent->addSubview(part);
  }
  part->setFrame(frame);
}

}  // namespace

void SearchView::showView() {
  auto strip = view();
  const double w = strip->frame().width(), h = strip->frame().height();
  const double inputTop = (h - 32) / 2;
  place(bg_, kBackgroundImage, Rect(0, 0, w, h), strip);
  place(searchInputLeft_, kInputLeftImage, Rect(6, inputTop, 26, 32), strip);
  place(searchInput_, kInputImage, Rect(32, inputTop, w - 64, 32), strip);
  place(searchInputRight_, kInputRightImage, Rect(w - 32, inputTop, 26, 32), strip);

  // The button keeps its place at the strip's top right, whatever the
  // strip's height.
  const Rect buttonFrame(w - 35, 10, 30, 30);
  if (searchButton_) {
    searchButton_->setFrame(buttonFrame);
    return;
  }
  searchButton_ = std::make_shared<platform::Button>(buttonFrame, platform::ButtonType::Custom);
  searchButton_->setBackgroundColor(platform::Color::clear());
  searchButton_->setImage(platform::Image::named(kButtonImage), platform::ControlState::Normal);
  searchButton_->setShowsTouchWhenHighlighted(true);
  strip->addSubview(searchButton_);
}

}  // namespace nimbra
