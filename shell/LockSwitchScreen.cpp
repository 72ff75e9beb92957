/*
 * Lays a title bar over a table and keeps the lock's switch in step with the stored default.
 * cellForRow() reads the default into a new button, a tap on it goes to the subclass's
 * chooseBtnClicked(), and the reload made there draws the row again. A subclass fills arrayData_
 * before the view loads: its first entry is also the bar's title, and its size is the number of
 * sections.
 */
#include "shell/LockSwitchScreen.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/GestureTableViewCell.h"
#include "shell/ShellDefaults.h"

namespace nimbra {

using platform::Rect;

// Only the pointers are kept, so both strings must outlive the screen, as a literal such as
// FingerprintVC::kIcon does.
LockSwitchScreen::LockSwitchScreen(const char* switchKey, const char* icon)
    : switchKey_(switchKey), icon_(icon) {}

void LockSwitchScreen::viewDidLoad() {
  auto root = view();
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  const double barHeight = platform::Screen::systemMajorVersion() > 6 ? 64 : 44;
  // The screen owns the bar, so the bar's handler must not own the screen in return.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithFrame(Rect(0, 0, W, barHeight), nullptr, nullptr,
                                    arrayData_.empty() ? "" : arrayData_.front(),
                                    [weak](platform::Control&) {
                                      if (auto self = std::static_pointer_cast<LockSwitchScreen>(weak.lock()))
                                        self->btnClick();
                                    });
  root->addSubview(navBar_);

  // Above version 6 the bar takes 64 and the table ends at H; otherwise the bar takes 44 and the
  // table, still H - 64 high, ends at H - 20.
  tableView_ = std::make_shared<platform::TableView>(Rect(0, barHeight, 320, H - 64),
                                                     platform::TableViewStyle::Grouped);
  auto self = std::static_pointer_cast<LockSwitchScreen>(shared_from_this());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  tableView_->setBackgroundColor(platform::Color::rgb255(236, 236, 236));
  tableView_->scrollEnabled = false;
  tableView_->setContentInset(platform::EdgeInsets(-3, 0, 0, 0));
  root->addSubview(tableView_);
  tableView_->reloadData();
}

void LockSwitchScreen::btnClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

platform::TableViewCell::Ptr LockSwitchScreen::cellForRow(platform::TableView& table,
                                                         const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<GestureTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<GestureTableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  }
  // The section alone picks the title, since each section has a single row.
  if (path.section < static_cast<int>(arrayData_.size())) cell->setLabelName(arrayData_[path.section]);

  if (path.section == 0) {
    const double h = cell->bounds().size.height;
    // Made anew on each draw of this row; setSwitchButton() below takes the cell's former button
    // out.
    chooseBtn_ = platform::Button::create(platform::ButtonType::Custom);
    // A square as high as the row, flush with its right end: a cell 320 wide and 44 high would put
    // it at x = 276.
    chooseBtn_->setFrame(Rect(cell->bounds().size.width - h, 0, h, h));
    chooseBtn_->setImageEdgeInsets(platform::EdgeInsets(7, 7, 7, 7));
    chooseBtn_->setSelected(ShellDefaults::isOn(switchKey_));
    // Both looks are set, so the button never shows blank between a tap
    // and the reload that follows it.
    chooseBtn_->setImage(platform::Image::named(kSwitchOnImage), platform::ControlState::Selected);
    chooseBtn_->setImage(platform::Image::named(kSwitchOffImage), platform::ControlState::Normal);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    chooseAction_ = chooseBtn_->addTarget(
        [weak](platform::Control&) {
          if (auto self = std::static_pointer_cast<LockSwitchScreen>(weak.lock())) self->chooseBtnClicked();
        },
        platform::ControlEvent::TouchUpInside);
    cell->setSwitchButton(chooseBtn_);
    cell->setBtnImage(icon_);
  } else {
    cell->setSwitchButton(nullptr);
    cell->setBtnImage(iconForSection(path.section));
  }
  return cell;
}

}  // namespace nimbra
