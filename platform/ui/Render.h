#pragma once
// Drawing a view tree with cairo: backgrounds, corner radii, borders, shadows,
// custom drawing, images and text, honouring hidden views, alpha, transforms
// and clipping. Tests and the headless run use it to see a screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

// Lays the tree out and writes `view` (its bounds, without its own frame
// origin or transform) as a PNG at `scale` (the screen's scale when 0).
bool render(View& view, const std::string& pngPath, double scale = 0);
// The same into an image.
Image::Ptr renderToImage(View& view, double scale = 0, bool opaque = false);
// Draws `view` and its subviews into `context` in the view's bounds
// coordinates, at the context's current transform.
void renderInContext(View& view, Context& context);

namespace detail {
// The drawing layers of views on this thread, for tests: how many surfaces
// have been made for them (kept or not), and the bytes the views keep.
uint64_t layerSurfacesMade();
size_t layerBytesKept();
}  // namespace detail

}  // namespace platform
