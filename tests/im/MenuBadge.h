#pragma once
// The module menu's chat entry as a user reads it: the text of its unread
// badge, "" while the badge is hidden.
#include <memory>
#include <string>

#include "core/Session.h"
#include "home/LeftViewController.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace nimbra::test {

inline std::string chatBadgeOf(const std::shared_ptr<LeftViewController>& menu) {
  if (!menu) return "<no menu>";
  const platform::Value& modules = Session::current().login().resultServerModules();
  for (size_t i = 0; i < modules.size(); ++i) {
    if (platform::stringOf(modules[i], "module") != "12") continue;
    auto button = menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(i));
    if (!button) return "<no entry>";
    auto badge = button->viewWithTag(LeftViewController::kBadgeTag);
    if (!badge || badge->isHidden()) return "";
    if (auto pill = std::dynamic_pointer_cast<platform::BadgeView>(badge)) return pill->text();
    return std::static_pointer_cast<platform::Label>(badge)->text();
  }
  return "<no chat module>";
}

}  // namespace nimbra::test
