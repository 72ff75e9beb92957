/*
 * Builds the rows of the week list and the header that a pull uncovers. A cell creates its
 * subviews once, in the constructor, and show() then places and fills them, so one cell can take
 * entries and empty days in turn. The row height passed to show() also decides whether the
 * reminder lines appear. The header switches between three looks through pulled(), loading() and
 * stopped(), and stopped() has to follow loading() to bring the arrow back.
 */
#include "schedule/ScheduleWeekViews.h"

#include <numbers>

#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "schedule/ScheduleMonth.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

// The frame may be left out: the cell's labels start with an empty one and get their place in
// show().
std::shared_ptr<platform::Label> weekLabel(const platform::Font& font, const Color& colour,
                                           platform::TextAlignment alignment, const Rect& frame = Rect()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(font);
  l->setTextColor(colour);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(Color::clear());
  return l;
}

// Urgency is compared as text, so anything but "3" and "2", the empty string included, gets the
// grey dot.
Color dotColour(const std::string& urgency) {
  if (urgency == "3") return Color::rgb255(203, 130, 255);
  if (urgency == "2") return Color::rgb255(255, 205, 92);
  return Color::rgb255(191, 190, 191);
}

}  // namespace

ScheduleEntryCell::ScheduleEntryCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {
  setBackgroundColor(Color::clear());
  auto content = contentView();
  // Returns the view so that it can be stored in the same statement. Labels are stored first and
  // added afterwards, because the returned pointer is a plain View and has lost the Label type.
  auto add = [&](platform::View::Ptr view, int tag) {
    view->setTag(tag);
    content->addSubview(view);
    return view;
  };
  const auto font = platform::Font::named("MicrosoftYaHei", 14);
  line = add(std::make_shared<platform::View>(), 10001);
  dot = add(std::make_shared<platform::View>(), 10002);
  card = add(std::make_shared<platform::View>(), 10003);
  triangle = add(std::make_shared<platform::ImageView>(platform::Image::named("icon_graywhite_left_triangle.png")), 10004);
  start = weekLabel(font, Color::rgb255(109, 109, 109), platform::TextAlignment::Center);
  add(start, 10005);
  title = weekLabel(font, Color::rgb255(34, 34, 34), platform::TextAlignment::Left);
  add(title, 10006);
  clock = add(std::make_shared<platform::ImageView>(platform::Image::named("icon_clock.png")), 10007);
  way = weekLabel(font, Color::rgb255(139, 137, 137), platform::TextAlignment::Left);
  add(way, 10008);
  times = weekLabel(font, Color::rgb255(139, 137, 137), platform::TextAlignment::Left);
  add(times, 10009);
}

void ScheduleEntryCell::show(const ScheduleData* entry, double v, double c) {
  setFrame(Rect(0, 0, v, c));
  line->setFrame(Rect(20, 0, 1, c));
  line->setBackgroundColor(Color::rgb255(225, 224, 224));
  // Half of the 12 wide dot lies on each side of x = 20, where the timeline runs; the radius of 6
  // makes it a circle.
  dot->setFrame(Rect(14, 14, 12, 12));
  dot->layer().cornerRadius = 6;
  dot->setClipsToBounds(true);
  // Leaves 15 free at the right edge: in a row 320 wide the card is 267 wide and ends at 305.
  card->setFrame(Rect(38, 5, v - 53, c - 10));
  card->setBackgroundColor(Color::white());
  card->layer().borderWidth = 1;
  card->layer().borderColor = Color::rgb255(227, 227, 227);
  triangle->setFrame(Rect(29, 15, 10, 10));
  start->setFrame(Rect(45, 8, 40, 24));
  clock->setFrame(Rect(62, 52, 17, 17));
  way->setFrame(Rect(95, 48, v - 115, 24));
  times->setFrame(Rect(95, 88, v - 115, 24));

  if (!entry) {
    // Without a start time the title moves left into that label's place, from 95 to 45.
    title->setFrame(Rect(45, 8, v - 115, 24));
    dot->setBackgroundColor(Color::rgb255(238, 238, 238));
    start->setText("");
    title->setText(platform::localizedString("No schedule for the day"));
    // The texts are cleared as well as hidden, since the cell may still hold those of an entry
    // shown earlier.
    way->setText("");
    times->setText("");
    for (const auto& hidden : {clock, platform::View::Ptr(way), platform::View::Ptr(times)}) hidden->setHidden(true);
    return;
  }
  title->setFrame(Rect(95, 8, v - 115, 24));
  dot->setBackgroundColor(dotColour(entry->urgentlevel));
  // A start date that can't be parsed leaves the time empty; the rest of the row is still filled.
  const auto startTime = ScheduleStore::parseDate(entry->startdate);
  start->setText(startTime ? platform::dates::format(*startTime, "HH:mm") : "");
  title->setText(entry->title);
  // The caller decides through the height: a row no higher than an empty day's has no room for the
  // reminder lines at 48 and 88.
  const bool reminds = c > ScheduleMonth::kEmptyRowHeight;
  // Sets the flag both ways, because an empty day shown before in this cell has hidden these
  // views.
  for (const auto& shown : {clock, platform::View::Ptr(way), platform::View::Ptr(times)}) shown->setHidden(!reminds);
  way->setText(reminds ? ScheduleMonth::reminderWay(entry->alarmway) : "");
  times->setText(reminds ? ScheduleMonth::reminderTimes(entry->alarmstart, entry->alarmend) : "");
}

// The negative y puts the header directly above the list's content, its lower edge at 0.
ScheduleRefreshHeader::ScheduleRefreshHeader(double w) : View(Rect(0, -kHeight, w, kHeight)) {
  setBackgroundColor(Color::clear());
  text = weekLabel(platform::Font::boldSystemFont(12), Color::rgb255(107, 108, 108), platform::TextAlignment::Center,
                   Rect(0, 0, w, kHeight));
  text->setTag(kLabelTag);
  text->setText(platform::localizedString("DragDown"));
  addSubview(text);
  arrow = std::make_shared<platform::ImageView>(Rect(12, 4, 27, 44));
  arrow->setTag(kArrowTag);
  arrow->setImage(platform::Image::named("refresh_arrow"));
  addSubview(arrow);
  spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setTag(kSpinnerTag);
  spinner->setFrame(Rect(16, 16, 20, 20));
  addSubview(spinner);
}

// Half a turn flips the arrow; passing false turns it back, so the pull may cross the limit
// repeatedly.
void ScheduleRefreshHeader::pulled(bool farEnough) {
  text->setText(platform::localizedString(farEnough ? "ReleaseScreen" : "DragDown"));
  arrow->setTransform(platform::AffineTransform::rotation(farEnough ? std::numbers::pi : 0));
}

void ScheduleRefreshHeader::loading() {
  text->setText(platform::localizedString("Loading"));
  // The spinner's frame lies inside the arrow's, so the two are not shown together.
  arrow->setHidden(true);
  spinner->startAnimating();
}

void ScheduleRefreshHeader::stopped() {
  arrow->setTransform(platform::AffineTransform::rotation(0));
  arrow->setHidden(false);
  text->setText(platform::localizedString("DragDown"));
  spinner->stopAnimating();
}

}  // namespace nimbra
