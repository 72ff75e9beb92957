/*
 * Shows a settings page of three switches whose state lives elsewhere: two flags in the private
 * cache and the calendar permission. viewDidLoad builds the bar and the table, cellForRow makes
 * each row's switch and sets it from isOn, and a toggle comes back through switchValueChanged,
 * which writes to the place isOn reads. The switch's tag links these steps, choosing the cache key
 * or the permission.
 */
#include "schedule/ScheduleAutoSynSettingViewController.h"

#include "core/NetAccess.h"
#include "platform/base/Localization.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

const Color kTextColour = Color::rgb255(60, 68, 68);
const Color kLineColour = Color::rgb255(212, 212, 212);
// These tags must stay apart from the switch tags 1 to 3: cellForRow looks them all up in the same
// content view and removes what it finds under a switch tag.
constexpr int kLabelTag = 10002;
constexpr int kLineTag = 10005;
constexpr double kFooterHeight = 70;

// Any tag but kToMobileSwitch gives the server key, so callers must deal with kAccessSwitch before
// they ask.
const char* keyOf(int tag) {
  return tag == ScheduleAutoSynSettingViewController::kToMobileSwitch ? NetAccess::kCacheSynToMobileAutomatic
                                                                      : NetAccess::kCacheSynToServerAutomatic;
}

// A missing cache or an unset key reads as off, and so does any calendar status other than
// Authorized.
bool isOn(int tag) {
  if (tag == ScheduleAutoSynSettingViewController::kAccessSwitch)
    return platform::CalendarAccess::authorizationStatus() == platform::CalendarAuthorization::Authorized;
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  return cache && cache->stringForKey(keyOf(tag)).value_or("") == "YES";
}

}  // namespace

void ScheduleAutoSynSettingViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  auto root = view();
  root->setBackgroundColor(Color::white(0.96));
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  const double barY = platform::Screen::systemMajorVersion() >= 7 ? 20 : 0;
  navBar_ = MyNavBar::initWithBackBarFrame(
      Rect(0, barY, W, 44), platform::localizedString("Schedule autosynchronization"),
      [weak](platform::Control&) {
        if (auto me = std::static_pointer_cast<ScheduleAutoSynSettingViewController>(weak.lock())) me->btnClick();
      },
      false);
  root->addSubview(navBar_);
  (void)MyNavBar::createStatusBarForView(root);  // the strip stays in the view

  // The 64 is the 20 strip plus the 44 bar: with the bar at 20 the table starts at 64 and ends
  // exactly at H.
  table_ = std::make_shared<platform::TableView>(Rect(0, navBar_->frame().maxY(), W, H - 64));
  auto self = std::static_pointer_cast<ScheduleAutoSynSettingViewController>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->setBackgroundColor(Color::clear());
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  root->addSubview(table_);
  table_->reloadData();
}

// switches_[2] is null until the table has built that row, hence the test. The two sync switches
// are not read again here.
void ScheduleAutoSynSettingViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // The access question may have been answered since the page was last
  // shown (the first sync asks it).
  if (switches_[2]) switches_[2]->setOn(isOn(kAccessSwitch));
}

void ScheduleAutoSynSettingViewController::btnClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

void ScheduleAutoSynSettingViewController::switchValueChanged(platform::Switch& control) {
  // The return matters: keyOf would turn this tag into the server key, and the answer would
  // overwrite that sync's switch.
  if (control.tag() == kAccessSwitch) {
    platform::CalendarAccess::setAnswer(control.isOn() ? platform::CalendarAnswer::Grant
                                                       : platform::CalendarAnswer::Deny);
    return;
  }
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  if (!cache) return;
  // A failed write shows next time the page opens: the switch reads the cache.
  (void)cache->setString(control.isOn() ? "YES" : "NO", keyOf(static_cast<int>(control.tag())));
}

platform::View::Ptr ScheduleAutoSynSettingViewController::viewForHeader(platform::TableView&, int) {
  auto header = std::make_shared<platform::View>(Rect(0, 0, platform::Screen::width(), 20));
  header->setBackgroundColor(Color::clear());
  return header;
}

// Must agree with viewForFooter on the section and the height: the note starts at 6 and is 64
// high, which fills the 70.
double ScheduleAutoSynSettingViewController::heightForFooter(platform::TableView&, int section) {
  return section == 1 ? kFooterHeight : 0;
}

platform::View::Ptr ScheduleAutoSynSettingViewController::viewForFooter(platform::TableView&, int section) {
  if (section != 1) return nullptr;
  // Where the calendar is, so a user can open it elsewhere.
  const double W = platform::Screen::width();
  auto footer = std::make_shared<platform::View>(Rect(0, 0, W, kFooterHeight));
  footer->setBackgroundColor(Color::clear());
  auto note = std::make_shared<platform::Label>(Rect(15, 6, W - 30, kFooterHeight - 6));
  note->setBackgroundColor(Color::clear());
  note->setTextColor(Color::rgb255(128, 128, 128));
  note->setFont(platform::Font::named("MicrosoftYaHei", 12));
  note->setNumberOfLines(0);
  note->setText(platform::localizedString("CalendarAccessNote"));
  footer->addSubview(note);
  return footer;
}

platform::TableViewCell::Ptr ScheduleAutoSynSettingViewController::cellForRow(platform::TableView& table,
                                                                             const platform::IndexPath& path) {
  const double W = platform::Screen::width();
  // All rows share one reuse name, so a cell may come back from any row. The label and line are
  // built once and found again by tag; whatever differs by row is set below on every call.
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    cell->setFrame(Rect(0, 0, W, kRowHeight));
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    auto label = std::make_shared<platform::Label>(Rect(60, 0, W, kRowHeight));
    label->setTag(kLabelTag);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(kTextColour);
    label->setFont(platform::Font::named("MicrosoftYaHei", 15));
    cell->contentView()->addSubview(label);
    // 44.5 plus 0.5 is 45, so the line sits on the bottom edge of a kRowHeight row and has to move
    // if that height changes.
    auto line = std::make_shared<platform::View>(Rect(0, 44.5, W, 0.5));
    line->setTag(kLineTag);
    line->setBackgroundColor(kLineColour);
    cell->contentView()->addSubview(line);
  }
  // Rows: the two directions, then the access answer in a section of its own.
  const int row = path.section == 1 ? 2 : path.row == 0 ? 0 : 1;
  // kTags, kTitles, switches_ and actions_ share this index, so a new switch needs a place in
  // each. Section 1 gives row 2: tag 3, "Use the calendar" and switches_[2].
  static const int kTags[] = {kToMobileSwitch, kToServerSwitch, kAccessSwitch};
  static const char* kTitles[] = {"Nimbra autosynchronize to Mobile", "Mobile autosynchronize to Nimbra",
                                  "Use the calendar"};
  const int tag = kTags[row];
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kLabelTag)))
    label->setText(platform::localizedString(kTitles[row]));
  if (auto line = cell->contentView()->viewWithTag(kLineTag)) {
    Rect frame = line->frame();
    // Set for every row, not just the first, because a reused cell may still carry the other
    // inset.
    frame.origin.x = row == 0 ? 10 : 0;
    line->setFrame(frame);
  }
  // After a reload the row's earlier switch may sit in a different cell, which the loop below does
  // not search; without this step two switches could show for one setting.
  if (switches_[row]) switches_[row]->removeFromSuperview();
  // A cell reused for another row drops the switch it carried.
  for (int other : kTags)
    if (auto stale = cell->contentView()->viewWithTag(other)) stale->removeFromSuperview();
  auto control = std::make_shared<platform::Switch>(Rect(W - 60, 5.5, 51, 31));
  control->setTag(tag);
  // The state is set before the target is attached, so filling in a row cannot reach
  // switchValueChanged and write the setting back.
  control->setOn(isOn(tag));
  // The page holds the switch and the subscription, so a strong capture in the handler could keep
  // the page alive through its own members. Once the page is gone, lock gives null and a late
  // toggle does nothing.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  actions_[row] = control->addTarget(
      [weak](platform::Control& sender) {
        auto me = std::static_pointer_cast<ScheduleAutoSynSettingViewController>(weak.lock());
        if (auto toggled = dynamic_cast<platform::Switch*>(&sender); me && toggled) me->switchValueChanged(*toggled);
      },
      platform::ControlEvent::ValueChanged);
  // Kept for viewWillAppear, which refreshes the access switch, and for the next build of this
  // row, which removes it.
  switches_[row] = control;
  cell->contentView()->addSubview(control);
  return cell;
}

}  // namespace nimbra
