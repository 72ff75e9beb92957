#include "server/demo/tools/ContractInk.h"

#include <cmath>

namespace nimbra::demo {

std::vector<ContractInk> contractInk() {
  using platform::Point;
  const platform::Color red(0.85, 0.1, 0.1, 1), blue(0.1, 0.3, 0.85, 1);
  // A loop drawn by hand round the amount: an ellipse that overshoots its
  // start.
  std::vector<Point> loop;
  for (int i = 0; i <= 44; ++i) {
    const double a = -0.4 + i * (2 * M_PI + 0.5) / 44;
    loop.emplace_back(225 + 182 * std::cos(a), 283 + (20 + 0.05 * i) * std::sin(a));
  }
  // A wavy line under the first sentence.
  std::vector<Point> wave;
  for (double x = 74; x <= 400; x += 4) wave.emplace_back(x, 133 + 1.5 * std::sin(x / 4));
  // A signature: a run of loops, then a stroke under it.
  std::vector<Point> signature;
  for (int i = 0; i <= 80; ++i) {
    const double t = i / 80.0 * 5 * M_PI;
    signature.emplace_back(185 + 7 * t - 12 * std::sin(t), 266 + 11 * std::cos(t));
  }
  return {
      {1, {loop}, 2.5, red, u"金额与报价单一致"},
      {1, {{Point(250, 180), Point(262, 194), Point(292, 160)}}, 3, red, u"已核"},
      {3, {wave, {Point(48, 118), Point(48, 196)}}, 2, blue, u"付款比例请财务确认"},
      {12,
       {{Point(74, 125), Point(480, 125)}, {Point(484, 122), Point(552, 96)}, {Point(540, 94), Point(552, 96), Point(546, 107)}},
       3,
       red,
       u"此条删除？"},
      {24, {signature, {Point(177, 290), Point(307, 284)}}, 2.2, blue, u"王五"},
  };
}

}  // namespace nimbra::demo
