#include "platform/ui/Render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/base/Files.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

void boundsPath(cairo_t* cr, const Rect& b, double radius) {
  cairo_new_path(cr);
  if (radius > 0) detail::appendPath(cr, Path::roundedRect(b, radius));
  else cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
}

void paintBackground(cairo_t* cr, const View& v) {
  const Color& bg = v.backgroundColor();
  if (bg.isClear()) return;
  const Rect& b = v.bounds();
  boundsPath(cr, b, v.layer().cornerRadius);
  detail::setSource(cr, bg);
  if (bg.pattern) {
    // Patterns tile from the view's bounds origin.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, bg.pattern->scale(), bg.pattern->scale());
    cairo_matrix_translate(&m, -b.minX(), -b.minY());
    cairo_pattern_set_matrix(cairo_get_source(cr), &m);
  }
  cairo_fill(cr);
}

void paintShadow(cairo_t* cr, const View& v) {
  const Layer& l = v.layer();
  if (l.shadowOpacity <= 0 || l.shadowColor.isClear()) return;
  const Rect& b = v.bounds();
  // A soft shadow: a few widening translucent outlines around the offset shape.
  Rect base = b.offsetBy(l.shadowOffset.width, l.shadowOffset.height);
  int steps = std::max(1, static_cast<int>(std::ceil(l.shadowRadius)));
  for (int i = steps; i >= 0; --i) {
    Rect r = base.insetBy(-i, -i);
    boundsPath(cr, r, l.cornerRadius + i);
    double a = l.shadowColor.a * l.shadowOpacity / (steps + 1);
    cairo_set_source_rgba(cr, l.shadowColor.r, l.shadowColor.g, l.shadowColor.b, a);
    cairo_fill(cr);
  }
}

void paintBorder(cairo_t* cr, const View& v) {
  const Layer& l = v.layer();
  if (l.borderWidth <= 0 || l.borderColor.isClear()) return;
  // The border lies inside the bounds.
  Rect r = v.bounds().insetBy(l.borderWidth / 2, l.borderWidth / 2);
  boundsPath(cr, r, std::max(0.0, l.cornerRadius - l.borderWidth / 2));
  cairo_set_line_width(cr, l.borderWidth);
  detail::setSource(cr, l.borderColor);
  cairo_stroke(cr);
}

// The transform a view shows now: its own, turned by a running
// "transform.rotation" animation (about its centre, as the layer turns).
AffineTransform presentedTransform(const View& v) {
  auto angle = LayerAnimations::presentationValue(&v, "transform.rotation");
  if (!angle) angle = LayerAnimations::presentationValue(&v, "transform.rotation.z");
  if (!angle) return v.transform();
  return AffineTransform::rotation(*angle).concat(v.transform());
}

// How a view's own drawing (its draw()) reaches the screen. A view that
// erases (the clear blend mode) must erase only its own drawing, so a view
// draws on a transparent layer of its own, composited over what lies under
// it. At two pixels a point such a layer is a surface of the view's size to
// allocate, clear and composite, for every view on the screen; two kinds
// need none: a plain container (a View of no subclass, or the window)
// draws nothing, and a picture view only paints its picture over what is
// there, which gives the same pixels straight on the screen as on a layer
// composited there.
enum class OwnDrawing { None, Direct, OnLayer };

OwnDrawing ownDrawingOf(const View& v) {
  const std::type_info& type = typeid(v);
  if (type == typeid(View) || type == typeid(Window)) return OwnDrawing::None;
  if (type == typeid(ImageView)) return OwnDrawing::Direct;
  return OwnDrawing::OnLayer;
}

// Whether `sub` paints every pixel of `target` (a rectangle in the bounds
// of its superview) with an opaque colour after its superview's own fill
// and drawing: with its own fill, or, through a container that lets its
// content show unchanged (whole alpha, no turn, square corners, spanning
// the target), with a subview's. A screen sits under a few such containers
// (the drawer's centre, the navigation's content), clear themselves.
bool paintsOver(const View& sub, const Rect& target, int depth) {
  if (sub.isHidden() || sub.alpha() < 1.0 || sub.layer().cornerRadius > 0) return false;
  if (!presentedTransform(sub).isIdentity()) return false;
  const Rect sb = sub.bounds();
  const double left = sub.center().x - sb.width() / 2, top = sub.center().y - sb.height() / 2;
  if (left > target.minX() || top > target.minY() || left + sb.width() < target.maxX() ||
      top + sb.height() < target.maxY())
    return false;
  const Color& bg = sub.backgroundColor();
  if (!bg.pattern && bg.a >= 1.0) return true;
  if (depth == 0) return false;
  // The target in the container's bounds, where its subviews stand.
  const Rect inner = target.offsetBy(sb.midX() - sub.center().x, sb.midY() - sub.center().y);
  for (const auto& child : sub.subviews())
    if (paintsOver(*child, inner, depth - 1)) return true;
  return false;
}

// Whether something drawn over `v` paints every pixel of `v`'s bounds with
// an opaque colour, so that `v`'s own fill and drawing under it cannot show.
// A screen stacks several full-screen containers (window, drawer,
// navigation, screen), each filled opaque: at two pixels a point every such
// fill is megabytes written for nothing. Only a bounds on whole pixels
// counts: a pixel the bounds cover in part would blend `v`'s fill into the
// edge.
bool hiddenUnderASubview(const View& v, cairo_t* cr) {
  const Rect b = v.bounds();
  if (b.width() <= 0 || b.height() <= 0) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0) return false;  // turned: no longer a rectangle of pixels
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  cairo_surface_get_device_offset(cairo_get_group_target(cr), &ox, &oy);
  auto onWholePixels = [&](double x, double y) {
    cairo_user_to_device(cr, &x, &y);
    const double px = x * sx + ox, py = y * sy + oy;
    return std::abs(px - std::round(px)) < 1e-6 && std::abs(py - std::round(py)) < 1e-6;
  };
  if (!onWholePixels(b.minX(), b.minY()) || !onWholePixels(b.maxX(), b.maxY())) return false;
  // Deep enough for the containers a screen sits in; a deeper cover only
  // costs the fill under it.
  constexpr int kContainers = 4;
  for (const auto& sub : v.subviews())
    if (paintsOver(*sub, b, kContainers)) return true;
  return false;
}

// A view's own drawing layer, kept between renders. A layer is a surface
// of the view's size in pixels (2.3 MB for a 320 x 450 pad at two pixels a
// point): made afresh at every render, as cairo_push_group does, it is that
// much fresh memory to fault in, page by page, every time the view is drawn
// (a pen down or up on a handwriting pad was 10-18 ms of little else). So
// each view keeps its layer while it lives and its size and scale stay:
// a render clears the part it draws and draws there.
//
// The layer stands where the group would: its pixels are the target's
// pixels moved by whole pixels, at the target's device scale, under the same
// transform and clip, composited through the same pattern, so the screen
// gets the same pixels. Where that cannot hold the view draws on a group as
// before: a target that is no bitmap (a PDF keeps vectors), a recording
// context (it keeps the marks of its own cairo context), a turned view, and
// a clip that is not whole pixels (the group applies it twice at the soft
// edge: drawing and compositing).
struct KeptLayer {
  std::weak_ptr<View> view;  // the layer's view while it lives
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  double scaleX = 0, scaleY = 0;
  uint64_t lastUse = 0;
  KeptLayer() = default;
  KeptLayer(const KeptLayer&) = delete;
  KeptLayer& operator=(const KeptLayer&) = delete;
  ~KeptLayer() {
    if (surface) cairo_surface_destroy(surface);
  }
  size_t bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }
};

// What the views of one thread keep: at most kKeptLayerBytes (the least
// recently drawn go first), so that views kept alive off the screen (a
// long list's cells, the screens under the one shown) hold no more than a
// few screens' worth (a whole screen is 2.9 MB at two pixels a point).
constexpr size_t kKeptLayerBytes = 32u << 20;

struct KeptLayers {
  std::unordered_map<uint64_t, KeptLayer> byLayer;  // by the view's layer identity
  size_t bytes = 0;
  uint64_t uses = 0;
  uint64_t made = 0;

  // Lets go of the layers of views that are gone.
  void sweep() {
    for (auto it = byLayer.begin(); it != byLayer.end();) {
      if (it->second.view.expired()) {
        bytes -= it->second.bytes();
        it = byLayer.erase(it);
      } else {
        ++it;
      }
    }
  }
  void keepWithinBudget(uint64_t keep) {
    while (bytes > kKeptLayerBytes && byLayer.size() > 1) {
      auto oldest = byLayer.end();
      for (auto it = byLayer.begin(); it != byLayer.end(); ++it)
        if (it->first != keep && (oldest == byLayer.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
      if (oldest == byLayer.end()) return;
      bytes -= oldest->second.bytes();
      byLayer.erase(oldest);
    }
  }
};

KeptLayers& keptLayers() {
  thread_local KeptLayers layers;
  return layers;
}

// The clip of `cr` as whole pixels: false when it is not.
bool wholePixelClip(cairo_t* cr, std::vector<cairo_rectangle_t>& out) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  const bool whole = list->status == CAIRO_STATUS_SUCCESS;
  if (whole) out.assign(list->rectangles, list->rectangles + list->num_rectangles);
  cairo_rectangle_list_destroy(list);
  return whole;
}

// Runs `draw` with a context on the view's kept layer, then composites the
// layer where the view stands. False (and nothing drawn) when the view must
// draw on a group instead.
template <class Draw>
bool drawOnKeptLayer(View& v, Context& ctx, const Rect& b, const Draw& draw) {
  cairo_t* cr = ctx.cairo();
  if (ctx.isRecording()) return false;
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  std::weak_ptr<View> self = v.weak_from_this();
  if (self.expired()) return false;  // a view nobody shares: no way to see it go
  thread_local std::vector<cairo_rectangle_t> clip;
  if (!wholePixelClip(cr, clip)) return false;

  // The layer is the size of the view on the target, in its pixels, but no
  // larger than the target (a long view scrolled through keeps one layer of
  // one size). Its corner stands where a group's would: at the corner of the
  // clip on the target, which lies within the view; the same marks then
  // fall on the same pixels, to the last rounding of a scaled picture.
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  const int targetWidth = cairo_image_surface_get_width(target);
  const int targetHeight = cairo_image_surface_get_height(target);
  auto pixelsOf = [&](double ux, double uy) {
    cairo_user_to_device(cr, &ux, &uy);
    return std::make_pair(ux * sx + ox, uy * sy + oy);
  };
  auto span = [](double from, double to, int extent) {
    const double first = std::floor(from + 1e-6), last = std::ceil(to - 1e-6);
    return static_cast<int>(std::min(last - first, static_cast<double>(extent)));
  };
  const auto [left, top] = pixelsOf(b.minX(), b.minY());
  const auto [right, bottom] = pixelsOf(b.maxX(), b.maxY());
  const int width = span(left, right, targetWidth), height = span(top, bottom, targetHeight);
  if (width <= 0 || height <= 0) return false;
  double clipX = targetWidth, clipY = targetHeight;
  for (const cairo_rectangle_t& r : clip) {
    const auto [cx, cy] = pixelsOf(r.x, r.y);
    clipX = std::min(clipX, std::round(cx));
    clipY = std::min(clipY, std::round(cy));
  }
  clipX = std::clamp(clipX, 0.0, static_cast<double>(targetWidth));
  clipY = std::clamp(clipY, 0.0, static_cast<double>(targetHeight));

  KeptLayers& layers = keptLayers();
  const uint64_t key = v.layer().identity.value();
  KeptLayer& layer = layers.byLayer[key];
  if (layer.view.owner_before(self) || self.owner_before(layer.view) || layer.width != width ||
      layer.height != height || layer.scaleX != sx || layer.scaleY != sy) {
    if (layer.surface) {
      layers.bytes -= layer.bytes();
      cairo_surface_destroy(layer.surface);
    }
    layer.view = self;
    layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    layer.width = width;
    layer.height = height;
    layer.scaleX = sx;
    layer.scaleY = sy;
    layers.bytes += layer.bytes();
    ++layers.made;
  }
  layer.lastUse = ++layers.uses;
  cairo_surface_t* surface = cairo_surface_reference(layer.surface);
  layers.keepWithinBudget(key);  // `layer` may be gone from here

  // As a group would be: the target's pixels moved to the layer's corner.
  cairo_surface_set_device_scale(surface, sx, sy);
  cairo_surface_set_device_offset(surface, ox - clipX, oy - clipY);
  cairo_t* on = cairo_create(surface);
  // Cleared whole, without a clip: cairo then knows the surface is clear,
  // as a new one is, and paints its first marks as it would on a new one
  // (on a surface cleared in part the same marks round a level apart).
  cairo_set_operator(on, CAIRO_OPERATOR_CLEAR);
  cairo_paint(on);
  cairo_set_operator(on, CAIRO_OPERATOR_OVER);
  cairo_set_matrix(on, &m);
  cairo_new_path(on);
  for (const cairo_rectangle_t& r : clip) cairo_rectangle(on, r.x, r.y, r.width, r.height);
  cairo_clip(on);
  // The state a group would take from the context drawn into.
  cairo_set_operator(on, cairo_get_operator(cr));
  cairo_set_tolerance(on, cairo_get_tolerance(cr));
  cairo_set_antialias(on, cairo_get_antialias(cr));
  cairo_set_fill_rule(on, cairo_get_fill_rule(cr));
  cairo_set_line_width(on, cairo_get_line_width(cr));
  cairo_set_line_cap(on, cairo_get_line_cap(cr));
  cairo_set_line_join(on, cairo_get_line_join(cr));
  cairo_set_miter_limit(on, cairo_get_miter_limit(cr));
  if (const int dashes = cairo_get_dash_count(cr); dashes > 0) {
    std::vector<double> dash(static_cast<size_t>(dashes));
    double offset = 0;
    cairo_get_dash(cr, dash.data(), &offset);
    cairo_set_dash(on, dash.data(), dashes, offset);
  }
  cairo_font_options_t* fontOptions = cairo_font_options_create();
  cairo_get_font_options(cr, fontOptions);
  cairo_set_font_options(on, fontOptions);
  cairo_font_options_destroy(fontOptions);
  // The view draws through a context of its own on the layer: the colours
  // and alpha it sets start as a new context's, which the renderer never
  // changes in the context it is given.
  {
    auto context = Context::wrap(on, ctx.size(), ctx.scale());
    draw(*context);
  }
  cairo_destroy(on);
  cairo_surface_flush(surface);

  // Composited as cairo_pop_group_to_source composites a group.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_paint(cr);
  cairo_surface_destroy(surface);
  return true;
}

void renderTree(View& v, Context& ctx) {
  cairo_t* cr = ctx.cairo();
  const Rect b = v.bounds();
  bool translucent = v.alpha() < 1.0;
  if (translucent) cairo_push_group(cr);
  const bool hidden = hiddenUnderASubview(v, cr);

  cairo_save(cr);
  paintShadow(cr, v);
  if (!hidden) paintBackground(cr, v);
  cairo_restore(cr);

  cairo_save(cr);
  if (v.clipsToBounds()) {
    boundsPath(cr, b, v.layer().cornerRadius);
    cairo_clip(cr);
  }
  const OwnDrawing own = v.drawsContent() ? ownDrawingOf(v) : OwnDrawing::None;
  if (own != OwnDrawing::None && !hidden && b.width() > 0 && b.height() > 0) {
    // Each view draws on its own transparent layer (its backing store), so
    // erasing with the clear blend mode only removes its own drawing.
    const bool layer = own == OwnDrawing::OnLayer;
    cairo_save(cr);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_clip(cr);
    auto drawIn = [&](Context& into) {
      into.save();
      pushContext(&into);
      v.draw(into, b);
      popContext();
      into.restore();
    };
    if (!layer) {
      drawIn(ctx);
    } else if (!drawOnKeptLayer(v, ctx, b, drawIn)) {
      cairo_push_group(cr);
      ++keptLayers().made;
      drawIn(ctx);
      cairo_pop_group_to_source(cr);
      cairo_paint(cr);
    }
    cairo_restore(cr);
  }
  if (v.drawsContent() && b.width() > 0 && b.height() > 0) v.clearNeedsDisplay();
  for (const auto& sub : std::vector<View::Ptr>(v.subviews())) {
    if (sub->isHidden() || sub->alpha() <= 0) continue;
    cairo_save(cr);
    cairo_translate(cr, sub->center().x, sub->center().y);
    const AffineTransform t = presentedTransform(*sub);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -sub->bounds().midX(), -sub->bounds().midY());
    renderTree(*sub, ctx);
    cairo_restore(cr);
  }
  cairo_restore(cr);

  cairo_save(cr);
  paintBorder(cr, v);
  cairo_restore(cr);

  if (translucent) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, v.alpha());
  }
}

}  // namespace

namespace detail {
uint64_t layerSurfacesMade() { return keptLayers().made; }
size_t layerBytesKept() { return keptLayers().bytes; }
}  // namespace detail

void renderInContext(View& view, Context& context) {
  if (!context.cairo() || view.isHidden()) return;
  keptLayers().sweep();
  cairo_save(context.cairo());
  renderTree(view, context);
  cairo_restore(context.cairo());
}

Image::Ptr renderToImage(View& view, double scale, bool opaque) {
  if (scale <= 0) scale = Screen::scale();
  view.layoutIfNeeded();
  Rect b = view.bounds();
  auto ctx = Context::bitmap(Size(std::max(b.width(), 1.0), std::max(b.height(), 1.0)), scale, opaque);
  ctx->translateBy(-b.minX(), -b.minY());
  renderInContext(view, *ctx);
  return Context::finishImage(std::move(ctx));
}

bool render(View& view, const std::string& pngPath, double scale) {
  auto img = renderToImage(view, scale);
  return img && img->writePng(pngPath);
}

}  // namespace platform
