#pragma once
// The fingerprint-lock settings: the lock's switch alone. Turning it on
// turns the gesture lock off.
#include "shell/LockSwitchScreen.h"

namespace nimbra {

class FingerprintVC : public LockSwitchScreen {
 public:
  static constexpr const char* kTitleKey = "Fingerprint password protection";
  static constexpr const char* kIcon = "settingFingerprint.png";

  FingerprintVC();
  std::string className() const override { return "FingerprintVC"; }

  void chooseBtnClicked() override;
};

}  // namespace nimbra
