// The sync panel's two pictures are our own artwork, drawn below and
// bundled as @2x PNGs: the schedule going down into the phone, and the
// phone's calendar going up. Run with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// after changing a drawing.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kTeal = Color::rgb255(36, 122, 128);

void pen(Context& c, double width = 1.6) {
  c.setStrokeColor(kTeal);
  c.setFillColor(kTeal);
  c.setLineWidth(width);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
}

void line(Context& c, Point a, Point b) {
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// A phone standing at the right: body, screen edge and home button.
void phone(Context& c) {
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(16.5, 6.5, 11, 19), 2));
  c.strokePath();
  line(c, Point(19.5, 22.5), Point(24.5, 22.5));
}

// A small calendar page at the left with its two rings.
void page(Context& c) {
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(2.5, 5.5, 11, 11), 1.5));
  c.strokePath();
  line(c, Point(2.5, 8.5), Point(13.5, 8.5));
  line(c, Point(5.5, 3.5), Point(5.5, 6.5));
  line(c, Point(10.5, 3.5), Point(10.5, 6.5));
}

void arrowHead(Context& c, Point tip, double dx, double dy) {
  c.beginPath();
  c.moveTo(Point(tip.x + dx, tip.y + dy));
  c.lineTo(tip);
  c.lineTo(Point(tip.x + dx, tip.y - dy));
  c.strokePath();
}

TEST(SyncArtworkTest, ThePanelPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      {"to_local.png", {30, 30}, [](Context& c) {
         pen(c);
         page(c);
         phone(c);
         // From the page into the phone.
         line(c, Point(8, 20), Point(8, 24));
         line(c, Point(8, 24), Point(14, 24));
         arrowHead(c, Point(14, 24), -2.5, 2.5);
       }},
      {"upload.png", {30, 30}, [](Context& c) {
         pen(c);
         phone(c);
         // Up and out of the phone, to the server.
         line(c, Point(8, 25), Point(8, 7));
         c.beginPath();
         c.moveTo(Point(4, 10));
         c.lineTo(Point(8, 6));
         c.lineTo(Point(12, 10));
         c.strokePath();
         line(c, Point(3.5, 26.5), Point(12.5, 26.5));
       }},
  });
}

// The schedule list's pictures: the clock before the reminder lines and the
// pointer from the time line to the entry's card.
TEST(SyncArtworkTest, TheScheduleListPicturesAreWhatTheirCodeDraws) {
  const Color grey = Color::rgb255(139, 137, 137);
  expectArtworkBundled({
      {"icon_clock.png", {17, 17}, [grey](Context& c) {
         c.setStrokeColor(grey);
         c.setLineWidth(1.3);
         c.setLineCap(platform::LineCap::Round);
         c.strokeEllipseIn(Rect(1.5, 1.5, 14, 14));
         line(c, Point(8.5, 4.5), Point(8.5, 8.5));
         line(c, Point(8.5, 8.5), Point(11.5, 10.5));
       }},
      {"icon_graywhite_left_triangle.png", {10, 10}, [](Context& c) {
         // White inside, the card's grey border on the two slanted sides.
         c.beginPath();
         c.moveTo(Point(10, 0.5));
         c.lineTo(Point(1, 5));
         c.lineTo(Point(10, 9.5));
         c.closePath();
         c.setFillColor(Color::white());
         c.fillPath();
         c.beginPath();
         c.moveTo(Point(10, 0.5));
         c.lineTo(Point(1, 5));
         c.lineTo(Point(10, 9.5));
         c.setStrokeColor(Color::rgb255(227, 227, 227));
         c.setLineWidth(1);
         c.strokePath();
       }},
  });
}

}  // namespace
}  // namespace nimbra::test
