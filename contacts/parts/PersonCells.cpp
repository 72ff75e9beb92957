/*
 * Builds the list rows for people and organisations, loads their avatars, posts ticks as
 * notifications and flies a copy of an avatar across the window. The constructors create and
 * attach the subviews, and indentationFrame() places them for a level of the tree. In the person
 * cells changeSelectedState() only flips isChecked and asks for layout; layoutSubviews() then
 * picks the check picture. Each person cell also owns a flight, which keeps hold of the flying
 * copy between calls.
 */
#include "contacts/parts/PersonCells.h"

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Point;
using platform::Rect;

namespace {

const Color kLineColor = Color::rgb255(210, 210, 211);

std::shared_ptr<platform::Label> nameLabel(const Rect& frame) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::named("Helvetica", 16));
  label->setTextColor(Color(0, 0, 0, 0.85));
  label->setShadowOffset(platform::Size(1, 1));
  label->setShadowColor(Color(1, 1, 1, 0.35));
  return label;
}

std::shared_ptr<platform::ImageView> checkBoxView(const Rect& frame) {
  auto box = std::make_shared<platform::ImageView>(frame);
  box->setUserInteractionEnabled(true);
  box->setContentMode(platform::ContentMode::ScaleAspectFit);
  return box;
}

// Starts with an empty frame, so the line shows only once its cell has given it one.
platform::View::Ptr lineView() {
  auto line = std::make_shared<platform::View>(Rect());
  line->setBackgroundColor(kLineColor);
  line->setOpaque(true);
  return line;
}

}  // namespace

Image::Ptr checkPicture(bool checked) { return Image::named(checked ? kCheckOn : kCheckOff); }

// An empty path or a missing image loader ends with the bundled avatar, whatever withPlaceholder
// says. That flag only decides whether the loader is handed the same picture to go with a
// download.
void loadAvatar(const std::shared_ptr<platform::ImageView>& view, const std::string& path, bool withPlaceholder) {
  if (path.empty()) {
    // A reused row's view may still wait for the picture of the row before:
    // that load ends here, or its picture would land on this row.
    view->endImageLoad();
    view->setImage(Image::named(kAvatar));
    return;
  }
  auto loading = services::Registry::get<services::ServerImageLoading>();
  if (!loading) {
    view->setImage(Image::named(kAvatar));
    return;
  }
  auto& data = Session::current();
  loading->setImageWithURL(view, data.textOf(data.getHeadUrlWithString(path)),
                           withPlaceholder ? Image::named(kAvatar) : nullptr, true, true);
}

// The person travels as an archive, or as a null value when the tick has none, next to the section
// and row. The address of the source is the sender, by which observers can tell one list from
// another.
void postSelectedPerson(const PersonTickSource& source, const PersonTick& tick, const platform::IndexPath& path) {
  platform::Value info = platform::Value::object();
  info["person"] = tick.person ? platform::Archive::archive(*tick.person) : platform::Value();
  info["cell"] = {{"section", path.section}, {"row", path.row}};
  platform::NotificationCenter::defaultCenter().post(kSelectedPerson, &source, std::move(info));
}

// ---- The flight ----------------------------------------------------------

void FlyToBasket::fly(const platform::ImageView& avatar, Image::Ptr picture) {
  auto window = platform::Window::keyWindow();
  // Without a key window there is nothing to fly over, and an earlier copy is left as it is.
  if (!window) return;
  const Rect shown = avatar.bounds();
  // The centre has to be in the window's coordinates, not the cell's, because it places a subview
  // of the window and starts the flight path.
  const Point start = avatar.convertPoint(Point(shown.midX(), shown.midY()), nullptr);
  // A finished flight only hides its copy, so the old view is still in the window and leaves it
  // here. This also cuts short a flight under way, so one FlyToBasket has at most one copy on
  // screen.
  if (flyView_) {
    flyView_->setHidden(true);
    flyView_->removeFromSuperview();
    platform::LayerAnimations::removeAll(flyView_.get());
  }
  flyView_ = std::make_shared<platform::ImageView>(Rect(0, 0, shown.width(), shown.height()));
  flyView_->setImage(std::move(picture));
  flyView_->setCenter(start);
  window->addSubview(flyView_);

  auto shrink = platform::BasicAnimation::make("bounds");
  shrink->fromValue = flyView_->bounds();
  shrink->toValue = Rect(0, 0, shown.width() / 2, shown.height() / 2);
  shrink->duration = static_cast<float>(0.8);
  shrink->timing = platform::MediaTiming::EaseOut;
  platform::LayerAnimations::add(flyView_, shrink, "flyHeatSmallAnimation");

  const Rect f = flyView_->frame();
  platform::Path path;
  path.moveTo(start);
  // The control point lies 150 points above the copy's top left corner, which bends the path
  // upwards first. A 30-point avatar centred at (51, 325) has its corner at (36, 310), so the
  // control point is (36, 160); on a screen 568 points high the flight ends at (275, 520).
  path.quadCurveTo(Point(f.x(), f.y() - 150), Point(275, platform::Screen::height() - 48));
  auto flight = platform::KeyframeAnimation::make("position");
  flight->path = path;
  flight->duration = static_cast<float>(0.8);
  flight->timing = platform::MediaTiming::EaseOut;
  // The finished animation stays attached, so that onStop can still look it up under its key.
  flight->removedOnCompletion = false;
  // Held weakly, because the animation is attached to this view and a strong pointer in its
  // callback would let the two keep each other alive.
  std::weak_ptr<platform::ImageView> weakView = flyView_;
  flight->onStop = [weakView](platform::LayerAnimation& stopped, bool) {
    auto view = weakView.lock();
    // Only the animation now filed under the key may hide the view. A stop reported for one that
    // was removed or replaced is ignored.
    if (!view || platform::LayerAnimations::get(view.get(), "flyHeatAnimation").get() != &stopped) return;
    view->setHidden(true);
    platform::LayerAnimations::removeAll(view.get());
  };
  platform::LayerAnimations::add(flyView_, flight, "flyHeatAnimation");
}

// ---- QuelorContactsCell --------------------------------------------------

QuelorContactsCell::QuelorContactsCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  checkBox = checkBoxView(Rect(10, 17, 16, 16));
  header = std::make_shared<platform::ImageView>(Rect(36, 10, 30, 30));
  // Half of the 30-point side turns the square into a circle, and the clipping below makes the
  // picture follow it.
  header->layer().cornerRadius = 15;
  header->setClipsToBounds(true);
  name = nameLabel(Rect(0, 5, 250, 30));
  // Moves the label from the origin given above: the avatar ends at 66, so the centre is at 66 + 5
  // + 125 = 196 and the 250-point label starts at 71, five points after the avatar.
  name->setCenter(Point(header->frame().maxX() + 5 + 125, 25));
  line = lineView();
  for (const auto& view : {checkBox, header}) contentView()->addSubview(view);
  contentView()->addSubview(name);
  contentView()->addSubview(line);
}

// Each level shifts the row by 25 points: at level 2 the check box starts at 68, the avatar at 89
// and the name at 124.
void QuelorContactsCell::indentationFrame(int level) {
  const double x = 25.0 * level;
  checkBox->setFrame(Rect(x + 18, 17, 16, 16));
  header->setFrame(Rect(x + 39, 10, 30, 30));
  name->setFrame(Rect(x + 74, 10, 250, 30));
}

void QuelorContactsCell::changeSelectedState() {
  isChecked = !isChecked;
  setNeedsLayout();
}

void QuelorContactsCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // The picture follows isChecked only during layout, so code that sets the field directly must
  // ask for a layout as well.
  checkBox->setImage(checkPicture(isChecked));
}

// Flies the picture the row shows at this moment, which may still be the placeholder while the
// person's own is loading.
void QuelorContactsCell::beginAnimations() { flight_.fly(*header, header->image()); }

// ---- QuelorOrgCell -------------------------------------------------------

QuelorOrgCell::QuelorOrgCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  icon = std::make_shared<platform::ImageView>(Rect());
  name = nameLabel(Rect());
  const Rect c = contentView()->bounds();
  line = lineView();
  line->setFrame(Rect(0, c.height() - 0.5, c.width(), 0.5));
  contentView()->addSubview(icon);
  contentView()->addSubview(name);
  contentView()->addSubview(line);
}

// Top-level rows get the larger icon and a line from the left edge. Deeper ones move 20 points a
// level and start the line at the icon: at level 2 the icon is at 45 and the name at 60. Heights
// come from the content view's present bounds, so a row whose height changes has to be placed
// again.
void QuelorOrgCell::indentationFrame(int level) {
  const Rect c = contentView()->bounds();
  const double h = c.height(), w = c.width();
  if (level == 0) {
    icon->setFrame(Rect(5, (h - 16) / 2, 17, 16));
    line->setFrame(Rect(0, h - 0.5, w, 0.5));
  } else {
    icon->setFrame(Rect(level * 20.0 + 5, (h - 10) / 2, 10, 10));
    line->setFrame(Rect(icon->frame().x(), h - 0.5, w, 0.5));
  }
  line->setBackgroundColor(kLineColor);
  name->setFrame(Rect(icon->frame().maxX() + 5, 0, 250, h));
}

// ---- QuelorOrgForPersonCell ----------------------------------------------

QuelorOrgForPersonCell::QuelorOrgForPersonCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  setFrame(Rect(0, 0, 320, 34));
  checkBox = checkBoxView(Rect());
  header = std::make_shared<platform::ImageView>(Rect());
  header->setImage(Image::named(kAvatar));
  name = nameLabel(Rect());
  line = lineView();
  button = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  contentView()->addSubview(checkBox);
  contentView()->addSubview(header);
  contentView()->addSubview(name);
  contentView()->addSubview(line);
  // Added last, so it lies above the check box, whose area it covers.
  contentView()->addSubview(button);
}

// Each view is placed from the one before it, so the order of these lines matters. At level 1 the
// check box starts at 10, the avatar at 31 and the name at 66.
void QuelorOrgForPersonCell::indentationFrame(int level) {
  const double h = contentView()->bounds().height();
  checkBox->setFrame(Rect(level * 20.0 - 10, (h - 16) / 2, 16, 16));
  header->setFrame(Rect(checkBox->frame().maxX() + 5, (h - 30) / 2, 30, 30));
  header->layer().cornerRadius = 15;
  header->setClipsToBounds(true);
  name->setFrame(Rect(header->frame().maxX() + 5, 0, 250, h));
  line->setFrame(Rect(header->frame().x(), h - 0.5, bounds().width(), 0.5));
  // Reaches five points past the check box on both sides and over the full row height, so the
  // 16-point box gets a touch area 26 points wide.
  button->setFrame(Rect(checkBox->frame().x() - 5, 0, checkBox->frame().width() + 10, h));
}

void QuelorOrgForPersonCell::changeSelectedState() {
  isChecked = !isChecked;
  setNeedsLayout();
}

void QuelorOrgForPersonCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  checkBox->setImage(checkPicture(isChecked));
}

// Flies the bundled avatar, the picture the constructor gives the header, and not whatever the
// header shows by now.
void QuelorOrgForPersonCell::beginAnimations() { flight_.fly(*header, Image::named(kAvatar)); }

}  // namespace nimbra::contacts
