#include "contacts/parts/QuelorSearchBar.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

// The button sits 5 pt in and 15 pt down on the input picture; the bar
// follows 3 pt after it, 48 pt high, level with the picture's top.
Rect buttonFrame(const Rect& input) { return Rect(input.x() + 5, input.y() + 15, 24, 24); }
Rect barFrame(const Rect& button, double height, double width) {
  return Rect(button.x() + button.width() + 3, (height - QuelorSearchBar::kInputHeight) / 2, width, 48);
}

}  // namespace

QuelorSearchBar::QuelorSearchBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(233, 233, 233));
  setOpaque(true);

  searchInput_ = std::make_shared<platform::ImageView>();
  addSubview(searchInput_);

  searchButton_ = std::make_shared<platform::Button>(buttonFrame(searchInput_->frame()), platform::ButtonType::Custom);
  searchButton_->setBackgroundColor(Color::clear());
  searchButton_->setImage(platform::Image::named(kButtonImage), platform::ControlState::Normal);
  searchButton_->setShowsTouchWhenHighlighted(true);
  addSubview(searchButton_);

  searchBar_ = std::make_shared<platform::SearchBar>(
      barFrame(searchButton_->frame(), frame.height(), frame.width() - 50));
  searchBar_->setTintColor(Color::red());
  searchBar_->setShowsCancelButton(false);
  searchBar_->setBackgroundColor(Color::clear());
  searchBar_->setBarTintColor(Color::clear());
  // The bar draws no background of its own here (its tint is clear): its
  // first subview is its text field, which stays visible.
  // The bar's own field: no border, no picture behind it, no magnifier of
  // its own (the widget's button is the magnifier).
  searchText_ = searchBar_->textField();
  if (searchText_) {
    searchText_->setLeftView(nullptr);
    searchText_->setBackgroundColor(Color::clear());
    searchText_->setBorderStyle(platform::TextBorderStyle::None);
  }
  searchBar_->setPlaceholder(platform::localizedString("Search"));
  addSubview(searchBar_);
}

void QuelorSearchBar::layoutSubviews() {
  View::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  const double top = (h - kInputHeight) / 2;
  double barWidth = w - 50;
  if (isSmall_) {
    searchInput_->setImage(platform::Image::named(kSmallInputImage));
    searchInput_->setFrame(Rect(10, top, kSmallInputWidth, kInputHeight));
    barWidth = 115;
  } else {
    searchInput_->setImage(platform::Image::named(kInputImage));
    searchInput_->setFrame(Rect((w - kInputWidth) / 2, top, kInputWidth, kInputHeight));
  }
  searchButton_->setFrame(buttonFrame(searchInput_->frame()));
  searchBar_->setFrame(barFrame(searchButton_->frame(), h, barWidth));
}

}  // namespace nimbra
