#include "schedule/ScheduleView.h"

#include <cmath>
#include <numbers>
#include <set>

#include "core/MobileData.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

namespace dates = platform::dates;
using platform::Color;
using platform::Rect;

namespace {

const Color kPageGrey = Color::rgb255(240, 240, 240);
const Color kBlue = Color::rgb255(1, 122, 253);
const Color kWeekdayGrey = Color::rgb255(107, 108, 108);
constexpr const char* kWeekdayKeys[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string tr(const char* key) { return platform::localizedString(key); }

std::shared_ptr<platform::Label> label(const Rect& frame, const platform::Font& font, const Color& colour,
                                       platform::TextAlignment alignment) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(font);
  l->setTextColor(colour);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(Color::clear());
  return l;
}

template <class T>
std::shared_ptr<T> tagged(const platform::View::Ptr& in, int tag) {
  return in ? std::dynamic_pointer_cast<T>(in->viewWithTag(tag)) : nullptr;
}

Color urgencyColour(const std::string& level) {
  if (level == "3") return Color::rgb255(203, 130, 255);
  if (level == "2") return Color::rgb255(255, 205, 92);
  return Color::rgb255(191, 190, 191);
}

}  // namespace

ScheduleView::ScheduleView() : month_(platform::Clock::now()) {}

std::shared_ptr<ScheduleView> ScheduleView::self() { return std::static_pointer_cast<ScheduleView>(shared_from_this()); }

void ScheduleView::setModuleInfo(const platform::Value& moduleInfo) {
  moduleInfo_ = ModuleAddress::fromDictionary(moduleInfo);
}

void ScheduleView::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  initView();
}

void ScheduleView::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  loadData();
  showView();
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

void ScheduleView::initView() {
  const double W = platform::Screen::width(), SH = platform::Screen::height();
  auto root = view();
  auto background = std::make_shared<platform::View>(Rect(0, 0, W, SH));
  background->setBackgroundColor(kPageGrey);
  root->addSubview(background);
  month_.setMode(ScheduleMonth::Mode::Month);

  // The module container places the page below the status bar and paints
  // the strip itself.
  titleView_ = MyNavBar::initWithFrame(Rect(0, 0, W, 44), "");
  titleView_->dropStatusStrip();
  root->addSubview(titleView_);
  dateView_ = std::make_shared<platform::View>(Rect(0, 44, W, 28));
  dateView_->setBackgroundColor(Color::white());
  root->addSubview(dateView_);
  weekView_ = std::make_shared<platform::View>(Rect(0, 72, W, 18));
  weekView_->setBackgroundColor(Color::white());
  root->addSubview(weekView_);

  const double H = month_.calendarHeight();
  calendarMirrorView_ = std::make_shared<platform::View>(Rect(0, 90, W, H));
  calendarView_ = std::make_shared<platform::View>(Rect(0, 90, W, H));
  for (const auto& grid : {calendarMirrorView_, calendarView_}) {
    grid->setBackgroundColor(Color::clear());
    grid->setClipsToBounds(true);
    buildGrid(grid);
    root->addSubview(grid);
  }
  for (auto* picture : {&mirrorLeft_, &mirrorMiddle_, &mirrorRight_}) {
    *picture = std::make_shared<platform::ImageView>(calendarView_->frame());
    (*picture)->setHidden(true);
    root->addSubview(*picture);
  }
  std::weak_ptr<ScheduleView> weak = self();
  pan_ = platform::PanGestureRecognizer::make([weak](platform::GestureRecognizer& g) {
    if (auto me = weak.lock()) me->handleGestureCalendar(static_cast<platform::PanGestureRecognizer&>(g));
  });
  platform::addGestureRecognizer(calendarView_, pan_);

  theTable_ = std::make_shared<platform::TableView>(Rect(0, 90 + H, W, SH - 110 - H));
  theTable_->setDataSource(self());
  theTable_->setDelegate(self());
  theTable_->setBackgroundColor(kPageGrey);
  theTable_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  // A short week can be pulled to reload too.
  theTable_->alwaysBounceVertical = true;
  root->addSubview(theTable_);
}

void ScheduleView::buildGrid(const platform::View::Ptr& container) {
  for (const auto& old : container->subviews()) old->removeFromSuperview();
  const double V = container->bounds().width();
  std::weak_ptr<ScheduleView> weak = self();
  for (int r = 0; r < 6; ++r) {
    auto row = std::make_shared<platform::View>(Rect(0, 32 * r, V, 32));
    row->setTag(kRowTagBase + r);
    row->setBackgroundColor(Color::white());
    for (int c = 0; c < 7; ++c) {
      auto cell = std::make_shared<platform::View>(Rect(3 + 45 * c, 0, 45, 32));
      cell->setTag(kCellTagBase + 7 * r + c);
      auto circle = std::make_shared<platform::ImageView>(Rect(4, 2, 32, 32));
      circle->setTag(kCircleTag);
      circle->layer().cornerRadius = 16;
      circle->setClipsToBounds(true);
      cell->addSubview(circle);
      auto mark = std::make_shared<platform::ImageView>(Rect(21, 24, 4, 4));
      mark->setTag(kMarkTag);
      mark->layer().cornerRadius = 2;
      mark->setClipsToBounds(true);
      cell->addSubview(mark);
      auto number = label(cell->bounds(), platform::Font::named("HelveticaNeue-Light", 16), kWeekdayGrey,
                          platform::TextAlignment::Center);
      number->setTag(kNumberTag);
      cell->addSubview(number);
      auto button = platform::Button::create(platform::ButtonType::Custom);
      button->setFrame(cell->bounds());
      button->setTag(kDayButtonTag);
      if (container == calendarView_)
        dayActions_.push_back(button->addTarget(
            [weak](platform::Control& sender) {
              if (auto me = weak.lock()) me->calendarDayBtnPressed(static_cast<platform::Button&>(sender));
            },
            platform::ControlEvent::TouchUpInside));
      cell->addSubview(button);
      row->addSubview(cell);
    }
    container->addSubview(row);
  }
}

platform::View::Ptr ScheduleView::dayCell(int n) const {
  return calendarView_ ? calendarView_->viewWithTag(kCellTagBase + n) : nullptr;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void ScheduleView::showView() {
  if (!isViewLoaded()) (void)view();
  const double V = view()->bounds().width();
  // The schedule's sync panel on the right of the window's drawer.
  if (auto window = platform::Window::keyWindow()) {
    if (auto drawer = std::dynamic_pointer_cast<platform::DrawerController>(window->rootViewController())) {
      auto panel = std::dynamic_pointer_cast<services::ScheduleSidePanel>(drawer->rightDrawerViewController());
      if (!drawer->rightDrawerViewController()) {
        panel = platform::ClassRegistry::shared().create<services::ScheduleSidePanel>(
            services::classname::kScheduleRight);
        if (panel) {
          panel->viewController()->view()->setFrame(Rect(0, 0, V * 2 / 3, view()->bounds().height()));
          drawer->setRightDrawerViewController(panel->viewController());
          drawer->setMaximumRightDrawerWidth(V * 2 / 3);
        }
      }
      if (panel) {
        panel->setFunctionDelegate(self());
        panel->setScheduleDelegate(self());
      }
    }
  }
  if (!titleView_->viewWithTag(kTitleTag)) {
    auto title = label(Rect(60, 7, V - 120, 30), platform::Font::named("MicrosoftYaHei", 20), Color::white(),
                       platform::TextAlignment::Center);
    title->setTag(kTitleTag);
    title->setText(tr("Schedule"));
    titleView_->addSubview(title);
  }
  showMonthLabel();
  layoutGrid(calendarView_, month_);
  colourGrid();
  if (!weekView_->viewWithTag(1)) {
    for (int i = 0; i < 7; ++i) {
      auto day = label(Rect(3 + 45 * i, 0, 45, 18), platform::Font::named("MicrosoftYaHei", 10), kWeekdayGrey,
                       platform::TextAlignment::Center);
      day->setTag(i + 1);
      day->setText(tr(kWeekdayKeys[i]));
      weekView_->addSubview(day);
    }
  }
  if (!refreshView_) {
    const double w = theTable_->bounds().width();
    refreshView_ = std::make_shared<platform::View>(Rect(0, -kRefreshHeight, w, kRefreshHeight));
    refreshView_->setBackgroundColor(Color::clear());
    auto text = label(Rect(0, 0, w, kRefreshHeight), platform::Font::boldSystemFont(12), kWeekdayGrey,
                      platform::TextAlignment::Center);
    text->setTag(kRefreshLabelTag);
    text->setText(tr("DragDown"));
    refreshView_->addSubview(text);
    auto arrow = std::make_shared<platform::ImageView>(Rect(12, 4, 27, 44));
    arrow->setTag(kRefreshArrowTag);
    arrow->setImage(platform::Image::named("refresh_arrow"));
    refreshView_->addSubview(arrow);
    auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
    spinner->setTag(kRefreshSpinnerTag);
    spinner->setFrame(Rect(16, 16, 20, 20));
    refreshView_->addSubview(spinner);
    theTable_->addSubview(refreshView_);
  }
}

void ScheduleView::showMonthLabel() {
  auto monthLabel = tagged<platform::Label>(dateView_, kMonthLabelTag);
  if (!monthLabel) {
    monthLabel = label(Rect(10, 2, 100, 28), platform::Font::named("Helvetica-Light", 16), Color::rgb255(0, 118, 255),
                       platform::TextAlignment::Left);
    monthLabel->setTag(kMonthLabelTag);
    dateView_->addSubview(monthLabel);
  }
  auto fade = platform::Transition::make(platform::TransitionType::Fade);
  fade->duration = 0.3;
  platform::LayerAnimations::add(monthLabel, fade, "changeTextTransition");
  monthLabel->setText(dates::format(month_.selectedDate(), "yyyy.M"));
}

void ScheduleView::layoutGrid(const platform::View::Ptr& container, const ScheduleMonth& model) {
  const double V = container->bounds().width();
  for (int r = 0; r < 6; ++r) {
    auto row = container->viewWithTag(kRowTagBase + r);
    if (!row) continue;
    row->setFrame(Rect(0, model.rowY(r), V, 32));
    for (int c = 0; c < 7; ++c) {
      const int n = 7 * r + c;
      auto cell = row->viewWithTag(kCellTagBase + n);
      if (!cell) continue;
      cell->setFrame(Rect(3 + 45 * c, 0, 45, 32));
      const auto look = model.dayLook(n, -1e12, {});
      if (auto circle = tagged<platform::ImageView>(cell, kCircleTag)) {
        circle->setFrame(Rect(7, 0, 32, 32));
        circle->setBackgroundColor(Color::clear());
        circle->layer().borderWidth = 0;
        circle->layer().borderColor = Color::clear();
      }
      if (auto mark = tagged<platform::ImageView>(cell, kMarkTag)) mark->setFrame(Rect(21, 24, 4, 4));
      if (auto number = tagged<platform::Label>(cell, kNumberTag)) {
        number->setFrame(cell->bounds());
        number->setText(look.number);
        number->setTextColor(look.numberColour);
      }
      if (auto button = cell->viewWithTag(kDayButtonTag)) button->setFrame(cell->bounds());
    }
  }
}

void ScheduleView::colourGrid() {
  const double today = platform::Clock::now();
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n) {
    auto cell = dayCell(n);
    if (!cell) continue;
    const auto look = month_.dayLook(n, today, datas_);
    if (auto circle = tagged<platform::ImageView>(cell, kCircleTag)) {
      circle->setBackgroundColor(look.circle == ScheduleMonth::Circle::Filled ? kBlue
                                 : look.circle == ScheduleMonth::Circle::Ring ? Color::white()
                                                                              : Color::clear());
      circle->layer().borderWidth = look.circle == ScheduleMonth::Circle::Ring ? 1.5 : 0;
      circle->layer().borderColor = look.circle == ScheduleMonth::Circle::Ring ? kBlue : Color::clear();
    }
    if (auto number = tagged<platform::Label>(cell, kNumberTag)) number->setTextColor(look.numberColour);
    if (auto mark = tagged<platform::ImageView>(cell, kMarkTag)) {
      mark->setBackgroundColor(look.markColour);
      mark->setHidden(!look.marked);
    }
  }
}

void ScheduleView::setupCalendarMirror() {
  ScheduleMonth previous(month_.previousPeriod()), next(month_.nextPeriod());
  previous.setMode(month_.mode());
  next.setMode(month_.mode());
  layoutGrid(calendarMirrorView_, previous);
  mirrorLeft_->setImage(platform::renderToImage(*calendarMirrorView_));
  layoutGrid(calendarMirrorView_, next);
  mirrorRight_->setImage(platform::renderToImage(*calendarMirrorView_));
  layoutGrid(calendarView_, month_);
  colourGrid();
  mirrorMiddle_->setImage(platform::renderToImage(*calendarView_));
}

std::vector<ScheduleData> ScheduleView::query(double end) const {
  ScheduleQuery q;
  q.user = MobileData::sharedInstance().login().resultServerCurrentId();
  q.start = month_.gridStart();
  q.end = end;
  return ScheduleStore().getSchedules(q);
}

void ScheduleView::loadData() {
  if (!isViewLoaded()) (void)view();
  datas_ = query(month_.gridEnd());
  setupCalendarMirror();
  theTable_->reloadData();
  for (int i = 0; i < 7; ++i)
    if (dates::isSameDay(month_.weekDay(i), month_.selectedDate())) {
      theTable_->scrollToRow(platform::IndexPath(0, i), platform::TableViewScrollPosition::Top, true);
      break;
    }
}

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

void ScheduleView::placePictures(bool show) {
  const Rect f = calendarView_->frame();
  mirrorLeft_->setFrame(Rect(-f.width(), f.minY(), f.width(), f.height()));
  mirrorMiddle_->setFrame(f);
  mirrorRight_->setFrame(Rect(f.width(), f.minY(), f.width(), f.height()));
  for (const auto& p : {mirrorLeft_, mirrorRight_, mirrorMiddle_}) {
    p->setHidden(!show);
    if (show) view()->bringSubviewToFront(p);
  }
}

void ScheduleView::calendarDayBtnPressed(platform::Button& button) {
  currSender_ = std::static_pointer_cast<platform::Button>(button.shared_from_this());
  auto cell = button.superview();
  if (!cell) return;
  currSenderDate_ = month_.gridDay(static_cast<int>(cell->tag()) - kCellTagBase);
  switchCalendar(*currSenderDate_);
}

// The day the button showed when it was tapped: the grid's cells are laid
// out again for every month, so the same button may show another day now.
void ScheduleView::reselectCurrentDay() {
  if (currSenderDate_) switchCalendar(*currSenderDate_);
}

void ScheduleView::switchCalendar(double date) {
  placePictures(true);
  const int slide = month_.slideForTap(date);
  auto settle = [weak = std::weak_ptr<ScheduleView>(self()), date, slide] {
    auto me = weak.lock();
    if (!me) return;
    me->placePictures(false);
    me->month_.setSelectedDate(date);
    me->showMonthLabel();
    if (slide != 0) me->layoutGrid(me->calendarView_, me->month_);
    me->colourGrid();
    me->loadData();
  };
  if (slide == 0) {
    settle();
    return;
  }
  const Rect f = calendarView_->frame();
  auto left = mirrorLeft_, middle = mirrorMiddle_, right = mirrorRight_;
  platform::Animation::animate(
      kSlideSeconds,
      [=] {
        const Rect l(-f.width(), f.minY(), f.width(), f.height()), r(f.width(), f.minY(), f.width(), f.height());
        if (slide < 0) {
          left->setFrame(f);
          middle->setFrame(r);
          right->setFrame(r);
        } else {
          right->setFrame(f);
          middle->setFrame(l);
          left->setFrame(l);
        }
      },
      [settle](bool) { settle(); });
}

void ScheduleView::handleGestureCalendar(platform::PanGestureRecognizer& pan) {
  const auto state = pan.state();
  auto root = view();
  if (state == platform::GestureState::Changed) {
    const platform::Point t = pan.translationInView(root.get());
    if (isLeftRightDraging_) {
      for (const auto& p : {mirrorLeft_, mirrorMiddle_, mirrorRight_}) {
        Rect f = p->frame();
        f.origin.x += t.x;
        p->setFrame(f);
      }
    } else if (isUpDownDraging_) {
      const double ty = t.y;
      Rect cal = calendarView_->frame();
      cal.size.height = std::clamp(cal.height() + ty, 32.0, 192.0);
      calendarView_->setFrame(cal);
      calendarMirrorView_->setFrame(cal);
      Rect table = theTable_->frame();
      const double y = std::clamp(table.minY() + ty, cal.minY() + 32, cal.minY() + 192);
      const double height = table.height() - ty;
      table.origin.y = y;
      if (y + height >= root->bounds().height()) table.size.height = height;
      theTable_->setFrame(table);
      const int k = month_.weekRow(month_.selectedDate());
      for (int r = 0; r < 6; ++r) {
        auto row = calendarView_->viewWithTag(kRowTagBase + r);
        if (!row) continue;
        Rect f = row->frame();
        f.origin.y = std::clamp(f.minY() + ty, 32.0 * (r - k), 32.0 * r);
        row->setFrame(f);
        if (auto mirror = calendarMirrorView_->viewWithTag(kRowTagBase + r)) mirror->setFrame(f);
      }
    } else {
      const platform::Point v = pan.velocityInView(root.get());
      if (std::abs(v.x) > std::abs(v.y)) {
        isLeftRightDraging_ = true;
        isUpDownDraging_ = false;
        placePictures(true);
        return;  // the first change decides and moves nothing
      }
      isLeftRightDraging_ = false;
      isUpDownDraging_ = true;
      return;
    }
    pan.setTranslation(platform::Point(0, 0), root.get());
    return;
  }
  if (state != platform::GestureState::Ended) return;
  std::weak_ptr<ScheduleView> weak = self();
  if (isLeftRightDraging_) {
    const int slide = ScheduleMonth::slideForDrag(mirrorMiddle_->frame().minX(), root->bounds().width());
    const Rect f = calendarView_->frame();
    auto left = mirrorLeft_, middle = mirrorMiddle_, right = mirrorRight_;
    platform::Animation::animate(
        kSlideSeconds,
        [=] {
          const Rect l(-f.width(), f.minY(), f.width(), f.height()), r(f.width(), f.minY(), f.width(), f.height());
          if (slide < 0) {
            left->setFrame(f);
            middle->setFrame(r);
            right->setFrame(r);
          } else if (slide > 0) {
            right->setFrame(f);
            middle->setFrame(l);
            left->setFrame(l);
          } else {
            middle->setFrame(f);
            left->setFrame(l);
            right->setFrame(r);
          }
        },
        [weak, slide](bool) {
          auto me = weak.lock();
          if (!me) return;
          me->placePictures(false);
          if (slide == 0) return;
          me->month_.endSideways(slide);
          me->showMonthLabel();
          me->layoutGrid(me->calendarView_, me->month_);
          me->colourGrid();
          me->loadData();
        });
    isLeftRightDraging_ = false;
    return;
  }
  const bool expand =
      ScheduleMonth::expandsAfterDrag(pan.velocityInView(root.get()).y, calendarView_->frame().height());
  ScheduleMonth target = month_;
  target.endVertical(expand);
  const double u = target.calendarHeight();
  const Rect cal = calendarView_->frame();
  const double pageHeight = root->bounds().height();
  auto calendar = calendarView_, mirror = calendarMirrorView_;
  auto table = theTable_;
  platform::Animation::animate(
      kSlideSeconds,
      [=] {
        calendar->setFrame(Rect(cal.minX(), cal.minY(), cal.width(), u));
        mirror->setFrame(Rect(cal.minX(), cal.minY(), cal.width(), u));
        table->setFrame(Rect(table->frame().minX(), cal.minY() + u, table->frame().width(), pageHeight - 110 - u));
        for (int r = 0; r < 6; ++r)
          for (const auto& grid : {calendar, mirror})
            if (auto row = grid->viewWithTag(kRowTagBase + r)) {
              Rect f = row->frame();
              f.origin.y = target.rowY(r);
              row->setFrame(f);
            }
      },
      [weak, expand](bool) {
        auto me = weak.lock();
        if (!me) return;
        me->layoutGrid(me->calendarView_, me->month_);
        me->colourGrid();
        me->showMonthLabel();
        me->setupCalendarMirror();
        if (expand) me->loadData();
      });
  month_.endVertical(expand);
  isUpDownDraging_ = false;
}

// ---------------------------------------------------------------------------
// The week's list
// ---------------------------------------------------------------------------

std::vector<ScheduleData> ScheduleView::entriesOfSection(int section) const {
  return ScheduleMonth::entriesOfDay(month_.weekDay(section), datas_);
}

int ScheduleView::numberOfRows(platform::TableView&, int section) {
  return std::max<int>(1, static_cast<int>(entriesOfSection(section).size()));
}

double ScheduleView::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  return ScheduleMonth::rowHeight(entriesOfSection(path.section), path.row);
}

platform::View::Ptr ScheduleView::viewForHeader(platform::TableView& table, int section) {
  auto header = std::make_shared<platform::View>(Rect(0, 0, table.bounds().width(), 25));
  header->setBackgroundColor(kPageGrey);
  const auto h = month_.header(section, platform::Clock::now());
  auto text = label(Rect(15, 2, 180, 23), platform::Font::named("MicrosoftYaHei", 14), h.colour,
                    platform::TextAlignment::Left);
  text->setText(h.text);
  header->addSubview(text);
  return header;
}

platform::TableViewCell::Ptr ScheduleView::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  const double v = table.bounds().width();
  const auto entries = entriesOfSection(path.section);
  const double c = ScheduleMonth::rowHeight(entries, path.row);
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    cell->setBackgroundColor(Color::clear());
    auto content = cell->contentView();
    auto add = [&](platform::View::Ptr view, int tag) {
      view->setTag(tag);
      content->addSubview(view);
    };
    add(std::make_shared<platform::View>(), 10001);
    add(std::make_shared<platform::View>(), 10002);
    add(std::make_shared<platform::View>(), 10003);
    add(std::make_shared<platform::ImageView>(platform::Image::named("icon_graywhite_left_triangle.png")), 10004);
    const auto font = platform::Font::named("MicrosoftYaHei", 14);
    add(label(Rect(), font, Color::rgb255(109, 109, 109), platform::TextAlignment::Center), 10005);
    add(label(Rect(), font, Color::rgb255(34, 34, 34), platform::TextAlignment::Left), 10006);
    add(std::make_shared<platform::ImageView>(platform::Image::named("icon_clock.png")), 10007);
    add(label(Rect(), font, Color::rgb255(139, 137, 137), platform::TextAlignment::Left), 10008);
    add(label(Rect(), font, Color::rgb255(139, 137, 137), platform::TextAlignment::Left), 10009);
  }
  cell->setFrame(Rect(0, 0, v, c));
  auto content = cell->contentView();
  auto line = content->viewWithTag(10001);
  line->setFrame(Rect(20, 0, 1, c));
  line->setBackgroundColor(Color::rgb255(225, 224, 224));
  auto dot = content->viewWithTag(10002);
  dot->setFrame(Rect(14, 14, 12, 12));
  dot->layer().cornerRadius = 6;
  dot->setClipsToBounds(true);
  auto card = content->viewWithTag(10003);
  card->setFrame(Rect(38, 5, v - 53, c - 10));
  card->setBackgroundColor(Color::white());
  card->layer().borderWidth = 1;
  card->layer().borderColor = Color::rgb255(227, 227, 227);
  content->viewWithTag(10004)->setFrame(Rect(29, 15, 10, 10));
  auto start = tagged<platform::Label>(content, 10005);
  start->setFrame(Rect(45, 8, 40, 24));
  auto title = tagged<platform::Label>(content, 10006);
  auto clock = content->viewWithTag(10007);
  clock->setFrame(Rect(62, 52, 17, 17));
  auto way = tagged<platform::Label>(content, 10008);
  way->setFrame(Rect(95, 48, v - 115, 24));
  auto times = tagged<platform::Label>(content, 10009);
  times->setFrame(Rect(95, 88, v - 115, 24));

  if (path.row >= static_cast<int>(entries.size())) {
    title->setFrame(Rect(45, 8, v - 115, 24));
    dot->setBackgroundColor(Color::rgb255(238, 238, 238));
    start->setText("");
    title->setText(tr("No schedule for the day"));
    way->setText("");
    times->setText("");
    for (const auto& hidden : {clock, platform::View::Ptr(way), platform::View::Ptr(times)}) hidden->setHidden(true);
    return cell;
  }
  const ScheduleData& e = entries[static_cast<size_t>(path.row)];
  title->setFrame(Rect(95, 8, v - 115, 24));
  dot->setBackgroundColor(urgencyColour(e.urgentlevel));
  const auto startTime = ScheduleStore::parseDate(e.startdate);
  start->setText(startTime ? dates::format(*startTime, "HH:mm") : "");
  title->setText(e.title);
  const bool reminds = c > ScheduleMonth::kEmptyRowHeight;
  for (const auto& shown : {clock, platform::View::Ptr(way), platform::View::Ptr(times)}) shown->setHidden(!reminds);
  way->setText(reminds ? ScheduleMonth::reminderWay(e.alarmway) : "");
  times->setText(reminds ? ScheduleMonth::reminderTimes(e.alarmstart, e.alarmend) : "");
  return cell;
}

void ScheduleView::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  // The rows as they are now, up to six weeks after the week's Sunday.
  datas_ = query(dates::add(month_.weekStart(), dates::Unit::Day, 41));
  const auto entries = entriesOfSection(path.section);
  if (path.row < static_cast<int>(entries.size()))
    gotoNewScheduleView(entries[static_cast<size_t>(path.row)], moduleInfo_);
  table.deselectRow(path, true);
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

void ScheduleView::addSchedule() {
  const double now = platform::Clock::now();
  ScheduleData e;
  e.startdate = dates::format(now, ScheduleStore::kDateFormat);
  e.enddate = dates::format(dates::add(now, dates::Unit::Day, 1), ScheduleStore::kDateFormat);
  e.canfinish = "0";
  e.canedit = "1";
  gotoNewScheduleView(e, moduleInfo_);
}

void ScheduleView::gotoNewScheduleView(const ScheduleData& entry, const ModuleAddress& address) {
  if (newScheduleVC_) newScheduleVC_->viewController()->view()->removeFromSuperview();
  auto form = makeScheduleNewForm();
  newScheduleVC_ = form;
  if (!form) return;
  form->setScheduleData(entry);
  form->setModuleInfoDictionary(address);
  form->setFunctionDelegate(std::static_pointer_cast<ScheduleFormHost>(self()));
  auto window = platform::Window::keyWindow();
  if (!window) return;
  auto formView = form->viewController()->view();
  formView->setFrame(Rect(0, 20, platform::Screen::width(), platform::Screen::height() - 20));
  window->addSubview(formView);
  auto push = platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromRight);
  push->duration = 0.3;
  platform::LayerAnimations::add(window, push);
}

// ---------------------------------------------------------------------------
// Pull to reload
// ---------------------------------------------------------------------------

void ScheduleView::scrollViewWillBeginDragging(platform::ScrollView&) {
  if (!isLoading_) isDragging_ = true;
}

void ScheduleView::scrollViewDidScroll(platform::ScrollView& s) {
  const double y = s.contentOffset().y;
  if (isLoading_) {
    if (y > 0) s.setContentInset(platform::EdgeInsets(0, 0, 0, 0));
    else if (y >= -kRefreshHeight) s.setContentInset(platform::EdgeInsets(-y, 0, 0, 0));
    return;
  }
  if (!isDragging_ || y >= 0 || !refreshView_) return;
  auto text = tagged<platform::Label>(refreshView_, kRefreshLabelTag);
  auto arrow = refreshView_->viewWithTag(kRefreshArrowTag);
  const bool release = ScheduleMonth::pullStartsReload(y);
  if (text) text->setText(tr(release ? "ReleaseScreen" : "DragDown"));
  if (arrow) arrow->setTransform(platform::AffineTransform::rotation(release ? std::numbers::pi : 0));
}

void ScheduleView::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (isLoading_) return;
  isDragging_ = false;
  if (ScheduleMonth::pullStartsReload(s.contentOffset().y)) startLoading();
}

void ScheduleView::startLoading() {
  isLoading_ = true;
  theTable_->setContentInset(platform::EdgeInsets(kRefreshHeight, 0, 0, 0));
  if (auto text = tagged<platform::Label>(refreshView_, kRefreshLabelTag)) text->setText(tr("Loading"));
  if (auto arrow = refreshView_->viewWithTag(kRefreshArrowTag)) arrow->setHidden(true);
  if (auto spinner = tagged<platform::ActivityIndicator>(refreshView_, kRefreshSpinnerTag)) spinner->startAnimating();
  refresh();
}

void ScheduleView::stopLoading() {
  isLoading_ = false;
  theTable_->setContentInset(platform::EdgeInsets(0, 0, 0, 0));
  if (!refreshView_) return;
  if (auto arrow = refreshView_->viewWithTag(kRefreshArrowTag)) {
    arrow->setTransform(platform::AffineTransform::rotation(0));
    arrow->setHidden(false);
  }
  if (auto text = tagged<platform::Label>(refreshView_, kRefreshLabelTag)) text->setText(tr("DragDown"));
  if (auto spinner = tagged<platform::ActivityIndicator>(refreshView_, kRefreshSpinnerTag)) spinner->stopAnimating();
}

void ScheduleView::refresh() {
  const std::string first = dates::format(month_.monthFirst(), ScheduleStore::kDayFormat);
  const std::string last = dates::format(month_.monthLast(), ScheduleStore::kDayFormat) + " 23:59:59";
  // The rows of the month that came from the server, as they are before
  // the reply: those the reply replaces get new local ids; those it no
  // longer lists keep theirs and go once it has answered.
  std::set<std::string> before;
  for (const ScheduleData& e : query(month_.gridEnd()))
    if (!e.EID.empty() && e.startdate >= first && e.startdate <= last) before.insert(e.ID);
  const unsigned serial = ++reloadSerial_;
  std::weak_ptr<ScheduleView> weak = self();
  ScheduleServer().loadScheduleData(
      dates::format(month_.gridStart(), ScheduleStore::kDayFormat),
      dates::format(month_.gridEnd(), ScheduleStore::kDayFormat),
      [weak, before, serial, first, last](platform::Result<void> loaded) {
        auto finish = [weak, serial] {
          auto me = weak.lock();
          if (!me) return;
          me->loadData();
          // Each reload ends the header unless a newer one has taken it over
          // (which ends it in turn).
          if (serial == me->reloadSerial_) me->stopLoading();
        };
        if (!loaded) {
          // The month stays as it was.
          finish();
          return;
        }
        platform::postTaskAndReply(
            ScheduleServer::storeQueue(),
            [store = ScheduleStore::current(), before, first, last] {
              std::vector<ScheduleData> gone;
              ScheduleQuery all;
              all.includeDeleted = true;
              for (const ScheduleData& e : store.getSchedules(all))
                if (before.count(e.ID) && e.startdate >= first && e.startdate <= last) gone.push_back(e);
              // Entries the server no longer lists; their device events stay.
              if (!gone.empty()) (void)store.deleteScheduleData(gone, ScheduleStore::Events::Keep);  // a failed delete leaves them for the next reload
            },
            finish);
      });
}

}  // namespace nimbra
