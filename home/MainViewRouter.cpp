// The router: every page the hub shows goes through showView, which shows
// the pending messages and then records the page's address, the address
// the list and item hooks compare with.
#include "home/MainView.h"

namespace nimbra {

void MainView::showView(const std::optional<std::string>& group, const std::optional<std::string>& module,
                        const std::optional<std::string>& scope, const std::optional<std::string>& detail,
                        const std::optional<std::string>& type, const std::optional<std::string>& subject,
                        const platform::Value& data) {
  checkShow();
  currGroup_ = group;
  currModule_ = module;
  currScope_ = scope;
  currDetail_ = detail;
  currType_ = type;
  currSubject_ = subject;
  currData_ = data;
}

}  // namespace nimbra
