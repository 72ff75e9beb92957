#pragma once
// The phone's screen: its size in points, pixel scale, status bar and the
// system version the screens compare against.
#include <string>

#include "platform/base/Device.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Screen {
 public:
  // 320 × 568 points unless a test or the host sets another size (reset
  // between tests).
  static Rect bounds();
  static void setBounds(const Rect& bounds);
  static void setSize(double width, double height) { setBounds(Rect(0, 0, width, height)); }
  static double width() { return bounds().size.width; }
  static double height() { return bounds().size.height; }
  static double scale() { return 2.0; }
  static double statusBarHeight() { return 20.0; }
  // The system version string ("8.0") and its major number; tests change
  // them through Device::setSystemVersion.
  static std::string systemVersion() { return Device::systemVersion(); }
  static int systemMajorVersion() { return Device::systemMajorVersion(); }
  // The area below the status bar.
  static Rect applicationFrame() {
    Rect b = bounds();
    return Rect(0, statusBarHeight(), b.size.width, b.size.height - statusBarHeight());
  }
};

}  // namespace platform
