/*
 * Turns the stored indexes, which count from 1, into colours, widths and text sizes. Each lookup
 * clamps its index first, which keeps the array reads in bounds for any int.
 */
#include "core/PenTables.h"

#include <algorithm>

namespace nimbra::pen {

namespace {

constexpr double kWidths[kWidthCount] = {3.0, 6.0, 9.0, 12.0, 15.0, 18.0};
constexpr double kTextSizes[kTextSizeCount] = {12, 20, 28};

}  // namespace

int clampColorIndex(int index) { return std::clamp(index, 1, kColorCount); }
int clampWidthIndex(int index) { return std::clamp(index, 1, kWidthCount); }
int clampTextSizeIndex(int index) { return std::clamp(index, 1, kTextSizeCount); }

platform::Color colorOf(int index) {
  switch (clampColorIndex(index)) {
    case 1: return platform::Color::rgb255(255, 0, 0);
    case 2: return platform::Color::rgb255(255, 194, 0);
    case 3: return platform::Color::rgb255(255, 255, 0);
    case 4: return platform::Color::rgb255(0, 168, 62);
    case 5: return platform::Color::rgb255(0, 97, 168);
    case 6: return platform::Color::black();
    // Only 7 gets here, the rubber: the clamp has already brought 12 down to 7 and -2 up to 1.
    default: return platform::Color::clear();
  }
}

// Index 6 reads kWidths[5], 18 points.
double widthOf(int index) { return kWidths[clampWidthIndex(index) - 1]; }
double textSizeOf(int index) { return kTextSizes[clampTextSizeIndex(index) - 1]; }

}  // namespace nimbra::pen
