/*
 * Builds the calendar's cells twice, lays them out and colours them from a ScheduleMonth, and
 * keeps three pictures that stand over the live grid while a period slides past. build has to come
 * first, since the other methods work on its views or queue work that does. colour and setupMirror
 * mark pictures as due in due_; drawLater and drawDue then draw them one by one, or
 * placePictures(true) draws what is left at once. After that dragPictures and slide move the
 * pictures, and placePictures(false) uncovers the grid.
 */
#include "schedule/ScheduleGrid.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

// The same values as kBlue in ScheduleMonth.cpp, which colours the marks and headers; the two have
// to change together to keep matching.
const Color kGridBlue = Color::rgb255(1, 122, 253);
const Color kDayGrey = Color::rgb255(107, 108, 108);

}  // namespace

void ScheduleGrid::build(platform::View& root, const Rect& frame, std::function<void(int n)> tapped) {
  // The order of adding decides the depth: the mirror lies under the grid, and the pictures added
  // below lie over both.
  for (Grid* g : {&mirror, &grid}) {
    g->view = std::make_shared<platform::View>(frame);
    g->view->setBackgroundColor(Color::clear());
    g->view->setClipsToBounds(true);
    // Only the grid the user touches hears its buttons.
    buildGrid(*g, g == &grid ? tapped : nullptr);
    root.addSubview(g->view);
  }
  for (auto* picture : {&left, &middle, &right}) {
    *picture = std::make_shared<platform::ImageView>(frame);
    (*picture)->setHidden(true);
    root.addSubview(*picture);
  }
}

void ScheduleGrid::buildGrid(Grid& g, const std::function<void(int n)>& tapped) {
  const double V = g.view->bounds().width();
  for (int r = 0; r < 6; ++r) {
    auto row = std::make_shared<platform::View>(Rect(0, 32 * r, V, 32));
    row->setTag(kRowTagBase + r);
    row->setBackgroundColor(Color::white());
    g.rows[static_cast<size_t>(r)] = row;
    for (int c = 0; c < 7; ++c) {
      // Days count along the rows: row 2, column 3 is day 7 × 2 + 3 = 17, at x = 3 + 45 × 3 = 138.
      const int n = 7 * r + c;
      DayCell& day = g.cells[static_cast<size_t>(n)];
      day.view = std::make_shared<platform::View>(Rect(3 + 45 * c, 0, 45, 32));
      day.view->setTag(kCellTagBase + n);
      day.circle = std::make_shared<platform::ImageView>(Rect(4, 2, 32, 32));
      day.circle->setTag(kCircleTag);
      day.circle->layer().cornerRadius = 16;
      day.circle->setClipsToBounds(true);
      day.view->addSubview(day.circle);
      day.mark = std::make_shared<platform::ImageView>(Rect(21, 24, 4, 4));
      day.mark->setTag(kMarkTag);
      day.mark->layer().cornerRadius = 2;
      day.mark->setClipsToBounds(true);
      day.view->addSubview(day.mark);
      day.number = std::make_shared<platform::Label>(day.view->bounds());
      day.number->setFont(platform::Font::named("HelveticaNeue-Light", 16));
      day.number->setTextColor(kDayGrey);
      day.number->setTextAlignment(platform::TextAlignment::Center);
      day.number->setBackgroundColor(Color::clear());
      day.number->setTag(kNumberTag);
      day.view->addSubview(day.number);
      day.button = platform::Button::create(platform::ButtonType::Custom);
      day.button->setFrame(day.view->bounds());
      day.button->setTag(kDayButtonTag);
      // The subscription is kept in actions_ for as long as this object lives. The handler copies
      // tapped and n, so it does not depend on build's arguments.
      if (tapped)
        actions_.push_back(day.button->addTarget([tapped, n](platform::Control&) { tapped(n); },
                                                 platform::ControlEvent::TouchUpInside));
      day.view->addSubview(day.button);
      row->addSubview(day.view);
    }
    g.view->addSubview(row);
  }
}

// Sets the texts and places of either grid, and clears the circles. Entry marks get no colour
// here, so the live grid needs colour afterwards.
void ScheduleGrid::layout(Grid& g, const ScheduleMonth& model) {
  const double V = g.view->bounds().width();
  for (int r = 0; r < 6; ++r) {
    // In week mode the rows above the selected week get a negative y and are cut off by the grid's
    // clipping, which leaves that week at the top.
    g.rows[static_cast<size_t>(r)]->setFrame(Rect(0, model.rowY(r), V, 32));
    for (int c = 0; c < 7; ++c) {
      const int n = 7 * r + c;
      DayCell& day = g.cells[static_cast<size_t>(n)];
      day.view->setFrame(Rect(3 + 45 * c, 0, 45, 32));
      // A today far before any day shown and an empty index: no cell can come out as today or as
      // marked.
      const auto look = model.dayLook(n, -1e12, ScheduleDayIndex());
      day.circle->setFrame(Rect(7, 0, 32, 32));
      day.circle->setBackgroundColor(Color::clear());
      day.circle->layer().borderWidth = 0;
      day.circle->layer().borderColor = Color::clear();
      day.mark->setFrame(Rect(21, 24, 4, 4));
      day.number->setFrame(day.view->bounds());
      day.number->setText(look.number);
      day.number->setTextColor(look.numberColour);
      day.button->setFrame(day.view->bounds());
    }
  }
}

// Touches colours and marks only. The numbers and row places must already be those of month, from
// a layout with the same period and mode.
void ScheduleGrid::colour(const ScheduleMonth& month, const ScheduleDayIndex& entries, double today) {
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n) {
    DayCell& day = grid.cells[static_cast<size_t>(n)];
    const auto look = month.dayLook(n, today, entries);
    const bool ring = look.circle == ScheduleMonth::Circle::Ring;
    day.circle->setBackgroundColor(look.circle == ScheduleMonth::Circle::Filled ? kGridBlue
                                   : ring                                       ? Color::white()
                                                                                : Color::clear());
    day.circle->layer().borderWidth = ring ? 1.5 : 0;
    day.circle->layer().borderColor = ring ? kGridBlue : Color::clear();
    day.number->setTextColor(look.numberColour);
    day.mark->setBackgroundColor(look.markColour);
    day.mark->setHidden(!look.marked);
  }
  // The middle picture is a copy of the live grid, so new colours make it stale; the side pictures
  // do not depend on them.
  due_[1] = true;
  drawLater();
}

void ScheduleGrid::setupMirror(const ScheduleMonth& month) {
  previous_.emplace(month.previousPeriod());
  next_.emplace(month.nextPeriod());
  // The neighbours are made from a date alone, so the mode has to be handed on, or a week's
  // neighbours might be laid out as months.
  previous_->setMode(month.mode());
  next_->setMode(month.mode());
  due_ = {true, true, true};
  drawLater();
}

void ScheduleGrid::drawDue(bool all) {
  for (size_t i = 0; i < due_.size(); ++i) {
    if (!due_[i]) continue;
    // Cleared before the period is looked at, so a side without a period is passed over and not
    // queued again and again.
    due_[i] = false;
    if (i == 1) {
      middle->setImage(platform::renderToImage(*grid.view));
    } else {
      const std::optional<ScheduleMonth>& period = i == 0 ? previous_ : next_;
      if (!period) continue;
      // One mirror serves both sides: it is laid out and rendered in the same step, before the
      // other period can overwrite it.
      layout(mirror, *period);
      (i == 0 ? left : right)->setImage(platform::renderToImage(*mirror.view));
    }
    if (!all) break;
  }
  // After a single drawing this queues the next one, so three due pictures take three main-loop
  // items. With all set nothing is left to queue.
  if (!picturesReady()) drawLater();
}

void ScheduleGrid::drawLater() {
  if (drawQueued_ || picturesReady()) return;
  drawQueued_ = true;
  // The item holds only a weak pointer, so a grid destroyed before it runs is left alone. The
  // queued flag is cleared before drawing, because drawDue may need to queue the next item.
  platform::dispatchMain([weak = weakFactory_.weak()] {
    ScheduleGrid* me = weak.get();
    if (!me) return;
    me->drawQueued_ = false;
    me->drawDue(false);
  });
}

void ScheduleGrid::placePictures(bool show) {
  // Drawn before the pictures are unhidden, so no stale period comes into sight. An item still
  // queued then finds nothing due.
  if (show) drawDue(true);
  const Rect f = grid.view->frame();
  left->setFrame(Rect(-f.width(), f.minY(), f.width(), f.height()));
  middle->setFrame(f);
  right->setFrame(Rect(f.width(), f.minY(), f.width(), f.height()));
  // The middle picture is brought forward last and ends up on top of its neighbours.
  for (const auto& p : {left, right, middle}) {
    p->setHidden(!show);
    if (show)
      if (auto root = p->superview()) root->bringSubviewToFront(p);
  }
}

// Ends at fixed frames, whatever dragPictures did before. With by = -1 the left picture takes the
// grid's place and the middle one leaves to the right. settled is called without a test, so it
// must hold a function.
void ScheduleGrid::slide(int by, std::function<void()> settled) {
  const Rect f = grid.view->frame();
  auto l = left, m = middle, r = right;
  platform::Animation::animate(
      kSlideSeconds,
      [=] {
        const Rect before(-f.width(), f.minY(), f.width(), f.height()), after(f.width(), f.minY(), f.width(), f.height());
        if (by < 0) {
          l->setFrame(f);
          m->setFrame(after);
          r->setFrame(after);
        } else if (by > 0) {
          r->setFrame(f);
          m->setFrame(before);
          l->setFrame(before);
        } else {
          m->setFrame(f);
          l->setFrame(before);
          r->setFrame(after);
        }
      },
      [settled = std::move(settled)](bool) { settled(); });
}

// Each dx adds to where the pictures are now, so callers pass the movement since the last call,
// not the whole drag.
void ScheduleGrid::dragPictures(double dx) {
  for (const auto& p : {left, middle, right}) {
    Rect f = p->frame();
    f.origin.x += dx;
    p->setFrame(f);
  }
}

// Only the height changes; the rows stay where layout put them and the clipping hides what no
// longer fits.
void ScheduleGrid::setHeight(double height) {
  for (Grid* g : {&grid, &mirror}) {
    Rect f = g->view->frame();
    f.size.height = height;
    g->view->setFrame(f);
  }
}

}  // namespace nimbra
