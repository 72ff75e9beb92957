/*
 * Builds the shared bar in one call and hands its back button, OK button and title label back
 * through the reference arguments, so the calling controller can hook its own actions to them.
 * Nothing is kept here between calls.
 */
#include "contacts/browse/BrowseTitleBar.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "widgets/MyBackButton.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Image;
using platform::Font;
using platform::Rect;

namespace {

// Lets a caller find the strip again by tag.
constexpr int64_t kStatusStripTag = -10000;

Color barBlue() { return Color::rgb255(1, 122, 253); }

}  // namespace

void buildBrowseTitleBar(platform::View& host, double width, const std::string& title,
                         std::shared_ptr<platform::Button>& back, std::shared_ptr<platform::Button>& ok,
                         std::shared_ptr<platform::Label>& titleLabel) {
  auto bar = std::make_shared<platform::View>(Rect(0, kBrowseStatusHeight, width, kBrowseTitleHeight));
  bar->setBackgroundColor(barBlue());
  back = std::make_shared<MyBackButton>(Rect(0, 0, 68, kBrowseTitleHeight));
  back->setTitle(platform::localizedString("Back"));
  bar->addSubview(back);
  // Draws a one-point divider the height of the bar at x.
  auto line = [&](double x) {
    auto image = std::make_shared<platform::ImageView>(Rect(x, 0, 1, kBrowseTitleHeight));
    image->setImage(Image::named("title_line"));
    bar->addSubview(image);
  };
  line(68);
  // Centred between the dividers: at width 320 it runs from 69.5 to 250.5, with the lines at 68
  // and 251.
  titleLabel = std::make_shared<platform::Label>(Rect((width - 181) / 2, 0, 181, kBrowseTitleHeight));
  titleLabel->setBackgroundColor(Color::clear());
  titleLabel->setFont(Font::boldSystemFont(18));
  titleLabel->setTextColor(Color::white());
  titleLabel->setTextAlignment(platform::TextAlignment::Center);
  titleLabel->setText(title);
  bar->addSubview(titleLabel);
  line(width - 69);
  // Starts one point right of the second line, mirroring the back button's 68 points.
  ok = std::make_shared<platform::Button>(Rect(width - 68, 0, 68, kBrowseTitleHeight), platform::ButtonType::Custom);
  // Bundled at twice their size in points: drawn at half their pixels.
  ok->setImage(Image::named("sure_normal.png"));
  ok->setImage(Image::named("sure_pressed.png"), platform::ControlState::Highlighted);
  bar->addSubview(ok);
  host.addSubview(bar);
  // The status strip in the bar's colour.
  auto strip = std::make_shared<platform::View>(Rect(0, 0, width, kBrowseStatusHeight));
  strip->setBackgroundColor(barBlue());
  // The strip is a sibling of the bar, not its child, so it is looked up on the host view.
  strip->setTag(kStatusStripTag);
  host.addSubview(strip);
}

}  // namespace nimbra::contacts
