#include "shell/GestureTableViewCell.h"

#include "platform/graphics/Image.h"

namespace nimbra {

using platform::Rect;

namespace {
// A cell is made at the platform's default row size; the table then gives
// it the row's frame, which for these screens is the same.
constexpr double kCellWidth = 320;
constexpr double kCellHeight = platform::TableView::kDefaultRowHeight;
}  // namespace

GestureTableViewCell::GestureTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
  setFrame(Rect(0, 0, kCellWidth, kCellHeight));
  creatUI();
}

void GestureTableViewCell::creatUI() {
  const double h = bounds().size.height;
  btn_ = platform::Button::create(platform::ButtonType::Custom);
  btn_->setFrame(Rect(0, 0, h, h));
  btn_->setImageEdgeInsets(platform::EdgeInsets(7, 7, 7, 7));
  contentView()->addSubview(btn_);

  title_ = std::make_shared<platform::Label>(Rect(btn_->frame().maxX(), 0, 150, h));
  title_->setBackgroundColor(platform::Color::clear());
  contentView()->addSubview(title_);
}

void GestureTableViewCell::setBtnImage(const std::string& name) { btn_->setImage(platform::Image::named(name)); }

void GestureTableViewCell::setLabelName(const std::string& title) { title_->setText(title); }

void GestureTableViewCell::setSwitchButton(std::shared_ptr<platform::Button> button) {
  if (switch_ == button) return;
  if (switch_) switch_->removeFromSuperview();
  switch_ = std::move(button);
  if (switch_) contentView()->addSubview(switch_);
}

}  // namespace nimbra
