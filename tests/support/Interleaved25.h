#pragma once
// Draws an interleaved 2 of 5 bar code of `digits` (an even count): the
// kind of code the client's reader must not read.
#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace nimbra::test {

inline platform::Image::Ptr interleaved25(const std::string& digits, double narrow = 3) {
  // Wide (true) and narrow elements of each digit.
  static const char* const kPatterns[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                          "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
  const double wide = narrow * 3, quiet = narrow * 12, height = 80;
  std::string elements = "nnnn";  // start: bar, space, bar, space
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const char* bars = kPatterns[digits[i] - '0'];
    const char* spaces = kPatterns[digits[i + 1] - '0'];
    for (int k = 0; k < 5; ++k) {
      elements += bars[k];
      elements += spaces[k];
    }
  }
  elements += "wnn";  // stop: wide bar, space, bar
  double width = 2 * quiet;
  for (char e : elements) width += e == 'w' ? wide : narrow;
  auto c = platform::Context::bitmap(platform::Size(width, height + 20), 1.0, true);
  c->setFillColor(platform::Color::white());
  c->fillRect(platform::Rect(0, 0, width, height + 20));
  c->setFillColor(platform::Color::black());
  double x = quiet;
  for (size_t i = 0; i < elements.size(); ++i) {
    const double w = elements[i] == 'w' ? wide : narrow;
    if (i % 2 == 0) c->fillRect(platform::Rect(x, 10, w, height));
    x += w;
  }
  return c->makeImage();
}

}  // namespace nimbra::test
