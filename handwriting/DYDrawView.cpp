/*
 * Draws one fixed guide graphic per view, picked by the mark it was given. draw sets up the state
 * the shapes share, sends the mark to one drawing method and puts the context back; width and
 * colour are set for each shape. The bar, side lines and frame are measured from the view's bounds
 * on each draw, while the ruled rows use fixed coordinates and don't follow the view's size.
 */
#include "handwriting/DYDrawView.h"

#include "platform/graphics/Context.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Context;
using platform::Point;

namespace {

const Color kRed = Color::rgb255(255, 0, 0);
const Color kRuleGrey = Color::rgb255(225, 225, 225);
constexpr double kRuleLeft = 6;
constexpr double kRuleRight = 320;

void line(Context& context, Point from, Point to, double width, const Color& color) {
  context.setLineWidth(width);
  context.setStrokeColor(color);
  context.beginPath();
  context.moveTo(from);
  context.lineTo(to);
  context.strokePath();
}

}  // namespace

std::shared_ptr<DYDrawView> DYDrawView::initWithFrame(const platform::Rect& frame, int mark) {
  auto view = std::make_shared<DYDrawView>(frame);
  view->setMark(mark);
  return view;
}

void DYDrawView::draw(Context& context, const platform::Rect&) {
  context.save();
  context.setLineCap(platform::LineCap::Square);
  switch (mark_) {
    case kTopBar: horizontalLine(context); break;
    case kLeftLine: leftVerticalLine(context); break;
    case kRightLine: rightVerticalLine(context); break;
    case kRows: shouXieQianPi(context); break;
    case kTallRows: shouXieQianPi_iPhone5(context); break;
    case kFrame:
    case kFrameToo: quanWenPiZhu(context); break;
    default: break;
  }
  context.restore();
}

void DYDrawView::horizontalLine(Context& context) const {
  // The stroke is centred on the edge, so 5 of its 10 points fall inside the bounds.
  line(context, Point(0, 0), Point(bounds().width(), 0), 10, kRed);
}

void DYDrawView::leftVerticalLine(Context& context) const {
  line(context, Point(0, 0), Point(0, bounds().height()), 2, kRed);
}

void DYDrawView::rightVerticalLine(Context& context) const {
  const double x = bounds().width();
  line(context, Point(x, 0), Point(x, bounds().height()), 2, kRed);
}

void DYDrawView::ruledLines(Context& context, int count) const {
  for (int row = 0; row < count; ++row) {
    const double y = kFirstRowTop + kRowHeight * (row + 1);
    line(context, Point(kRuleLeft, y), Point(kRuleRight, y), 1, kRuleGrey);
  }
}

void DYDrawView::shouXieQianPi(Context& context) const { ruledLines(context, kRowsOnMark3); }

void DYDrawView::shouXieQianPi_iPhone5(Context& context) const { ruledLines(context, kRowsOnMark4); }

void DYDrawView::quanWenPiZhu(Context& context) const {
  const double w = bounds().width(), h = bounds().height();
  context.setLineWidth(1.5);
  context.setStrokeColor(kRed);
  context.beginPath();
  context.moveTo(Point(0, 0));
  context.lineTo(Point(w, 0));
  context.lineTo(Point(w, h));
  context.lineTo(Point(0, h));
  // Draws the left edge and joins it to the first corner, where a fourth lineTo would leave two
  // open ends.
  context.closePath();
  context.strokePath();
}

}  // namespace nimbra::handwriting
