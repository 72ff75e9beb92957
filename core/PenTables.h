#pragma once
// The fixed tables behind the indexes that handwritten marks are stored
// with, shared by the stroke layers and by the pickers that offer them:
//
//   colour   1 red, 2 amber, 3 yellow, 4 green, 5 blue, 6 black, 7 rubber
//            (a rubber stroke erases what lies under it on its layer)
//   pen      1..6 → 3, 6, 9, 12, 15, 18 points
//   text     1..3 → 12, 20, 28 points of the text font
//
// Only the indexes are stored. An index outside its table reads as the
// nearest entry (0 as 1, 9 as the rubber), so a damaged saved state never
// reads outside a table.
#include "platform/graphics/Color.h"

namespace nimbra::pen {

inline constexpr int kColorCount = 7;
inline constexpr int kRubberColor = 7;
// The colours a picker offers (the rubber has its own button).
inline constexpr int kPickableColors = 6;
inline constexpr int kWidthCount = 6;
inline constexpr int kTextSizeCount = 3;

int clampColorIndex(int index);
int clampWidthIndex(int index);
int clampTextSizeIndex(int index);

// The colour of an index (clamped). The rubber's own colour is clear: it
// is never painted, it erases.
platform::Color colorOf(int index);
// The line width in points of a pen-width index (clamped).
double widthOf(int index);
// The font size in points of a text-size index (clamped).
double textSizeOf(int index);

// The font every typed text of the layers is written in.
inline constexpr const char* kTextFontName = "MicrosoftYaHei";

// The tags of the buttons of the handwriting tool bars
// (widgets/DYPaletteToolView.h): the top bar's back and confirm, and the
// bottom bar's six tools. One type for the bars that carry them and the
// pages' models that hear them by them, so the two cannot drift apart.
enum BarTag {
  kBackTag = 1,
  kConfirmTag = 2,
  kModeTag = 11,
  kFourthTag = 12,  // the whiteboard's rubber, the writing rows' wrap
  kPenTag = 13,
  kColorTag = 14,
  kUndoTag = 15,
  kClearAllTag = 16,
};

}  // namespace nimbra::pen
