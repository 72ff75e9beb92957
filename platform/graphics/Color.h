#pragma once
// Colours: straight (not premultiplied) RGBA fractions 0…1, or a pattern
// image that tiles the area it paints.
#include <memory>
#include <string>

namespace platform {

class Image;

struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
  // When set, the colour paints this image tiled from the painted view's
  // origin; the components above are then ignored.
  std::shared_ptr<const Image> pattern;

  Color() = default;
  Color(double red, double green, double blue, double alpha = 1.0) : r(red), g(green), b(blue), a(alpha) {}

  // Components as fractions 0…1.
  static Color rgba(double red, double green, double blue, double alpha = 1.0) {
    return Color(red, green, blue, alpha);
  }
  // Components out of 255; alpha as a fraction.
  static Color rgb255(double red, double green, double blue, double alpha = 1.0) {
    return Color(red / 255.0, green / 255.0, blue / 255.0, alpha);
  }
  static Color white(double w, double alpha = 1.0) { return Color(w, w, w, alpha); }
  // "#rrggbb", "#rrggbbaa", "rrggbb" (case-insensitive); clear when malformed.
  static Color fromHex(const std::string& hex);
  static Color patternImage(std::shared_ptr<const Image> image);

  static Color clear() { return Color(0, 0, 0, 0); }
  static Color black() { return Color(0, 0, 0, 1); }
  static Color white() { return Color(1, 1, 1, 1); }
  static Color gray() { return Color(0.5, 0.5, 0.5, 1); }
  static Color lightGray() { return Color(2.0 / 3, 2.0 / 3, 2.0 / 3, 1); }
  static Color darkGray() { return Color(1.0 / 3, 1.0 / 3, 1.0 / 3, 1); }
  static Color red() { return Color(1, 0, 0, 1); }
  static Color green() { return Color(0, 1, 0, 1); }
  static Color blue() { return Color(0, 0, 1, 1); }
  static Color yellow() { return Color(1, 1, 0, 1); }
  static Color orange() { return Color(1, 0.5, 0, 1); }

  Color withAlpha(double alpha) const {
    Color c = *this;
    c.a = alpha;
    return c;
  }
  bool isPattern() const { return pattern != nullptr; }
  // Paints nothing at all.
  bool isClear() const { return !pattern && a <= 0; }

  bool operator==(const Color& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a && pattern == o.pattern;
  }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

// 8-bit straight RGBA, as read back from a bitmap.
struct RGBA8 {
  unsigned char r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(const RGBA8&, const RGBA8&) = default;
};

}  // namespace platform
