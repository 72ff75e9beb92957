#pragma once
// What every road to the camera shows on a computer without one: the alert
// that says there is none and how to start the client with one. The check
// closes it (OK) so that a second tap can be checked the same way.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"

namespace nimbra::test {

// Success when the alert in front is the no-camera alert, with the way to
// give the computer a camera in it; it is closed by its button.
inline ::testing::AssertionResult closedNoCameraAlert() {
  auto alert = platform::AlertView::topAlert();
  if (!alert) return ::testing::AssertionFailure() << "no alert: the tap said nothing";
  if (alert->title != platform::localizedString("No camera") ||
      alert->message != platform::localizedString("No camera on this computer"))
    return ::testing::AssertionFailure() << "another alert: \"" << alert->title << "\" / \"" << alert->message << "\"";
  if (alert->message.find("NIMBRA_CAMERA=on") == std::string::npos)
    return ::testing::AssertionFailure() << "it does not say how to give one: " << alert->message;
  if (alert->numberOfButtons() != 1) return ::testing::AssertionFailure() << "not one button to close it";
  alert->pressButton(0);
  return ::testing::AssertionSuccess();
}

}  // namespace nimbra::test
