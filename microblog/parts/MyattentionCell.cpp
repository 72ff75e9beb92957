/*
 * Builds the views of a person row once and refills them for each person the table shows.
 * initWithStyle makes the cell and has build lay its views out at fixed places; fill then only
 * changes texts, pictures and whether the mark is hidden, so a cell can be reused. The avatar load
 * in progress is kept in avatarLoad_, which ties it to the person now shown.
 */
#include "microblog/parts/MyattentionCell.h"

#include "microblog/models/HttpTool.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

namespace {

std::shared_ptr<platform::Label> rowLabel(const Rect& frame, int grey, double size) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setTextColor(Color::rgb255(grey, grey, grey));
  label->setFont(platform::Font::named("MicrosoftYaHei", size));
  label->setBackgroundColor(Color::clear());
  return label;
}

}  // namespace

std::shared_ptr<MyattentionCell> MyattentionCell::initWithStyle(platform::TableViewCellStyle style,
                                                                const std::string& reuseIdentifier) {
  // The constructor leaves the labels and image views null, so build must run before the first
  // fill, which writes to them directly.
  auto cell = std::make_shared<MyattentionCell>(style, reuseIdentifier);
  cell->build();
  return cell;
}

MyattentionCell::MyattentionCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
}

void MyattentionCell::build() {
  auto content = contentView();
  imageUrlView = std::make_shared<platform::ImageView>(Rect(15, 10, 36, 36));
  imageUrlView->setBackgroundColor(Color::lightGray());
  imageUrlView->layer().cornerRadius = 17.5;
  imageUrlView->setClipsToBounds(true);
  content->addSubview(imageUrlView);
  usernameLabel = rowLabel(Rect(60, 11, 60, 20), 24, 14);
  jobtitleLabel = rowLabel(Rect(155, 11, 140, 20), 146, 12);
  subNameLabel = rowLabel(Rect(60, 31, 80, 20), 178, 11);
  deptNameLabel = rowLabel(Rect(155, 31, 100, 20), 178, 10);
  for (const auto& label : {usernameLabel, jobtitleLabel, subNameLabel, deptNameLabel}) content->addSubview(label);
  separator = std::make_shared<platform::View>(Rect(15, 55, 320, 0.7));
  separator->setBackgroundColor(Color::rgb255(191, 191, 191));
  content->addSubview(separator);
  // Added last, so it lies over the avatar where the two meet: the mark spans 0 to 18 both ways
  // and the avatar starts at x 15, y 10.
  isnewImageView = std::make_shared<platform::ImageView>(Rect(0, 0, 18, 18));
  isnewImageView->setImage(platform::Image::named(kNewMark));
  isnewImageView->setHidden(true);
  content->addSubview(isnewImageView);
}

void MyattentionCell::setFrame(const Rect& frame) {
  // The fixed height has to hold here, since build puts the separator at y 55 and it ends at 55.7,
  // just inside 56.
  platform::TableViewCell::setFrame(Rect(frame.x(), frame.y(), frame.width(), kHeight));
}

void MyattentionCell::setSelected(bool, bool) {}

void MyattentionCell::fill(const AttentionModel& person) {
  usernameLabel->setText(person.username());
  jobtitleLabel->setText(person.jobtitle());
  subNameLabel->setText(person.subName());
  deptNameLabel->setText(person.deptName());
  const auto placeholder = platform::Image::named(kPlaceholder);
  // A reused cell may still be loading the last person's picture. Both the kept subscription and
  // the view's own load are dropped before the placeholder goes in, or a late picture could
  // replace it.
  if (person.imageUrl().empty()) {
    avatarLoad_ = {};
    cancelCurrentImageLoad(imageUrlView);
    imageUrlView->setImage(placeholder);
  } else {
    avatarLoad_ = loadImageWithURL(imageUrlView, HttpTool::getBaseURLSring() + person.imageUrl(), placeholder, false);
  }
  isnewImageView->setHidden(!person.isNew());
}

}  // namespace nimbra::microblog
