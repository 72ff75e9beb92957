/*
 * Takes one side of the platform's bounding box for a text.
 */
#include "contacts/parts/QuelorUtils.h"

#include <algorithm>

#include "platform/graphics/Font.h"

namespace nimbra::contacts {

double QuelorUtils::widthForString(const std::string& text, double fontSize, double width) {
  const double measured = platform::boundingSize(text, platform::Font::systemFont(fontSize), width).width;
  // With a limit of 25, a measured 31 comes back as 25; a limit of 0 or less leaves it uncut.
  return width > 0 ? std::min(measured, width) : measured;
}

double QuelorUtils::heightForString(const std::string& text, double fontSize, double width) {
  return platform::boundingSize(text, platform::Font::systemFont(fontSize), width).height;
}

}  // namespace nimbra::contacts
