/*
 * Runs the switch screen of the gesture lock. arrayData_ holds the row titles, and the modify
 * title is in it only while the lock is on. A tap on the switch changes the button, the rows and
 * the stored defaults in one pass, and the table is reloaded last so that it reads the finished
 * rows.
 */
#include "shell/ResetGesView.h"

#include <algorithm>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "shell/ShellDefaults.h"
#include "shell/TestViewController.h"

namespace nimbra {

using platform::localizedString;

ResetGesView::ResetGesView() : LockSwitchScreen(ShellDefaults::kOpenGesture, kIcon) {
  arrayData_.push_back(localizedString(kTitleKey));
  if (ShellDefaults::isOn(ShellDefaults::kOpenGesture)) arrayData_.push_back(localizedString(kModifyKey));
}

void ResetGesView::chooseBtnClicked() {
  auto button = chooseBtn();
  if (!button) return;
  // Flipped before anything else, so the isSelected() test below sees the new state.
  button->setSelected(!button->isSelected());
  Session& data = Session::current();
  data.flow().setIsAlreadyShow(!data.flow().isAlreadyShow());
  const std::string modify = localizedString(kModifyKey);
  if (button->isSelected()) {
    // The constructor may have added this title already; the search keeps it from appearing twice.
    if (std::find(arrayData_.begin(), arrayData_.end(), modify) == arrayData_.end()) arrayData_.push_back(modify);
    ShellDefaults::setString(ShellDefaults::kOpenGesture, "1");
    ShellDefaults::setString(ShellDefaults::kOpenFingerprintProtection, "0");
  } else {
    arrayData_.erase(std::remove(arrayData_.begin(), arrayData_.end(), modify), arrayData_.end());
    ShellDefaults::setString(ShellDefaults::kOpenGesture, "0");
  }
  ShellDefaults::synchronize();
  if (tableView()) tableView()->reloadData();
}

void ResetGesView::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  // Taps in section 0 do nothing here.
  if (path.section != 1) return;
  auto lock = std::make_shared<TestViewController>();
  lock->setInfoLabelStatus(TestViewController::kStatusSetPattern);
  (void)presentViewController(lock, false);  // refused only while another screen is presented over this one
}

}  // namespace nimbra
