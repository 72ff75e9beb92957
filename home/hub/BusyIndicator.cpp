/*
 * Answers the two loading requests with one indicator view laid over the host's view, which is
 * created by the first show that finds the host alive and reused from then on.
 */
#include "home/hub/BusyIndicator.h"

#include "core/Services.h"
#include "home/services/Handwriting.h"
#include "platform/ui/ViewController.h"

namespace nimbra::hub {

std::vector<std::string> BusyIndicator::requests() const {
  return {services::notification::kShowLoading, services::notification::kHideLoading};
}

void BusyIndicator::serve(const PageRequest& request) {
  if (request.name == services::notification::kShowLoading) {
    show(textIn(request.info, "label"));
  } else {
    // Every name but kShowLoading lands here, so a further entry in requests() would hide the
    // indicator until it gets its own branch.
    hide();
  }
}

void BusyIndicator::show(const std::string& label) {
  if (!indicator_) {
    auto host = host_.lock();
    if (!host) return;
    indicator_ = std::make_shared<LoadingIndicator>(host->view()->bounds());
    host->view()->addSubview(indicator_);
  }
  indicator_->show(label);
}

void BusyIndicator::hide() {
  if (indicator_) indicator_->hide();
}

}  // namespace nimbra::hub
