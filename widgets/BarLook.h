#pragma once
// The look shared by the title bars and the back button.
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace nimbra::barlook {

// The blue of every title bar.
inline platform::Color barBlue() { return platform::Color::rgb255(1, 122, 253); }
// Back texts while pressed.
inline platform::Color pressedText() { return platform::Color::rgb255(31, 67, 106); }
// The bars' one font, at the sizes they use.
inline constexpr const char* kFontName = "MicrosoftYaHei";
inline platform::Font font(double size) { return platform::Font::named(kFontName, size); }
inline constexpr double kNavBarTitleSize = 18;
inline constexpr double kNavigationBarViewTitleSize = 19;
inline constexpr double kBackTextSize = 11;
// Height of the strip behind the status bar on systems from 7 on.
inline constexpr double kStatusStripHeight = 20;
inline constexpr double kRowHeight = 44;

}  // namespace nimbra::barlook
