/*
 * Gives LockSwitchScreen its one row title and turns a tap on the switch into stored defaults,
 * which the reloaded table reads back.
 */
#include "shell/FingerprintVC.h"

#include "platform/base/Localization.h"
#include "shell/ShellDefaults.h"

namespace nimbra {

FingerprintVC::FingerprintVC() : LockSwitchScreen(ShellDefaults::kOpenFingerprintProtection, kIcon) {
  arrayData_.push_back(platform::localizedString(kTitleKey));
}

void FingerprintVC::chooseBtnClicked() {
  auto button = chooseBtn();
  if (!button) return;
  button->setSelected(!button->isSelected());
  // Read after the flip, so this is the new state; turning off leaves kOpenGesture as it was.
  if (button->isSelected()) {
    ShellDefaults::setString(ShellDefaults::kOpenFingerprintProtection, "1");
    ShellDefaults::setString(ShellDefaults::kOpenGesture, "0");
  } else {
    ShellDefaults::setString(ShellDefaults::kOpenFingerprintProtection, "0");
  }
  ShellDefaults::synchronize();
  if (tableView()) tableView()->reloadData();
}

}  // namespace nimbra
