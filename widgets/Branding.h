#pragma once
// The server's branding in views: its background and logo (the built-in
// pictures where it names none), its header, footer and welcome texts, the
// user's chosen skin, and a colour swatch. The values come from the data
// object (the configuration reply, the settings file); how they look is
// decided here, so the core never draws.
//
// Main thread only.
#include <memory>

namespace platform {
class Image;
class ImageView;
class Label;
struct Color;
struct Rect;
}  // namespace platform

namespace nimbra {

class Branding {
 public:
  Branding() = delete;

  // A swatch: `rect` filled with `borderColor`, its inside inset by
  // `border` on every side filled with `fill`.
  static std::shared_ptr<platform::Image> getImageFromColor(const platform::Color& fill,
                                                            const platform::Rect& rect, int border,
                                                            const platform::Color& borderColor);
  // The server's background or logo (loaded through the registered
  // services::ServerImageLoading with the built-in picture as placeholder),
  // else the built-in picture; with a 0.3 s cross-fade.
  static void setBackground(const std::shared_ptr<platform::ImageView>& view);
  static void setLogo(const std::shared_ptr<platform::ImageView>& view);
  // The configured text, else the built-in one.
  static void setHeaderText(const std::shared_ptr<platform::Label>& label);
  static void setFooterText(const std::shared_ptr<platform::Label>& label);
  static void setWelcomeText(const std::shared_ptr<platform::Label>& label);
  // Applies the current background choice. With `allow` the user's chosen
  // skin wins over the server's background.
  static void updateBg(const std::shared_ptr<platform::ImageView>& view, bool animated, bool allow);
};

}  // namespace nimbra
