/*
 * Builds and lays out the two kinds of table row of the assistant, dialogue bubbles and command
 * help. A dialogue text is first measured, through DialogueHeights, which keeps each result by
 * text, and the size found is then handed to the dialogue cell's fillData, which places bubble and
 * label from it. Both cells create their views once in the constructor and afterwards only refill,
 * move, show or hide them, so one cell can serve row after row. A help cell's content and its
 * opened state are set by separate calls.
 */
#include "speech/SpeechCells.h"

#include "platform/base/Localization.h"
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/ui/Screen.h"

namespace nimbra::speech {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const char* const kCellFont = "MicrosoftYaHei";
std::atomic<long> gMeasuredTexts{0};

// The stretch point is the image's middle, in whole points (a width of 41 gives 20), so the
// bubble's rounded edges keep their shape at any size. An image that can't be found gives null.
platform::Image::Ptr bubble(const char* name) {
  auto image = platform::Image::named(name);
  if (!image) return nullptr;
  return image->stretchable(int(image->size().width / 2), int(image->size().height / 2));
}

std::shared_ptr<platform::Label> label(double size, Color colour) {
  auto l = std::make_shared<platform::Label>(Rect());
  l->setFont(Font::named(kCellFont, size));
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

// Each label is a subview of its bubble: hiding the bubble hides its text, and label frames count
// from the bubble's corner.
DialogueCell::DialogueCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuse) {
  leftImageView_ = std::make_shared<platform::ImageView>(Rect());
  rightImageView_ = std::make_shared<platform::ImageView>(Rect());
  leftImageView_->setImage(bubble(kAssistantBubble));
  rightImageView_->setImage(bubble(kUserBubble));
  leftLabel_ = label(12, Color::white());
  rightLabel_ = label(12, Color::black());
  for (auto& l : {leftLabel_, rightLabel_}) {
    l->setNumberOfLines(0);
    l->setLineBreakMode(platform::LineBreakMode::CharWrap);
  }
  contentView()->addSubview(leftImageView_);
  contentView()->addSubview(rightImageView_);
  leftImageView_->addSubview(leftLabel_);
  rightImageView_->addSubview(rightLabel_);
}

long DialogueCell::measuredTexts() { return gMeasuredTexts.load(); }

// Counts one per call, even when several layouts are needed. A text of up to 1024 bytes skips the
// loop and is measured whole; one of 3000 bytes may be tried at 1024 and 2048 bytes first.
platform::Size DialogueCell::calcHeight(const DialogueModel& row) {
  ++gMeasuredTexts;
  constexpr double kMostShown = 446;
  const auto font = Font::named(kCellFont, 12);
  const double width = platform::Screen::width() - 30;
  auto measure = [&](const std::string& text, int lines = 0) {
    return platform::boundingSize(text, font, width, platform::LineBreakMode::WordWrap, lines);
  };
  // A text taller than the bubble shows its first 446 points: the bubble
  // is as wide as the lines that show there.
  const int shownLines = static_cast<int>(std::ceil(kMostShown / font.lineHeight()));
  // Only the width comes from this layout; the height is set to the limit whatever the lines add
  // up to.
  auto capped = [&](const std::string& text) {
    platform::Size size = measure(text, shownLines);
    size.height = kMostShown;
    return size;
  };
  // Of a long answer (the numbered list of a hundred namesakes) only its
  // beginning is laid out, twice as long each time, until it reaches a line
  // past those that show: they are then whole and wrapped as in the whole
  // text, whose own layout (thousands of characters shaped on the main
  // thread) is not needed.
  const double past = kMostShown + font.lineHeight();
  for (size_t bytes = 1024; bytes < row.text.size(); bytes *= 2) {
    // The loop's condition keeps this index inside the text. With a three-byte character at bytes
    // 1022 to 1024, the cut moves from 1024 back to 1022.
    size_t cut = bytes;
    // Not inside a character.
    while (cut > 0 && (static_cast<unsigned char>(row.text[cut]) & 0xC0) == 0x80) --cut;
    const std::string part = row.text.substr(0, cut);
    if (measure(part).height >= past) return capped(part);
  }
  const platform::Size size = measure(row.text);
  return size.height > kMostShown ? capped(row.text) : size;
}

// `size` must belong to this row's text, since the frames rest on it alone. On a screen 320 wide,
// a text 100 wide puts the user's bubble at 180 with width 140, ending at the right edge. The
// hidden side keeps its earlier text and frame.
void DialogueCell::fillData(const DialogueModel& row, const platform::Size& size) {
  const double w = size.width, h = size.height;
  leftImageView_->setHidden(!row.isMobileSpeak);
  rightImageView_->setHidden(row.isMobileSpeak);
  if (row.isMobileSpeak) {
    leftImageView_->setFrame(Rect(0, 5, w + 31, h + 20));
    leftLabel_->setFrame(Rect(20, 10, w, h));
    leftLabel_->setText(row.text);
  } else {
    const double width = platform::Screen::width();
    rightImageView_->setFrame(Rect(width - w - 40, 5, w + 40, h + 20));
    rightLabel_->setFrame(Rect(10, 10, w, h));
    rightLabel_->setText(row.text);
  }
}

platform::Size DialogueHeights::size(const DialogueModel& row) {
  // Sizes measured at another width do not hold.
  if (const double width = platform::Screen::width(); width != width_) {
    sizes_.clear();
    width_ = width;
  }
  auto found = sizes_.find(row.text);
  // The text alone is the key, so a further row with equal text costs no layout.
  if (found == sizes_.end()) found = sizes_.emplace(row.text, DialogueCell::calcHeight(row)).first;
  return found->second;
}

VoiceTableViewCell::VoiceTableViewCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuse) {
  const double width = platform::Screen::width();
  lineView_ = std::make_shared<platform::View>(Rect(22, 57, width - 22, 0.5));
  lineView_->setBackgroundColor(Color::lightGray());
  iconImageView_ = std::make_shared<platform::ImageView>(Rect(22, 15.75, 26, 26));
  titleLabel_ = label(14, Color::rgb255(24, 24, 24));
  titleLabel_->setFrame(Rect(54, 12.5, 250, 21));
  subTitleLabel_ = label(12, Color::rgb255(135, 135, 138));
  subTitleLabel_->setFrame(Rect(54, 33.5, 250, 21));
  moreButton_ = platform::Button::create(platform::ButtonType::Custom);
  // Centred at 28.75, level with the icon's middle (15.75 + 13).
  moreButton_->setFrame(Rect(width - 29 - 10, 28.75 - 10, 20, 20));
  moreButton_->setImage(platform::Image::named("down2"));
  moreButton_->setImage(platform::Image::named("up2"), platform::ControlState::Selected);
  helpView_ = std::make_shared<platform::View>(Rect(58, 57.5, 250, 63));
  helpView_->setHidden(true);
  helpView_->setBackgroundColor(Color::clear());
  for (int i = 0; i < 3; ++i) {
    auto sample = label(12, Color::rgb255(184, 184, 184));
    sample->setFrame(Rect(0, 15 * i, 250, 15));
    // fillData finds the samples again by these tags.
    sample->setTag(kSampleTag + i);
    helpView_->addSubview(sample);
  }
  for (const platform::View::Ptr& v : std::vector<platform::View::Ptr>{
           lineView_, iconImageView_, titleLabel_, subTitleLabel_, moreButton_, helpView_})
    contentView()->addSubview(v);
}

void VoiceTableViewCell::fillData(const VoiceModel& row) {
  iconImageView_->setImage(platform::Image::named(row.iconName));
  titleLabel_->setText(platform::localizedString(row.title));
  // The example and the samples are sentences the assistant understands, as
  // they are said.
  subTitleLabel_->setText(row.subTitle);
  const std::string* samples[] = {&row.sameMean1, &row.sameMean2, &row.sameMean3};
  for (int i = 0; i < 3; ++i)
    if (auto l = std::dynamic_pointer_cast<platform::Label>(helpView_->viewWithTag(kSampleTag + i)))
      l->setText(*samples[i]);
}

// fillData leaves the opened state alone, so a reused cell keeps its last one until this is
// called. The samples end at 57.5 + 45 = 102.5, and the opened line lies 5 below them.
void VoiceTableViewCell::setOpen(bool open) {
  moreButton_->setSelected(open);
  helpView_->setHidden(!open);
  lineView_->setFrame(Rect(22, open ? 107.5 : 57, platform::Screen::width() - 22, 0.5));
}

}  // namespace nimbra::speech
