#pragma once
// Painting a layer's items with cairo: the same strokes, texts and placed
// words whether a stroke layer draws itself on screen or the review writes
// its result on a worker. Pure functions of the data they are given (no
// view is read), so any thread may call them with a context of its own.
//
// A stroke has round caps and joins; in colour 7 (the rubber) it clears
// what lies under it in the context (so a caller that wants marks erased
// but not the page under them paints the marks into a layer of their own).
// A text is drawn in its font size one line high, 5 points below its
// editor's frame and cut at the frame's right edge; a placed word at its
// scale, its box's top left at its rectangle's origin (scale 0: nothing).
#include <vector>

#include "handwriting/StrokeData.h"
#include "platform/graphics/Context.h"

namespace nimbra::handwriting {

// Which items a layer draws: point lists (palette layers, the region pad)
// or line, text and word items (review pages). The rest it leaves out.
enum class StrokeFamily { PointLists, Items };

void strokePoints(platform::Context& context, const std::vector<platform::Point>& points, int color, double width);
void paintEntry(platform::Context& context, const StrokeEntry& entry, StrokeFamily family);
// Every entry in order, with round caps and joins.
void paintStrokes(platform::Context& context, const StrokeData& data, StrokeFamily family);

// Whether `data` painted over `area` (the layer's size, points) leaves a
// mark: false for nothing, for rubber strokes alone and for strokes the
// rubber took away again.
bool leavesInk(const StrokeData& data, StrokeFamily family, platform::Size area);

}  // namespace nimbra::handwriting
