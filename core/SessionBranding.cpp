// Show-content codes and the push badge.
#include "core/Session.h"
#include "core/ModuleCodes.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {


int Session::getShowContent(const std::string& module, const std::string& /*scope*/,
                               const std::string& detail) const {
  const bool positive = platform::intValue(detail) >= 1;
  const bool empty = detail.empty();
  if (modules::isWorkflow(module)) {
    if (!positive) return empty ? 2 : 3;
    return viewSettings_.resultConfigWorkflowView() == "1" ? 5 : 4;
  }
  if (module == "2" || module == "3") return empty ? 6 : 7;
  if (module == "4") return viewSettings_.resultConfigScheduleView() == "1" ? 9 : 8;
  if (module == "5") return 10;
  if (module == "6") {
    if (positive) return 13;
    return empty ? 11 : 12;
  }
  if (module == "11") return 14;
  if (module == "12") return positive ? 16 : 15;
  if (module == "13") return 17;
  if (module == "14") return 18;
  if (module == "15" || module == "16") return 20;
  if (module == "-1") return 19;
  if (module == "-2") return 20;
  return 1;
}

void Session::clearPushBadge() {
  platform::assertMainThread("Session::clearPushBadge");
  // The server's badge: fire and forget. It takes no part in the session
  // recovery (it is sent right after one, and a refusal changes nothing).
  ServerCall::shared().send(
      requestWith(getClearPushURL()),
      nullptr, nullptr, /*recover=*/false);
  // The icon's badge, on servers that clear it themselves from 4.59 on.
  if (serverVersionAtLeast(config_.resultServerVersion(), 4.59))
    if (auto badge = services::Registry::get<services::IconBadge>())
      badge->setApplicationIconBadgeNumber(0);
}

}  // namespace nimbra
