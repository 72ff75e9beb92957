#pragma once
// Closes every process screen still shown, as each one's back does (its
// view leaves the window), so a case starts or ends with none kept.
#include "home/ProcessScreens.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

inline void closeProcessScreens() {
  for (const auto& screen : ProcessScreens::shared().shown()) screen->view()->removeFromSuperview();
  (void)ProcessScreens::shared().shown();  // lets them go
}

}  // namespace nimbra::test
