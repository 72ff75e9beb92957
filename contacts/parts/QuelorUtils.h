#pragma once
// Measures a text laid out in the system font, wrapping at words within a
// width and without a limit on the height: the pickers size the count of
// their "Selected(" capsule with it.
#include <string>

namespace nimbra::contacts {

class QuelorUtils {
 public:
  QuelorUtils() = delete;
  // The widest line; never more than `width` (a single character wider
  // than the width is cut to it, as the label showing it would be).
  static double widthForString(const std::string& text, double fontSize, double width);
  // The height of all lines.
  static double heightForString(const std::string& text, double fontSize, double width);
};

}  // namespace nimbra::contacts
