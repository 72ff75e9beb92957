/*
 * Shows a two-row table and runs one calendar sync per row. A tap only raises an alert; its OK
 * button marks the start as the user's in byUser_ and then starts model_. The model answers
 * through two callbacks set in viewDidLoad: onChange reloads the table, so the spinners follow
 * isBusy, and onEnded clears the mark and shows the outcome. Row 0, slot 0 of byUser_ and
 * Direction::ToMobile belong together, as do row 1, slot 1 and ToServer; the order must agree in
 * all these places.
 */
#include "schedule/ScheduleRight.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using Direction = CalendarSyncModel::Direction;

namespace {

const Color kTextColour = Color::rgb255(60, 68, 68);
const Color kLineColour = Color::rgb255(212, 212, 212);

std::string tr(const char* key) { return platform::localizedString(key); }

}  // namespace

ScheduleRight::ScheduleRight() : model_(CalendarSyncModel::make()) {}

std::shared_ptr<ScheduleRight> ScheduleRight::self() {
  return std::static_pointer_cast<ScheduleRight>(shared_from_this());
}

std::shared_ptr<platform::ViewController> ScheduleRight::viewController() { return shared_from_this(); }

void ScheduleRight::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // The panel owns the model and the model holds these callbacks, so a strong pointer in them
  // would form a cycle and keep the panel alive.
  std::weak_ptr<ScheduleRight> weak = self();
  model_->onChange = [weak] {
    // The table is made only in initView, after the callbacks are set, hence the test for null.
    if (auto me = weak.lock(); me && me->theTable_) me->theTable_->reloadData();
  };
  model_->onEnded = [weak](Direction direction, const platform::Result<void>& outcome) {
    auto me = weak.lock();
    if (!me) return;
    const int i = direction == Direction::ToMobile ? 0 : 1;
    // The mark is read and cleared before the early return, so it serves one ending. A later sync
    // that the user did not ask for then ends without a message.
    const bool byUser = me->byUser_[i];
    me->byUser_[i] = false;
    if (!byUser) return;
    // Once per start the user asked for: done, or why not. A refused
    // calendar has said so in its own alert already.
    if (outcome) AlertView::alertHUDWithMessage(tr(kDoneMessage), me->view());
    else if (outcome.error().message() != CalendarSync::kRefusedReason)
      AlertView::alertHUDWithMessage(outcome.error().message(), me->view());
  };
  initView();
}

void ScheduleRight::initView() {
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  // The tall phone's panel leaves 190 points for the centre's header,
  // the shorter one 250.
  const double height = H >= 568 ? H - 190 : H - 250;
  // A screen 568 points high gives a table of 378, one of 480 gives 230. Both hold the two rows of
  // 45, so the table need not scroll.
  theTable_ = std::make_shared<platform::TableView>(Rect(40, 0, W, height));
  theTable_->setDataSource(self());
  theTable_->setDelegate(self());
  theTable_->scrollEnabled = false;
  theTable_->setBackgroundColor(Color::clear());
  theTable_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  view()->addSubview(theTable_);
  theTable_->reloadData();
}

platform::TableViewCell::Ptr ScheduleRight::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  const double W = platform::Screen::width();
  // Subviews are built once per cell; whatever depends on the row is set again below, because a
  // reused cell may have served the other row.
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    cell->setFrame(Rect(0, 0, W, kRowHeight));
    cell->setBackgroundColor(Color::white());
    // An icon of 30 points in a row of 45 leaves 7.5 above and below.
    auto image = std::make_shared<platform::ImageView>(Rect(20, 7.5, 30, 30));
    image->setTag(kImageTag);
    cell->contentView()->addSubview(image);
    auto label = std::make_shared<platform::Label>(Rect(60, 0, W, kRowHeight));
    label->setTag(kLabelTag);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(kTextColour);
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setFont(platform::Font::named("MicrosoftYaHei", 15));
    cell->contentView()->addSubview(label);
    // 44.5 plus a height of 0.5 ends exactly at the row's lower edge, 45.
    auto line = std::make_shared<platform::View>(Rect(path.row == 0 ? 20 : 0, 44.5, W, 0.5));
    line->setBackgroundColor(kLineColour);
    // This makes 10102, clear of the tags 10001 to 10004 used by the other subviews.
    line->setTag(kLabelTag + 100);
    cell->contentView()->addSubview(line);
    auto busy = std::make_shared<platform::View>(Rect(250, 13, 24, 24));
    busy->setTag(kBusyTag);
    auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
    spinner->setTag(kSpinnerTag);
    // The spinner does not hide itself; the holder tagged kBusyTag is hidden or shown instead.
    spinner->setHidesWhenStopped(false);
    spinner->setCenter(platform::Point(12, 12));
    busy->addSubview(spinner);
    cell->contentView()->addSubview(busy);
  }
  const bool toMobile = path.row == 0;
  if (auto line = cell->contentView()->viewWithTag(kLabelTag + 100)) {
    Rect frame = line->frame();
    frame.origin.x = toMobile ? 20 : 0;
    line->setFrame(frame);
  }
  if (auto image = std::dynamic_pointer_cast<platform::ImageView>(cell->contentView()->viewWithTag(kImageTag)))
    image->setImage(platform::Image::named(toMobile ? kToMobileImage : kToServerImage));
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kLabelTag)))
    label->setText(tr(toMobile ? "Nimbra synchronize to Mobile" : "Mobile synchronize to Nimbra"));
  const bool busy = toMobile ? isSyncToMobile() : isSyncToPC();
  if (auto holder = cell->contentView()->viewWithTag(kBusyTag)) holder->setHidden(!busy);
  if (auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicator>(cell->contentView()->viewWithTag(kSpinnerTag))) {
    if (busy) spinner->startAnimating();
    else spinner->stopAnimating();
  }
  return cell;
}

void ScheduleRight::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, true);
  // The alert's answer arrives without the row, so the tag carries the direction to
  // clickedButtonAtIndex.
  if (path.row == 0) alertWithString(tr("Determine the synchronous to the phone"), kToMobileAlert);
  else alertWithString(tr("确定同步到Nimbra"), kToServerAlert);
}

void ScheduleRight::alertWithString(const std::string& message, int tag) {
  std::weak_ptr<ScheduleRight> weak = self();
  platform::dispatchMain([weak, message, tag] {
    auto me = weak.lock();
    if (!me) return;
    auto alert = platform::AlertView::make("", message, std::static_pointer_cast<platform::AlertViewDelegate>(me),
                                           tr("Cancel"), {tr("OK")});
    alert->setTag(tag);
    alert->show();
  });
}

void ScheduleRight::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  // Index 1 is OK, the button after Cancel; another index starts nothing.
  if (index != 1) return;
  if (alert.tag() == kToMobileAlert) synTOMobileAlert(true);
  else if (alert.tag() == kToServerAlert) synToServerAlert(true);
}

void ScheduleRight::synTOMobileAlert(bool byUser) {
  // The busy test must come before the mark. Otherwise a second OK would claim a sync that is
  // already running, and its ending would be reported as the user's.
  if (isSyncToMobile()) return;
  byUser_[0] = byUser;
  (void)model_->start(Direction::ToMobile);  // not busy: it starts
}

void ScheduleRight::synToServerAlert(bool byUser) {
  if (isSyncToPC()) return;
  // The mark is set before start, so onEnded finds it however soon it comes. If the delegate is
  // gone or is no ScheduleModuleInfo, addressFor receives a null pointer.
  byUser_[1] = byUser;
  (void)model_->start(Direction::ToServer, CalendarSyncModel::addressFor(std::dynamic_pointer_cast<ScheduleModuleInfo>(functionDelegate_.lock())));  // not busy: it starts
}

}  // namespace nimbra
