#pragma once
// The gesture-lock settings: the lock's switch and, while it is on, a row
// that draws a new pattern. Turning the lock on turns the fingerprint lock
// off; neither direction touches the stored pattern, so switching off and
// on again keeps the old one.
#include "shell/LockSwitchScreen.h"

namespace nimbra {

class ResetGesView : public LockSwitchScreen {
 public:
  static constexpr const char* kTitleKey = "Gesture password protection";
  static constexpr const char* kModifyKey = "Modify the gesture password";
  static constexpr const char* kIcon = "settinglock.png";
  static constexpr const char* kModifyIcon = "work_center_redo_lock";

  ResetGesView();
  std::string className() const override { return "ResetGesView"; }

  void chooseBtnClicked() override;
  double heightForHeader(platform::TableView& t, int section) override { return 1; }
  // The second row draws a new pattern.
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

 protected:
  std::string iconForSection(int section) const override { return kModifyIcon; }
};

}  // namespace nimbra
