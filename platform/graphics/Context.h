#pragma once
// Drawing contexts on cairo: bitmaps whose pixels can be read back, PDF
// files, and contexts that wrap a cairo_t owned elsewhere (the renderer, PDF
// page rendering). Coordinates are points with a top-left origin; a bitmap
// of scale 2 has two pixels per point.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

typedef struct _cairo cairo_t;

namespace platform {

enum class BlendMode { Normal, Clear, Copy, Multiply, Screen, Overlay, Darken, Lighten, SourceAtop, DestinationOut };

// One stroke or fill a recording context painted: the path as it was
// built (user coordinates, arcs as cubic curves), the transform it was
// painted under, its colour and, for strokes, the line width and dash.
struct PaintedMark {
  enum class Kind { Stroke, Fill };
  Kind kind = Kind::Stroke;
  Path path;
  AffineTransform transform;
  Color color;
  double lineWidth = 1;
  std::vector<double> dash;  // empty: solid
  double dashPhase = 0;
};

class Context {
 public:
  // A transparent (or, when `opaque`, white) bitmap of `size` points.
  static std::unique_ptr<Context> bitmap(Size size, double scale = 1.0, bool opaque = false);
  // A PDF file; pages are opened with beginPage(). `defaultPage` is the
  // page size in points.
  static std::unique_ptr<Context> pdf(const std::string& path, Size defaultPage = {612, 792});
  // A PDF kept in memory; its bytes are ready after close() (see pdfData()).
  static std::unique_ptr<Context> pdfInMemory(Size defaultPage = {612, 792});
  // A bitmap (as above) that also keeps every stroke and fill it paints,
  // so a test can read what a drawing did as well as the pixels.
  static std::unique_ptr<Context> recording(Size size, double scale = 1.0);
  // Wraps a cairo context (adds a reference); `scale` is its device scale.
  static std::unique_ptr<Context> wrap(cairo_t* cr, Size size, double scale = 1.0);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Size size() const { return size_; }
  double scale() const { return scale_; }
  cairo_t* cairo() const { return cr_; }

  // State.
  void save();
  void restore();
  void scaleBy(double sx, double sy);
  void translateBy(double dx, double dy);
  void rotateBy(double radians);
  void concat(const AffineTransform& t);
  AffineTransform ctm() const;  // in points, without the device scale

  void setLineWidth(double w);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setBlendMode(BlendMode mode);
  void setAlpha(double alpha);  // multiplies every later paint
  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setShouldAntialias(bool on);

  // Path under construction.
  void beginPath();
  void moveTo(Point p);
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point end, Point control1, Point control2);
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addArcToPoint(Point p1, Point p2, double radius);
  void addRect(const Rect& r);
  void addEllipseIn(const Rect& r);
  void addPath(const Path& path);
  void closePath();
  const Path& currentPath() const { return path_; }

  // Painting the path under construction (then it is emptied).
  void strokePath();
  void fillPath(bool evenOdd = false);
  void fillAndStroke();
  // Clip to the path under construction (intersecting the current clip).
  void clip(bool evenOdd = false);
  void clipToRect(const Rect& r);
  // The part of user space the current clip lets through (its bounding
  // box): a view with much to draw paints only what can be seen.
  Rect clipBounds() const;

  // Conveniences that leave the path under construction alone.
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  // Makes the rectangle transparent.
  void clearRect(const Rect& r);
  void fillEllipseIn(const Rect& r);
  void strokeEllipseIn(const Rect& r);
  // Pairs of points, each pair a separate segment.
  void strokeLineSegments(const std::vector<Point>& points);
  // Paint a path with its own stroke settings (line width, caps, joins, dash).
  void fill(const Path& path, const Color& color);
  void stroke(const Path& path, const Color& color);

  void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);

  // Bitmap contexts only.
  int pixelWidth() const;
  int pixelHeight() const;
  RGBA8 pixel(int x, int y) const;  // straight RGBA, transparent outside
  std::vector<unsigned char> rgbaPixels() const;
  Image::Ptr makeImage() const;
  // The picture of a bitmap context that is done with: the image takes the
  // bitmap itself instead of a copy of its pixels (a full screen at two
  // pixels a point is 2.9 MB to copy, and to fault in fresh). Null for a
  // context that is no bitmap.
  static Image::Ptr finishImage(std::unique_ptr<Context> context);
  bool writePng(const std::string& path) const;

  // Recording contexts only: the strokes and fills so far, in order.
  bool isRecording() const { return recording_; }
  const std::vector<PaintedMark>& marks() const { return marks_; }
  void clearMarks() { marks_.clear(); }

  // PDF contexts only.
  void beginPage(Size pageSize);
  void beginPage() { beginPage(size_); }
  void endPage();
  // Finishes the file; later drawing is ignored. Called by the destructor too.
  void close();
  // The bytes of an in-memory PDF (complete once closed).
  const std::string& pdfData() const { return *pdfBytes_; }

 private:
  Context() = default;
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1.0;
    bool clearing = false;
  };
  void applySource(const Color& color);
  // Keeps a mark of `path` painted now (recording contexts only); a stroke
  // takes the line width and dash of `own` when given, else cairo's.
  void mark(PaintedMark::Kind kind, const Path& path, const Color& color, const Path* own = nullptr);
  cairo_t* cr_ = nullptr;
  bool recording_ = false;
  std::vector<PaintedMark> marks_;
  Size size_;
  double scale_ = 1.0;
  bool isBitmap_ = false;
  bool isPdf_ = false;
  bool pageOpen_ = false;
  bool closed_ = false;
  Path path_;
  std::shared_ptr<std::string> pdfBytes_ = std::make_shared<std::string>();
  State state_;
  std::vector<State> stack_;
};

// The drawing context of the code that is drawing now (a view's draw(), an
// image context). Null when none.
Context* currentContext();
void pushContext(Context* context);
void popContext();

// An offscreen image context made current until endImageContext().
void beginImageContext(Size size, bool opaque = false, double scale = 0 /* screen scale */);
Image::Ptr imageFromCurrentImageContext();
void endImageContext();

}  // namespace platform
