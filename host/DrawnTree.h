#pragma once
// The view trees the window draws, flattened in painting order, and what
// changed between two looks at them.
//
// The host redraws only when something it would draw changed, and then
// only the areas that changed: each look compares every drawn view's
// geometry and appearance (and its redraw requests) with the last look.
// Views draw within their bounds (plus shadow), so a view's area is its
// bounds mapped to the window.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace host {

// One drawn view.
struct DrawnView {
  platform::View* view = nullptr;
  int parent = -1;                    // index of the superview's entry, -1 for a root
  size_t subtreeEnd = 0;              // index just past this view's subtree
  platform::AffineTransform toWindow; // its bounds coordinates -> window points
  double inheritedAlpha = 1;          // the ancestors' alpha multiplied
  platform::Rect clip;                // the ancestors' clipping, window points
  platform::Rect area;                // where its pixels may go, window points
  uint64_t place = 0;                 // its place in the trees: the subview indexes down to it
};

// Flattens the visible parts of `roots` (each drawn at its frame's origin,
// in order) as the renderer paints them: hidden and fully transparent views
// and their subviews are left out. Lays the trees out first.
std::vector<DrawnView> flattenTrees(const std::vector<platform::View*>& roots);

class ChangeTracker {
 public:
  // The areas (window points) whose pixels may differ since the last call;
  // everything drawn on the first call and after reset().
  std::vector<platform::Rect> changes(const std::vector<DrawnView>& drawn);
  void reset();

 private:
  struct Seen {
    std::weak_ptr<platform::View> view;
    uint64_t state = 0;
    platform::Rect area;
    bool visited = false;
  };
  std::unordered_map<const platform::View*, Seen> seen_;
  bool first_ = true;
};

// Joins overlapping rectangles and caps the list, so a clip stays cheap.
std::vector<platform::Rect> mergeAreas(std::vector<platform::Rect> areas, size_t maxCount = 8);

}  // namespace host
