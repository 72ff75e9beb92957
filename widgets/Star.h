#pragma once
// A five-star rating drawn from text: the row "★★★★★" in the empty colour,
// and over it the same row in the full colour clipped to show_star /
// max_star of its width. With isSelect a touch sets the value (a percentage
// of the row) from its x.
#include <cstdint>

#include "platform/ui/View.h"

namespace nimbra {

class Star : public platform::View {
 public:
  static constexpr const char* kStars = "\u2605\u2605\u2605\u2605\u2605";

  explicit Star(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "Star"; }

  int64_t max_star = 100;
  int64_t show_star = 0;
  bool isSelect = false;
  double font_size = 13;
  platform::Color empty_color;
  platform::Color full_color;

  // The size of the row in the current font.
  platform::Size starsSize() const;
  // The width of the filled part: none when max_star is not above zero or
  // the value is not above zero.
  double filledWidth() const;

  void draw(platform::Context& context, const platform::Rect& rect) override;
  void touchesBegan(const platform::Touches& touches) override;
  void touchesMoved(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;

 private:
  void follow(const platform::Touches& touches);
};

}  // namespace nimbra
