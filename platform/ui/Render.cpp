#include "platform/ui/Render.h"

#include <cairo.h>

#include <cmath>
#include <typeinfo>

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
    if (layer) cairo_push_group(cr);
    ctx.save();
    pushContext(&ctx);
    v.draw(ctx, b);
    popContext();
    ctx.restore();
    if (layer) {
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

void renderInContext(View& view, Context& context) {
  if (!context.cairo() || view.isHidden()) return;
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
