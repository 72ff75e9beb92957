#pragma once
// The chat home and the schedule page of the login shown now, as the
// registry's services name them; null when the login has none.
#include <memory>

#include "core/Registry.h"
#include "home/services/Chat.h"
#include "home/services/Schedule.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

inline std::shared_ptr<platform::ViewController> loginChatHome() {
  auto pages = services::Registry::get<services::ChatHomePage>();
  auto home = pages ? pages->chatHome() : nullptr;
  return home ? home->viewController() : nullptr;
}

inline std::shared_ptr<platform::ViewController> loginSchedulePage() {
  auto pages = services::Registry::get<services::SchedulePage>();
  auto page = pages ? pages->schedulePage() : nullptr;
  return page ? page->viewController() : nullptr;
}

}  // namespace nimbra::test
