/*
 * Draws shapes, images and PDF pages through cairo and hands bitmaps back as pixels or an Image. A
 * Context holds a reference to one cairo context from its factory call until it is destroyed. Path
 * calls build the same path in path_ and in cairo; a paint call then takes its colour from state_,
 * paints, and empties both. Shapes passed as arguments are painted without disturbing that path. A
 * recording context also notes its fills and strokes in marks_. A per-thread stack at the end
 * tracks the current context, and image contexts nest on it.
 */
#include "platform/graphics/Context.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "platform/graphics/CairoSupport.h"

namespace platform {

namespace detail {
void setSource(cairo_t* cr, const Color& c, double alpha) {
  if (c.pattern && c.pattern->surface()) {
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(c.pattern->surface());
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // The pattern matrix maps user units to image pixels, so a larger scale makes smaller tiles:
    // at scale 2, a 100-pixel image repeats every 50 points.
    cairo_matrix_init_scale(&m, c.pattern->scale(), c.pattern->scale());
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    return;
  }
  // A pattern without a surface also lands here and paints its components, which patternImage()
  // sets to opaque black.
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}
}  // namespace detail

namespace {
cairo_operator_t toOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    // Modes without a case above draw as ordinary source-over.
    default: return CAIRO_OPERATOR_OVER;
  }
}
}  // namespace

std::unique_ptr<Context> Context::bitmap(Size size, double scale, bool opaque) {
  if (scale <= 0) scale = 2.0;
  // Part pixels round up so the edge is not cut off: 33.3 points at scale 1.5 is 49.95 and gives
  // 50. The 1e-9 stops a product a hair above a whole number from gaining a pixel, and a zero size
  // still gets one pixel.
  int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
  int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_set_device_scale(s, scale, scale);
  std::unique_ptr<Context> c(new Context());
  c->cr_ = cairo_create(s);
  // cairo_create took its own reference, so the surface now lives as long as cr_ does.
  cairo_surface_destroy(s);
  c->size_ = size;
  c->scale_ = scale;
  c->isBitmap_ = true;
  // Only the starting pixels become opaque white; the format keeps its alpha channel, so erasing
  // can still make them transparent.
  if (opaque) {
    cairo_save(c->cr_);
    cairo_set_source_rgb(c->cr_, 1, 1, 1);
    cairo_paint(c->cr_);
    cairo_restore(c->cr_);
  }
  return c;
}

std::unique_ptr<Context> Context::recording(Size size, double scale) {
  auto c = bitmap(size, scale);
  c->recording_ = true;
  return c;
}

// Stores the path in its own coordinates with the transform of the moment, so later transform
// changes do not touch the mark. `own` is passed when the path brings its line settings, as in
// stroke(); otherwise width and dash are read back from cairo.
void Context::mark(PaintedMark::Kind kind, const Path& path, const Color& color, const Path* own) {
  if (!recording_) return;
  PaintedMark m;
  m.kind = kind;
  m.path = path;
  m.transform = ctm();
  m.color = color;
  if (kind == PaintedMark::Kind::Stroke) {
    if (own) {
      m.lineWidth = own->lineWidth;
      // One positive length is enough to copy the whole pattern; an empty or all-zero one leaves
      // the mark undashed.
      for (double l : own->dashPattern) {
        if (l > 0) {
          m.dash = own->dashPattern;
          m.dashPhase = own->dashPhase;
          break;
        }
      }
    } else {
      m.lineWidth = cairo_get_line_width(cr_);
      const int n = cairo_get_dash_count(cr_);
      if (n > 0) {
        m.dash.resize(static_cast<size_t>(n));
        cairo_get_dash(cr_, m.dash.data(), &m.dashPhase);
      }
    }
  }
  marks_.push_back(std::move(m));
}

std::unique_ptr<Context> Context::pdf(const std::string& path, Size page) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), page.width, page.height);
  // cairo reports failure through a surface in an error state, not a null pointer, so even the
  // failed surface has to be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  std::unique_ptr<Context> c(new Context());
  c->cr_ = cairo_create(s);
  cairo_surface_destroy(s);
  c->size_ = page;
  c->isPdf_ = true;
  return c;
}

namespace {
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::unique_ptr<Context> Context::pdfInMemory(Size page) {
  // The context comes before the surface because cairo keeps a pointer to its pdfBytes_ string and
  // appends output there. The document is complete only after close().
  std::unique_ptr<Context> c(new Context());
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(appendBytes, c->pdfBytes_.get(), page.width, page.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  c->cr_ = cairo_create(s);
  cairo_surface_destroy(s);
  c->size_ = page;
  c->isPdf_ = true;
  return c;
}

std::unique_ptr<Context> Context::wrap(cairo_t* cr, Size size, double scale) {
  std::unique_ptr<Context> c(new Context());
  // The added reference balances the cairo_destroy in the destructor, so the caller keeps its own.
  c->cr_ = cairo_reference(cr);
  c->size_ = size;
  c->scale_ = scale;
  return c;
}

Context::~Context() {
  // Finishing a PDF writes its last bytes, for the in-memory kind into pdfBytes_, so it must
  // happen while the members still exist.
  if (isPdf_) close();
  if (cr_) cairo_destroy(cr_);
}

// Two stacks move together: cairo's holds the transform, clip, operator and line settings, stack_
// holds the colours, alpha and clearing flag. The path under construction is in neither, so
// restore() leaves it as it is.
void Context::save() {
  cairo_save(cr_);
  stack_.push_back(state_);
}

void Context::restore() {
  if (stack_.empty()) return;  // unbalanced restore: ignore rather than corrupt cairo's stack
  cairo_restore(cr_);
  state_ = stack_.back();
  stack_.pop_back();
}

void Context::scaleBy(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Context::translateBy(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Context::rotateBy(double radians) { cairo_rotate(cr_, radians); }

void Context::concat(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  // Coordinates pass through `t` first and then through the transform already in force.
  cairo_transform(cr_, &m);
}

AffineTransform Context::ctm() const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The field order mirrors concat(). The device scale is not part of this matrix, so a new bitmap
  // at scale 2 still reports the identity.
  return AffineTransform(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
}

void Context::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
void Context::setLineCap(LineCap cap) { cairo_set_line_cap(cr_, detail::toCairo(cap)); }
void Context::setLineJoin(LineJoin join) { cairo_set_line_join(cr_, detail::toCairo(join)); }
void Context::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, limit); }

void Context::setLineDash(double phase, const std::vector<double>& lengths) {
  // A pattern of all zeros would make cairo fail; treat it as no dash.
  bool any = false;
  for (double l : lengths) any = any || l > 0;
  if (!any) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void Context::setBlendMode(BlendMode mode) {
  // cairo 1.16 mishandles CLEAR on straight-edged strokes (it paints the
  // source instead of erasing). Erasing is "destination out" with an opaque
  // source, which gives the same result on every path.
  state_.clearing = mode == BlendMode::Clear;
  cairo_set_operator(cr_, state_.clearing ? CAIRO_OPERATOR_DEST_OUT : toOperator(mode));
}

void Context::applySource(const Color& color) {
  // Destination-out erases by the source's alpha, so the colour and state_.alpha are left out
  // here; a half-transparent source would erase only half.
  if (state_.clearing) cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  else detail::setSource(cr_, color, state_.alpha);
}

void Context::setAlpha(double alpha) { state_.alpha = std::clamp(alpha, 0.0, 1.0); }
// Colours wait in state_ until a paint call, because cairo has a single source that fill and
// stroke must share.
void Context::setFillColor(const Color& c) { state_.fill = c; }
void Context::setStrokeColor(const Color& c) { state_.stroke = c; }
void Context::setShouldAntialias(bool on) {
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Both copies of the path must be emptied and extended together, since replayTail() sends cairo
// only the newest elements.
void Context::beginPath() {
  cairo_new_path(cr_);
  path_.removeAll();
}

void Context::moveTo(Point p) {
  path_.moveTo(p);
  cairo_move_to(cr_, p.x, p.y);
}

void Context::lineTo(Point p) {
  path_.lineTo(p);
  if (cairo_has_current_point(cr_)) cairo_line_to(cr_, p.x, p.y);
  else cairo_move_to(cr_, p.x, p.y);
}

namespace {
// Replays the elements `path` gained since `from` onto cairo, whose current
// point always matches the path's.
void replayTail(cairo_t* cr, const Path& path, size_t from) { detail::appendElements(cr, path.elements(), from); }
}  // namespace

void Context::quadCurveTo(Point control, Point end) {
  // Path works out the curve, and only elements past the old count go to cairo: with 3 before the
  // call, the replay starts at index 3. The arc, rectangle and ellipse calls below work the same
  // way.
  size_t n = path_.elements().size();
  path_.quadCurveTo(control, end);
  replayTail(cr_, path_, n);
}

void Context::curveTo(Point end, Point c1, Point c2) {
  size_t n = path_.elements().size();
  path_.curveTo(end, c1, c2);
  replayTail(cr_, path_, n);
}

void Context::addArc(Point center, double radius, double a0, double a1, bool clockwise) {
  size_t n = path_.elements().size();
  path_.addArc(center, radius, a0, a1, clockwise);
  replayTail(cr_, path_, n);
}

void Context::addArcToPoint(Point p1, Point p2, double radius) {
  size_t n = path_.elements().size();
  path_.addArcToPoint(p1, p2, radius);
  replayTail(cr_, path_, n);
}

void Context::addRect(const Rect& r) {
  size_t n = path_.elements().size();
  path_.addRect(r);
  replayTail(cr_, path_, n);
}

void Context::addEllipseIn(const Rect& r) {
  size_t n = path_.elements().size();
  path_.addEllipseIn(r);
  replayTail(cr_, path_, n);
}

void Context::addPath(const Path& path) {
  path_.append(path);
  detail::appendPath(cr_, path);
}

void Context::closePath() {
  path_.close();
  cairo_close_path(cr_);
}

void Context::strokePath() {
  // The mark needs path_ before it is emptied. cairo_stroke uses up cairo's path, and removeAll()
  // keeps path_ in step.
  mark(PaintedMark::Kind::Stroke, path_, state_.stroke);
  applySource(state_.stroke);
  cairo_stroke(cr_);
  path_.removeAll();
}

void Context::fillPath(bool evenOdd) {
  mark(PaintedMark::Kind::Fill, path_, state_.fill);
  applySource(state_.fill);
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
  path_.removeAll();
}

void Context::fillAndStroke() {
  mark(PaintedMark::Kind::Fill, path_, state_.fill);
  mark(PaintedMark::Kind::Stroke, path_, state_.stroke);
  applySource(state_.fill);
  // The preserving fill leaves cairo's path for the stroke, which goes second so that its inner
  // half covers the fill's edge.
  cairo_fill_preserve(cr_);
  applySource(state_.stroke);
  cairo_stroke(cr_);
  path_.removeAll();
}

void Context::clip(bool evenOdd) {
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // cairo_clip narrows the clip already set and uses up the path; a restore() to an earlier save()
  // is what widens it again.
  cairo_clip(cr_);
  path_.removeAll();
}

Rect Context::clipBounds() const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The extents are in current user coordinates, so after scaleBy(2, 2) the same clip reports half
  // the numbers. For a clip of another shape they are its bounding box.
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  return Rect(x1, y1, x2 - x1, y2 - y1);
}

void Context::clipToRect(const Rect& r) {
  // cairo_clip would use up the caller's unfinished path, so that is set aside and put back; path_
  // never changes here.
  cairo_path_t* saved = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
  cairo_clip(cr_);
  cairo_append_path(cr_, saved);
  cairo_path_destroy(saved);
}

namespace {
// Runs `paint` on a fresh cairo path and puts the path under construction back.
template <class F>
void withOwnPath(cairo_t* cr, F paint) {
  // cairo_save() does not cover the path, hence the copy. It is held in user coordinates, so
  // `paint` must leave the transform as it found it.
  cairo_path_t* saved = cairo_copy_path(cr);
  cairo_new_path(cr);
  paint();
  cairo_new_path(cr);
  cairo_append_path(cr, saved);
  cairo_path_destroy(saved);
}
}  // namespace

void Context::fillRect(const Rect& r) {
  mark(PaintedMark::Kind::Fill, Path::rect(r), state_.fill);
  withOwnPath(cr_, [&] {
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    applySource(state_.fill);
    cairo_fill(cr_);
  });
}

void Context::strokeRect(const Rect& r) {
  mark(PaintedMark::Kind::Stroke, Path::rect(r), state_.stroke);
  withOwnPath(cr_, [&] {
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    applySource(state_.stroke);
    cairo_stroke(cr_);
  });
}

void Context::clearRect(const Rect& r) {
  withOwnPath(cr_, [&] {
    // The clear operator lasts only until the restore, so cairo's operator still agrees with
    // state_.clearing afterwards.
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
  });
}

void Context::fillEllipseIn(const Rect& r) { fill(Path::ellipseIn(r), state_.fill); }

void Context::strokeEllipseIn(const Rect& r) {
  // Width and dash come from the context here, not from the path as in stroke(), so mark() gets no
  // `own`.
  mark(PaintedMark::Kind::Stroke, Path::ellipseIn(r), state_.stroke);
  withOwnPath(cr_, [&] {
    detail::appendPath(cr_, Path::ellipseIn(r));
    applySource(state_.stroke);
    cairo_stroke(cr_);
  });
}

void Context::strokeLineSegments(const std::vector<Point>& pts) {
  if (recording_) {
    Path segments;
    // Points are taken in pairs: five points make two segments and the last is left out. This path
    // serves the mark alone, so other contexts skip building it.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      segments.moveTo(pts[i]);
      segments.lineTo(pts[i + 1]);
    }
    mark(PaintedMark::Kind::Stroke, segments, state_.stroke);
  }
  withOwnPath(cr_, [&] {
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      cairo_move_to(cr_, pts[i].x, pts[i].y);
      cairo_line_to(cr_, pts[i + 1].x, pts[i + 1].y);
    }
    applySource(state_.stroke);
    cairo_stroke(cr_);
  });
}

void Context::fill(const Path& path, const Color& color) {
  mark(PaintedMark::Kind::Fill, path, color);
  withOwnPath(cr_, [&] {
    detail::appendPath(cr_, path);
    cairo_set_fill_rule(cr_, path.usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    applySource(color);
    cairo_fill(cr_);
  });
}

void Context::stroke(const Path& path, const Color& color) {
  mark(PaintedMark::Kind::Stroke, path, color, &path);
  withOwnPath(cr_, [&] {
    // Keeps the path's width, cap, join, miter limit and dash from staying on the context after
    // this stroke.
    cairo_save(cr_);
    detail::appendPath(cr_, path);
    cairo_set_line_width(cr_, path.lineWidth);
    cairo_set_line_cap(cr_, detail::toCairo(path.lineCap));
    cairo_set_line_join(cr_, detail::toCairo(path.lineJoin));
    cairo_set_miter_limit(cr_, path.miterLimit);
    bool dashed = false;
    for (double l : path.dashPattern) dashed = dashed || l > 0;
    if (dashed) cairo_set_dash(cr_, path.dashPattern.data(), static_cast<int>(path.dashPattern.size()), path.dashPhase);
    applySource(color);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  });
}

void Context::drawImage(const Image& image, const Rect& rect, double alpha) {
  // The two alphas multiply: 0.5 on a context set to 0.5 draws at 0.25.
  image.draw(*this, rect, alpha * state_.alpha);
}

int Context::pixelWidth() const {
  return isBitmap_ ? cairo_image_surface_get_width(cairo_get_target(cr_)) : 0;
}

int Context::pixelHeight() const {
  return isBitmap_ ? cairo_image_surface_get_height(cairo_get_target(cr_)) : 0;
}

// Coordinates are pixels, not points: at scale 2 the point (5, 5) begins at pixel (10, 10).
// Outside the bitmap, or without one, the result is all zeros.
RGBA8 Context::pixel(int x, int y) const {
  if (!isBitmap_) return {};
  cairo_surface_t* s = cairo_get_target(cr_);
  cairo_surface_flush(s);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) return {};
  if (!cairo_image_surface_get_data(s)) return {};
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // ARGB32 is a native-endian 32-bit word with alpha on top, so it is read whole and shifted, not
  // taken byte by byte.
  uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  unsigned a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
  if (a == 0) return {0, 0, 0, 0};
  // Stored components are premultiplied, so alpha is divided out with rounding: a = 128 and c = 64
  // give (16320 + 64) / 128 = 128. The return above keeps a zero alpha from reaching the division.
  auto un = [a](unsigned c) { return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a)); };
  return {un(r), un(g), un(b), static_cast<unsigned char>(a)};
}

std::vector<unsigned char> Context::rgbaPixels() const {
  std::vector<unsigned char> out;
  int w = pixelWidth(), h = pixelHeight();
  out.reserve(static_cast<size_t>(w) * h * 4);
  // Rows run from the top without stride padding: a 3 by 2 bitmap gives 24 bytes, and pixel (x, y)
  // starts at (y * w + x) * 4.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      RGBA8 p = pixel(x, y);
      out.insert(out.end(), {p.r, p.g, p.b, p.a});
    }
  }
  return out;
}

// Takes a snapshot that later drawing does not change, at the price of a full copy; finishImage()
// avoids the copy when the context is no longer needed.
Image::Ptr Context::makeImage() const {
  if (!isBitmap_) return nullptr;
  cairo_surface_t* src = cairo_get_target(cr_);
  cairo_surface_flush(src);
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  if (!cairo_image_surface_get_data(src)) return nullptr;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // A byte copy: the target carries a device scale that painting would apply.
  const unsigned char* from = cairo_image_surface_get_data(src);
  unsigned char* to = cairo_image_surface_get_data(copy);
  int fromStride = cairo_image_surface_get_stride(src), toStride = cairo_image_surface_get_stride(copy);
  // Copied row by row because the two surfaces may pad their rows differently.
  for (int y = 0; y < h; ++y) std::memcpy(to + y * toStride, from + y * fromStride, static_cast<size_t>(w) * 4);
  // cairo must be told that its memory was written directly, or it may go on using cached
  // contents.
  cairo_surface_mark_dirty(copy);
  auto img = Image::fromSurface(copy, scale_);
  cairo_surface_destroy(copy);
  return img;
}

// Takes the context over and destroys it even when the result is null. It must be off the
// current-context stack by then, as that holds raw pointers.
Image::Ptr Context::finishImage(std::unique_ptr<Context> context) {
  if (!context || !context->isBitmap_) return nullptr;
  // cairo_get_target only lends the surface; this reference keeps it alive through the reset
  // below.
  cairo_surface_t* target = cairo_surface_reference(cairo_get_target(context->cr_));
  const double scale = context->scale_;
  context.reset();  // the cairo context lets go of the bitmap: the image is its only owner
  cairo_surface_flush(target);
  // Painting applied the device scale; the image is in pixels, its own
  // scale says how many a point.
  cairo_surface_set_device_scale(target, 1, 1);
  auto img = cairo_image_surface_get_data(target) ? Image::fromSurface(target, scale) : nullptr;
  cairo_surface_destroy(target);
  return img;
}

bool Context::writePng(const std::string& path) const {
  auto img = makeImage();
  return img && img->writePng(path);
}

void Context::beginPage(Size pageSize) {
  if (!isPdf_ || closed_) return;
  // An open page is ended first, so pages can be begun one after another. The size has to be set
  // before anything is drawn on the new page.
  if (pageOpen_) endPage();
  cairo_pdf_surface_set_size(cairo_get_target(cr_), pageSize.width, pageSize.height);
  pageOpen_ = true;
}

void Context::endPage() {
  // pageOpen_ lets one page out for each beginPage(), so a repeated call adds no blank page.
  if (!isPdf_ || closed_ || !pageOpen_) return;
  cairo_show_page(cr_);
  pageOpen_ = false;
}

void Context::close() {
  if (!isPdf_ || closed_) return;
  if (pageOpen_) endPage();
  // Finishing writes out the rest of the document, so the last page must be shown before it.
  // closed_ then turns later page calls and the destructor's close() into no-ops.
  cairo_surface_finish(cairo_get_target(cr_));
  closed_ = true;
}

// ---- Current context stack ----

namespace {
// gContexts borrows its pointers while gImageContexts owns its contexts. Both are per thread, so a
// context pushed on one thread is not current on another.
thread_local std::vector<Context*> gContexts;
thread_local std::vector<std::unique_ptr<Context>> gImageContexts;
}  // namespace

Context* currentContext() { return gContexts.empty() ? nullptr : gContexts.back(); }
void pushContext(Context* c) { gContexts.push_back(c); }
void popContext() {
  if (!gContexts.empty()) gContexts.pop_back();
}

void beginImageContext(Size size, bool opaque, double scale) {
  // The unique_ptr keeps the Context at one address while the vector grows, so the raw pointer
  // pushed next stays good.
  gImageContexts.push_back(Context::bitmap(size, scale <= 0 ? 2.0 : scale, opaque));
  pushContext(gImageContexts.back().get());
}

Image::Ptr imageFromCurrentImageContext() {
  // The newest image context must also be the current one; with another context pushed over it the
  // result is null.
  if (gImageContexts.empty() || currentContext() != gImageContexts.back().get()) return nullptr;
  return gImageContexts.back()->makeImage();
}

void endImageContext() {
  if (gImageContexts.empty()) return;
  // When the image context is current, its pointer has to leave the stack before pop_back()
  // destroys it.
  if (currentContext() == gImageContexts.back().get()) popContext();
  gImageContexts.pop_back();
}

}  // namespace platform
