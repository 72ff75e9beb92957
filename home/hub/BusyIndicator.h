#pragma once
// The main screen's busy indicator for pages: "showLoading" brings it to
// the front with the payload's "label" (an empty label keeps the text
// shown last), "hideLoading" hides it. The indicator view is made on first
// use, over the host's view. Posters on other threads reach it on the main
// thread (the main screen observes there).
#include <memory>

#include "home/LoadingIndicator.h"
#include "home/hub/PageService.h"

namespace nimbra::hub {

class BusyIndicator : public PageService {
 public:
  explicit BusyIndicator(std::weak_ptr<platform::ViewController> host) : host_(std::move(host)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

  void show(const std::string& label);
  void hide();
  // Null until first shown.
  const std::shared_ptr<LoadingIndicator>& indicator() const { return indicator_; }

 private:
  std::weak_ptr<platform::ViewController> host_;
  std::shared_ptr<LoadingIndicator> indicator_;
};

}  // namespace nimbra::hub
