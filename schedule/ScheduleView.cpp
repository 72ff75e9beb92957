/*
 * Builds and drives a calendar page with a list beneath it. Taps, drags and pulls change month_ or
 * start a reload; the grid is then laid out and coloured from month_ and days_, which also feed
 * the table's rows. loadData asks readAside for a read on the store's queue, and showRead puts the
 * answer into days_ and redraws, so a change of period first shows with the entries filed before
 * it. The read serial and the grid's start decide whether an answer still counts. The views must
 * exist before anything is drawn, so the entry points that can come early call view() first.
 */
#include "schedule/ScheduleView.h"

#include <cmath>

#include "core/Session.h"
#include "core/Registry.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "schedule/ScheduleFormRows.h"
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
// Localization keys in column order, Sunday first; the index is also the column in showView, so
// the order must match the grid's.
constexpr const char* kWeekdayKeys[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string tr(const char* key) { return platform::localizedString(key); }

std::shared_ptr<platform::Label> label(const Rect& frame, const platform::Font& font, const Color& colour,
                                       platform::TextAlignment alignment) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(font);
  l->setTextColor(colour);
  l->setTextAlignment(alignment);
  // Clear, so that the colour of the strip or header behind the text shows through.
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

ScheduleView::ScheduleView() : month_(platform::Clock::now()) {
  // The automatic sync finds the login's schedule page (the registry's
  // services::SchedulePage) through this.
  ScheduleModuleInfo::setRegisteredPage([] {
    // Looked up at each call and capturing nothing, so the provider doesn't keep this page alive.
    // With no page registered, or one that is not a ScheduleModuleInfo, the cast gives null and
    // the caller must expect it.
    auto pages = services::Registry::get<services::SchedulePage>();
    return std::dynamic_pointer_cast<ScheduleModuleInfo>(pages ? pages->schedulePage() : nullptr);
  });
}

// Needs the page to be owned by a shared_ptr already, so it can't be called from the constructor;
// initView, which uses it, waits for viewDidLoad.
std::shared_ptr<ScheduleView> ScheduleView::self() { return std::static_pointer_cast<ScheduleView>(shared_from_this()); }

void ScheduleView::setModuleInfo(const platform::Value& moduleInfo) {
  moduleInfo_ = ModuleAddress::fromDictionary(moduleInfo);
}

void ScheduleView::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // The page draws its own bar (titleView_), so the navigation controller's would be a second one.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  initView();
  // A row's tap opens the form: its pictures are decoded aside meanwhile.
  ScheduleFormRows::decodePicturesAhead();
}

void ScheduleView::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // The read answers later, so showView draws at once with the entries held now and showRead
  // redraws when the new ones land.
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
  // Set before calendarHeight is read below, since the frames of both the grid and the table are
  // sized from it.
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
  // The page owns the grid and the recognizer that keep these callbacks; a strong pointer in them
  // would form a cycle and the page would never be freed.
  std::weak_ptr<ScheduleView> weak = self();
  grid_.build(*root, Rect(0, 90, W, H), [weak](int n) {
    if (auto me = weak.lock()) me->calendarDayBtnPressed(*me->grid_.grid.cells[static_cast<size_t>(n)].button);
  });
  pan_ = platform::PanGestureRecognizer::make([weak](platform::GestureRecognizer& g) {
    if (auto me = weak.lock()) me->handleGestureCalendar(static_cast<platform::PanGestureRecognizer&>(g));
  });
  // Attached to the grid's view, which exists only after build, so drags on the list don't reach
  // handleGestureCalendar.
  platform::addGestureRecognizer(grid_.grid.view, pan_);

  // The bars above take 44 + 28 + 18 = 90, and 20 more is left off the height. With H at 192 and a
  // screen 568 high, the table starts at 282, is 266 high and ends at 548.
  theTable_ = std::make_shared<platform::TableView>(Rect(0, 90 + H, W, SH - 110 - H));
  theTable_->setDataSource(self());
  theTable_->setDelegate(self());
  theTable_->setBackgroundColor(kPageGrey);
  theTable_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  // A short week can be pulled to reload too.
  theTable_->alwaysBounceVertical = true;
  root->addSubview(theTable_);
}

platform::View::Ptr ScheduleView::dayCell(int n) const {
  // Null before the grid is built and for n outside 0 to kGridDays - 1, so callers can probe
  // without checking first.
  if (!grid_.grid.view || n < 0 || n >= ScheduleMonth::kGridDays) return nullptr;
  return grid_.grid.cells[static_cast<size_t>(n)].view;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void ScheduleView::showView() {
  // Called for its side effect: loading the view runs initView, and the code below uses
  // titleView_, weekView_ and theTable_ without checking them.
  if (!isViewLoaded()) (void)view();
  const double V = view()->bounds().width();
  // The schedule's sync panel on the right of the window's drawer.
  if (auto window = platform::Window::keyWindow()) {
    if (auto drawer = std::dynamic_pointer_cast<platform::DrawerController>(window->rootViewController())) {
      auto panel = std::dynamic_pointer_cast<services::ScheduleSidePanel>(drawer->rightDrawerViewController());
      // A panel is created only when the drawer's right side is empty. If another kind of
      // controller sits there, the cast above gave null and it is left alone; an existing panel is
      // kept and only its delegates are pointed at this page. The width is two thirds of the page,
      // so 375 gives 250.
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
  // showView runs at every appearance, so the title, the weekday names and the pull header are
  // each built only the first time.
  if (!titleLabel_) {
    auto title = titleLabel_ = label(Rect(60, 7, V - 120, 30), platform::Font::named("MicrosoftYaHei", 20), Color::white(),
                       platform::TextAlignment::Center);
    title->setTag(kTitleTag);
    title->setText(tr("Schedule"));
    titleView_->addSubview(title);
  }
  showMonthLabel();
  ScheduleGrid::layout(grid_.grid, month_);
  grid_.colour(month_, days_, platform::Clock::now());
  if (weekView_->subviews().empty()) {
    for (int i = 0; i < 7; ++i) {
      // Columns are 45 wide from x = 3, so the last one (i = 6) runs from 273 to 318.
      auto day = label(Rect(3 + 45 * i, 0, 45, 18), platform::Font::named("MicrosoftYaHei", 10), kWeekdayGrey,
                       platform::TextAlignment::Center);
      day->setTag(i + 1);
      day->setText(tr(kWeekdayKeys[i]));
      weekView_->addSubview(day);
    }
  }
  if (!refreshView_) {
    refreshView_ = std::make_shared<ScheduleRefreshHeader>(theTable_->bounds().width());
    theTable_->addSubview(refreshView_);
  }
}

void ScheduleView::showMonthLabel() {
  if (!monthLabel_) {
    monthLabel_ = label(Rect(10, 2, 100, 28), platform::Font::named("Helvetica-Light", 16), Color::rgb255(0, 118, 255),
                       platform::TextAlignment::Left);
    monthLabel_->setTag(kMonthLabelTag);
    dateView_->addSubview(monthLabel_);
  }
  // The fade is added before the text is set, so that it covers the change from the old month to
  // the new.
  auto fade = platform::Transition::make(platform::TransitionType::Fade);
  fade->duration = 0.3;
  platform::LayerAnimations::add(monthLabel_, fade, "changeTextTransition");
  // Names the selected day's month, not that of the grid's first cell, which may belong to the
  // month before. A day in March 2024 reads 2024.3.
  monthLabel_->setText(dates::format(month_.selectedDate(), "yyyy.M"));
}

void ScheduleView::readAside(double end, std::function<void(ScheduleView&, ScheduleDayIndex)> landed) {
  if (!isViewLoaded()) (void)view();
  ScheduleQuery q;
  // The user and the period are fixed here, before the task is queued; a later change of month_
  // doesn't alter a read under way.
  q.user = Session::current().login().resultServerCurrentId();
  q.start = month_.gridStart();
  q.end = end;
  std::vector<double> midnights;
  // Runs one past the last cell on purpose: the extra midnight closes the last day.
  for (int n = 0; n <= ScheduleMonth::kGridDays; ++n) midnights.push_back(month_.gridDay(n));
  ++readsUnderWay_;
  std::weak_ptr<ScheduleView> weak = self();
  // The first function runs on the store's queue and works only on what it captured, never on the
  // page; it is mutable so that the midnights can be moved out. The second one gets the index back
  // and may touch the page.
  platform::postTaskAndReply(
      ScheduleServer::storeQueue(),
      [store = ScheduleStore::current(), q, midnights = std::move(midnights)]() mutable {
        // Each day lists its entries in time order (the store gives them by
        // the start's full date, so one begun the day before would lead the
        // list).
        return ScheduleDayIndex(ScheduleMonth::inDayOrder(store.getSchedules(q)), std::move(midnights));
      },
      [weak, landed = std::move(landed)](ScheduleDayIndex read) {
        auto me = weak.lock();
        if (!me) return;
        // Lowered before landed runs, so the callback already sees a count without this read. If
        // the page has gone, the answer is dropped whole.
        --me->readsUnderWay_;
        landed(*me, std::move(read));
      });
}

void ScheduleView::loadData() {
  // Raising the serial outdates each earlier load: with loads 4 and 5 under way, the answer to 4
  // finds readSerial_ at 5 and is dropped. Reads made straight through readAside leave the serial
  // alone and so outdate nothing.
  const uint64_t serial = ++readSerial_;
  readAside(month_.gridEnd(), [serial, gridStart = month_.gridStart()](ScheduleView& me, ScheduleDayIndex read) {
    me.showRead(serial, gridStart, std::move(read));
  });
}

void ScheduleView::showRead(uint64_t serial, double gridStart, ScheduleDayIndex read) {
  // An older read, or one of a period no longer shown, lands nowhere: the
  // newer read shows in its turn.
  if (serial != readSerial_ || gridStart != month_.gridStart()) return;
  // Must come before the colouring and reloadData, which both look entries up in days_.
  days_ = std::move(read);
  ScheduleGrid::layout(grid_.grid, month_);
  grid_.colour(month_, days_, platform::Clock::now());
  grid_.setupMirror(month_);
  theTable_->reloadData();
  for (int i = 0; i < 7; ++i)
    if (dates::isSameDay(month_.weekDay(i), month_.selectedDate())) {
      // Row 0 exists even on a day without entries, because numberOfRows never returns less than
      // 1. If the selected day is not in the listed week, the list stays where it is.
      theTable_->scrollToRow(platform::IndexPath(0, i), platform::TableViewScrollPosition::Top, true);
      break;
    }
}

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

void ScheduleView::calendarDayBtnPressed(platform::Button& button) {
  currSender_ = std::static_pointer_cast<platform::Button>(button.shared_from_this());
  int tapped = -1;
  // Finds the cell by the button's address. A button from outside the grid is still kept as
  // currSender_, but no day is chosen and currSenderDate_ keeps its value.
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
    if (grid_.grid.cells[static_cast<size_t>(n)].button.get() == &button) tapped = n;
  if (tapped < 0) return;
  currSenderDate_ = month_.gridDay(tapped);
  switchCalendar(*currSenderDate_);
}

// The day the button showed when it was tapped: the grid's cells are laid
// out again for every month, so the same button may show another day now.
void ScheduleView::reselectCurrentDay() {
  if (currSenderDate_) switchCalendar(*currSenderDate_);
}

void ScheduleView::showDay(double day) {
  (void)view();  // the grid is built with the view
  // Kept as if the day had been tapped, so reselectCurrentDay comes back to it; currSender_ is not
  // changed.
  currSenderDate_ = day;
  switchCalendar(day);
}

void ScheduleView::switchCalendar(double date) {
  // Zero means the day can be chosen without moving the grid, and settle runs at once. Otherwise
  // the grid slides first and month_ takes the new date only in settle, after the slide.
  const int slide = month_.slideForTap(date);
  auto settle = [weak = std::weak_ptr<ScheduleView>(self()), date, slide] {
    auto me = weak.lock();
    if (!me) return;
    me->grid_.placePictures(false);
    // The label, the layout and the colours are all taken from month_, so the date has to be set
    // before them. The marks come from the old days_ until the read started at the end lands.
    me->month_.setSelectedDate(date);
    me->showMonthLabel();
    if (slide != 0) ScheduleGrid::layout(me->grid_.grid, me->month_);
    me->grid_.colour(me->month_, me->days_, platform::Clock::now());
    me->loadData();
  };
  if (slide == 0) {
    settle();
    return;
  }
  // Puts the pictures in place for the slide; settle takes them away again with false.
  grid_.placePictures(true);
  grid_.slide(slide, settle);
}

// The first change picks an axis, later changes move the views by the step since the last one, and
// the end animates to a resting position. The two drag flags carry the chosen axis between calls
// and are cleared at the end, so the next drag chooses afresh.
void ScheduleView::handleGestureCalendar(platform::PanGestureRecognizer& pan) {
  const auto state = pan.state();
  auto root = view();
  if (state == platform::GestureState::Changed) {
    const platform::Point t = pan.translationInView(root.get());
    if (isLeftRightDraging_) {
      grid_.dragPictures(t.x);
    } else if (isUpDownDraging_) {
      const double ty = t.y;
      Rect cal = grid_.grid.view->frame();
      // Between one row of 32 and six rows, 6 * 32 = 192.
      cal.size.height = std::clamp(cal.height() + ty, 32.0, 192.0);
      grid_.setHeight(cal.height());
      Rect table = theTable_->frame();
      // The table's top follows the finger but stays 32 to 192 below the calendar's top: with that
      // at 90, between 122 and 282.
      const double y = std::clamp(table.minY() + ty, cal.minY() + 32, cal.minY() + 192);
      const double height = table.height() - ty;
      table.origin.y = y;
      // The new height is taken only if the table still reaches the page's bottom. With a table
      // from 282 to 548 on a page 548 high, a step of 10 down leaves the top clamped at 282 and
      // would end it at 538, so the height stays 266.
      if (y + height >= root->bounds().height()) table.size.height = height;
      theTable_->setFrame(table);
      const int k = month_.weekRow(month_.selectedDate());
      for (int r = 0; r < 6; ++r) {
        Rect f = grid_.grid.rows[static_cast<size_t>(r)]->frame();
        // Row r rests at 32 * r unfolded and 32 * (r - k) folded, where k is the selected week's
        // row, so row k ends at 0. With k = 2, row 4 moves between 128 and 64 and row 0 between 0
        // and -64.
        f.origin.y = std::clamp(f.minY() + ty, 32.0 * (r - k), 32.0 * r);
        grid_.grid.rows[static_cast<size_t>(r)]->setFrame(f);
        grid_.mirror.rows[static_cast<size_t>(r)]->setFrame(f);
      }
    } else {
      const platform::Point v = pan.velocityInView(root.get());
      // The faster axis wins, and a tie counts as vertical. The return skips the reset further
      // down, so this first movement is still contained in the next change's translation.
      if (std::abs(v.x) > std::abs(v.y)) {
        isLeftRightDraging_ = true;
        isUpDownDraging_ = false;
        grid_.placePictures(true);
        return;  // the first change decides and moves nothing
      }
      isLeftRightDraging_ = false;
      isUpDownDraging_ = true;
      return;
    }
    // Makes the next translation a step from here. The code above adds it to the current frames,
    // so a running total would be counted again at each change.
    pan.setTranslation(platform::Point(0, 0), root.get());
    return;
  }
  if (state != platform::GestureState::Ended) return;
  std::weak_ptr<ScheduleView> weak = self();
  if (isLeftRightDraging_) {
    // Decided by how far the middle picture has been dragged against the page's width. Zero lets
    // it slide back, and the callback then only removes the pictures.
    const int slide = ScheduleMonth::slideForDrag(grid_.middle->frame().minX(), root->bounds().width());
    grid_.slide(slide, [weak, slide] {
      auto me = weak.lock();
      if (!me) return;
      me->grid_.placePictures(false);
      if (slide == 0) return;
      // Moves month_ first, since the label, the layout, the colours and the read all take their
      // period from it.
      me->month_.endSideways(slide);
      me->showMonthLabel();
      ScheduleGrid::layout(me->grid_.grid, me->month_);
      me->grid_.colour(me->month_, me->days_, platform::Clock::now());
      me->loadData();
    });
    isLeftRightDraging_ = false;
    return;
  }
  const bool expand =
      ScheduleMonth::expandsAfterDrag(pan.velocityInView(root.get()).y, grid_.grid.view->frame().height());
  // A copy is folded or unfolded to learn the final height and row positions while month_ itself
  // still has its old mode.
  ScheduleMonth target = month_;
  target.endVertical(expand);
  const double u = target.calendarHeight();
  const Rect cal = grid_.grid.view->frame();
  const double pageHeight = root->bounds().height();
  auto calendar = grid_.grid.view, mirror = grid_.mirror.view;
  // The grid's rows come first and the mirror's after them, so i % 6 gives the row in either:
  // index 8 is row 2 of the mirror.
  std::vector<platform::View::Ptr> rows(grid_.grid.rows.begin(), grid_.grid.rows.end());
  rows.insert(rows.end(), grid_.mirror.rows.begin(), grid_.mirror.rows.end());
  auto table = theTable_;
  platform::Animation::animate(
      kSlideSeconds,
      [=] {
        calendar->setFrame(Rect(cal.minX(), cal.minY(), cal.width(), u));
        mirror->setFrame(Rect(cal.minX(), cal.minY(), cal.width(), u));
        table->setFrame(Rect(table->frame().minX(), cal.minY() + u, table->frame().width(), pageHeight - 110 - u));
        for (size_t i = 0; i < rows.size(); ++i) {
          Rect f = rows[i]->frame();
          f.origin.y = target.rowY(static_cast<int>(i % 6));
          rows[i]->setFrame(f);
        }
      },
      [weak, expand](bool) {
        auto me = weak.lock();
        if (!me) return;
        ScheduleGrid::layout(me->grid_.grid, me->month_);
        me->grid_.colour(me->month_, me->days_, platform::Clock::now());
        me->showMonthLabel();
        me->grid_.setupMirror(me->month_);
        // Only unfolding reads the store again; after a fold the page goes on with the entries it
        // holds.
        if (expand) me->loadData();
      });
  // The completion above lays out from month_, so the new mode must be set by the time it runs.
  month_.endVertical(expand);
  isUpDownDraging_ = false;
}

// ---------------------------------------------------------------------------
// The week's list
// ---------------------------------------------------------------------------

const std::vector<ScheduleData>& ScheduleView::entriesOfSection(int section) const {
  // A reference into days_: use it before the next read replaces days_, and don't keep it.
  return days_.on(month_.weekDay(section));
}

int ScheduleView::numberOfRows(platform::TableView&, int section) {
  // A day without entries still gets one row, which cellForRow fills with no entry: sizes 0, 1 and
  // 3 give 1, 1 and 3 rows.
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
  const auto& entries = entriesOfSection(path.section);
  // The cast turns both an empty reuse queue and a cell of another type into null, and a new cell
  // is made for either.
  auto cell = std::dynamic_pointer_cast<ScheduleEntryCell>(table.dequeueReusableCell(ScheduleEntryCell::kIdentifier));
  if (!cell) cell = std::make_shared<ScheduleEntryCell>();
  // False for the single row of an empty day; show then gets a null entry. The height passed is
  // the one heightForRow reports, and the two must stay equal.
  const bool entry = path.row < static_cast<int>(entries.size());
  cell->show(entry ? &entries[static_cast<size_t>(path.row)] : nullptr, table.bounds().width(),
             ScheduleMonth::rowHeight(entries, path.row));
  return cell;
}

void ScheduleView::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  // The rows as they are now, up to six weeks after the week's Sunday, read
  // aside; the tapped row's entry among them opens once they are read.
  const uint64_t shown = readSerial_;
  // Taken now, because the page may show another week by the time the read answers.
  const double gridStart = month_.gridStart(), day = month_.weekDay(path.section);
  const int row = path.row;
  readAside(dates::add(month_.weekStart(), dates::Unit::Day, 41),
            [shown, gridStart, day, row](ScheduleView& me, ScheduleDayIndex read) {
              // The entry is copied out before the read is moved into days_ below, which would
              // leave a reference to it unusable. It stays empty for an empty day's row, and then
              // no form opens.
              std::optional<ScheduleData> entry;
              if (const auto& entries = read.on(day); row < static_cast<int>(entries.size()))
                entry = entries[static_cast<size_t>(row)];
              // They stand for the page's rows (nothing is redrawn) while it
              // shows the period it showed at the tap and has read nothing
              // newer meanwhile.
              if (me.readSerial_ == shown && me.month_.gridStart() == gridStart) me.days_ = std::move(read);
              if (entry) me.gotoNewScheduleView(*entry, me.moduleInfo_);
            });
  table.deselectRow(path, true);
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

void ScheduleView::addSchedule() {
  // One reading of the clock serves both dates, so they lie exactly one day apart: a start on 5
  // March ends on 6 March. Nothing is stored here; the entry only fills the form.
  const double now = platform::Clock::now();
  ScheduleData e;
  e.startdate = dates::format(now, ScheduleStore::kDateFormat);
  e.enddate = dates::format(dates::add(now, dates::Unit::Day, 1), ScheduleStore::kDateFormat);
  e.canfinish = "0";
  e.canedit = "1";
  gotoNewScheduleView(e, moduleInfo_);
}

void ScheduleView::gotoNewScheduleView(const ScheduleData& entry, const ModuleAddress& address) {
  // One form at a time: the previous one's view leaves the window before its pointer is replaced.
  if (newScheduleVC_) newScheduleVC_->viewController()->view()->removeFromSuperview();
  auto form = makeScheduleNewForm();
  // Set before the check, so when no form can be made the old one is let go too. Without a key
  // window the form is kept but not shown.
  newScheduleVC_ = form;
  if (!form) return;
  form->setScheduleData(entry);
  form->setModuleInfoDictionary(address);
  form->setFunctionDelegate(std::static_pointer_cast<ScheduleFormHost>(self()));
  auto window = platform::Window::keyWindow();
  if (!window) return;
  auto formView = form->viewController()->view();
  // Leaves the top 20 uncovered: on a screen 568 high the form is 548 high.
  formView->setFrame(Rect(0, 20, platform::Screen::width(), platform::Screen::height() - 20));
  window->addSubview(formView);
  // The form is a plain subview of the window rather than a pushed controller, so the slide from
  // the right comes from a transition on the window itself.
  auto push = platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromRight);
  push->duration = 0.3;
  platform::LayerAnimations::add(window, push);
}

// ---------------------------------------------------------------------------
// Pull to reload
// ---------------------------------------------------------------------------

void ScheduleView::scrollViewWillBeginDragging(platform::ScrollView&) {
  // A drag begun during a reload is not counted as a pull, so the header keeps its loading state.
  if (!isLoading_) isDragging_ = true;
}

void ScheduleView::scrollViewDidScroll(platform::ScrollView& s) {
  const double y = s.contentOffset().y;
  if (isLoading_) {
    // While loading, the top inset follows the list so the header can scroll away: an offset of
    // -20 gives an inset of 20, and any offset above 0 gives none. Pulled further than the
    // header's height, the inset stays as it was.
    if (y > 0) s.setContentInset(platform::EdgeInsets(0, 0, 0, 0));
    else if (y >= -kRefreshHeight) s.setContentInset(platform::EdgeInsets(-y, 0, 0, 0));
    return;
  }
  // Only a finger's pull changes the header; after release isDragging_ is false and the bounce
  // back is ignored.
  if (!isDragging_ || y >= 0 || !refreshView_) return;
  refreshView_->pulled(ScheduleMonth::pullStartsReload(y));
}

void ScheduleView::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (isLoading_) return;
  isDragging_ = false;
  // The same test as in scrollViewDidScroll, so what the header showed at release and what happens
  // agree.
  if (ScheduleMonth::pullStartsReload(s.contentOffset().y)) startLoading();
}

void ScheduleView::startLoading() {
  // Set before the inset changes, so that scroll callbacks from here on take the loading branch.
  isLoading_ = true;
  theTable_->setContentInset(platform::EdgeInsets(kRefreshHeight, 0, 0, 0));
  if (refreshView_) refreshView_->loading();
  refresh();
}

void ScheduleView::stopLoading() {
  isLoading_ = false;
  theTable_->setContentInset(platform::EdgeInsets(0, 0, 0, 0));
  if (refreshView_) refreshView_->stopped();
}

void ScheduleView::refresh() {
  std::weak_ptr<ScheduleView> weak = self();
  // The month and user are those at the start of the reload. The result is not looked at: after a
  // failure too, the store is read again and the header ends.
  reload_.reload(month_, Session::current().login().resultServerCurrentId(),
                 [weak](const platform::Result<void>&, bool newest) {
                   auto me = weak.lock();
                   if (!me) return;
                   // The month as the server has it now, or as it was.
                   me->loadData();
                   // Each reload ends the header unless a newer one has taken
                   // it over (which ends it in turn).
                   if (newest) me->stopLoading();
                 });
}

}  // namespace nimbra
