#pragma once
// A shape layer: a path stroked (and optionally filled) in the layer's own
// bounds coordinates, of which only the part between strokeStart and
// strokeEnd (fractions of the path's length) is stroked.
//
// Layers of the phone platform are stand-ins here for views that draw and
// take no touches: a shape layer is a view whose draw() paints the path, so
// it lies in the view tree where its owner adds it and platform::render
// shows it. A running basic animation of "strokeEnd" or "strokeStart" on the
// layer (LayerAnimations) is drawn at its value for the clock's current
// time, so a render taken half-way through shows half the stroke.
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/ui/View.h"

namespace platform {

class ShapeLayer : public View {
 public:
  using Ptr = std::shared_ptr<ShapeLayer>;
  ShapeLayer();
  explicit ShapeLayer(const Rect& frame);
  static Ptr make(const Rect& frame = Rect()) { return std::make_shared<ShapeLayer>(frame); }
  std::string className() const override { return "ShapeLayer"; }

  const Path& path() const { return path_; }
  void setPath(Path path);
  // Clear: no fill (the default); the stroke is black, one point wide.
  const Color& fillColor() const { return fillColor_; }
  void setFillColor(const Color& c);
  const Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const Color& c);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  LineCap lineCap() const { return lineCap_; }
  void setLineCap(LineCap cap);

  // Model values, clamped to 0...1.
  double strokeStart() const { return strokeStart_; }
  void setStrokeStart(double value);
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double value);
  // What a render shows now: the model value, or a running animation's.
  double presentationStrokeStart() const;
  double presentationStrokeEnd() const;

  void draw(Context& context, const Rect& rect) override;

 private:
  Path path_;
  Color fillColor_ = Color::clear();
  Color strokeColor_ = Color::black();
  double lineWidth_ = 1;
  LineCap lineCap_ = LineCap::Butt;
  double strokeStart_ = 0;
  double strokeEnd_ = 1;
};

// The part of `path` between the fractions `from` and `to` of its length,
// as straight segments following the curves closely (tolerance 0.05 point).
Path trimmedPath(const Path& path, double from, double to);
// The length of `path` along its curves.
double pathLength(const Path& path);

}  // namespace platform
