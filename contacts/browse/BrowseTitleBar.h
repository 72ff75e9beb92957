#pragma once
// The title bar the browse list and its review list share, under a 20 pt
// status strip in its colour (tagged -10000): back, the title between two
// lines, OK.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra::contacts {

inline constexpr double kBrowseStatusHeight = 20;
inline constexpr double kBrowseTitleHeight = 49;

void buildBrowseTitleBar(platform::View& host, double width, const std::string& title,
                         std::shared_ptr<platform::Button>& back, std::shared_ptr<platform::Button>& ok,
                         std::shared_ptr<platform::Label>& titleLabel);

}  // namespace nimbra::contacts
