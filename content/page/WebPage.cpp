/*
 * Two stateless checks on text: a marker search in an address, and a parse that gives callers an
 * array in every case.
 */
#include "content/page/WebPage.h"

namespace nimbra::page {

bool showsToolBar(std::string_view link, bool firstRequest) {
  if (firstRequest) return false;
  // Case counts, and a marker matches anywhere in the address.
  for (std::string_view marker : {"backType=1", "init_Home_System", "nimbra:upload"})
    if (link.find(marker) != std::string_view::npos) return false;
  return true;
}

platform::Value pageMenus(std::string_view answer) {
  platform::Value menus = platform::parseJson(answer);
  if (menus.is_array() && !menus.empty()) return menus;
  return platform::Value::array();
}

}  // namespace nimbra::page
