// The entry form's pictures are our own artwork, drawn below and bundled as
// @2x PNGs: the row icons, the row arrow, the divider of the time row and
// the coloured strips over the End and Delete buttons. Run with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images after changing a drawing.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kIcon = Color::rgb255(0, 118, 255);

void pen(Context& c, const Color& colour = kIcon, double width = 1.3) {
  c.setStrokeColor(colour);
  c.setFillColor(colour);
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

TEST(FormArtworkTest, TheFormPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      // A pencil over a line.
      {"icon_form_title.png", {11, 14}, [](Context& c) {
         pen(c);
         line(c, Point(2, 10), Point(8.5, 2.5));
         line(c, Point(8.5, 2.5), Point(10, 4));
         line(c, Point(10, 4), Point(3.5, 11.5));
         line(c, Point(2, 10), Point(1.5, 12));
         line(c, Point(1.5, 12), Point(3.5, 11.5));
         line(c, Point(1, 13.3), Point(10, 13.3));
       }},
      // A clock face.
      {"icon_form_time.png", {14, 14}, [](Context& c) {
         pen(c);
         c.strokeEllipseIn(Rect(1, 1, 12, 12));
         line(c, Point(7, 3.5), Point(7, 7));
         line(c, Point(7, 7), Point(9.5, 8.5));
       }},
      // A person: head and shoulders.
      {"icon_form_user.png", {13, 12}, [](Context& c) {
         pen(c);
         c.strokeEllipseIn(Rect(4, 0.8, 5, 5));
         c.beginPath();
         c.moveTo(Point(1, 11.3));
         c.addArcToPoint(Point(6.5, 5), Point(12, 11.3), 5);
         c.lineTo(Point(12, 11.3));
         c.strokePath();
       }},
      // A filled square.
      {"icon_form_type.png", {8, 8}, [](Context& c) {
         pen(c);
         c.fillRect(Rect(1, 1, 6, 6));
       }},
      // A bell.
      {"icon_form_alarm.png", {13, 13}, [](Context& c) {
         pen(c);
         c.beginPath();
         c.moveTo(Point(2, 10));
         c.lineTo(Point(3.5, 8));
         c.lineTo(Point(3.5, 5.5));
         c.addArcToPoint(Point(6.5, 1.5), Point(9.5, 5.5), 3);
         c.lineTo(Point(9.5, 8));
         c.lineTo(Point(11, 10));
         c.closePath();
         c.strokePath();
         line(c, Point(5.5, 12), Point(7.5, 12));
       }},
      // Lines of text.
      {"icon_form_notes.png", {13, 13}, [](Context& c) {
         pen(c);
         c.strokeRect(Rect(1, 1, 11, 11));
         for (double y : {4.5, 6.8, 9.1}) line(c, Point(3.5, y), Point(9.5, y));
       }},
      // The row's arrow, pointing right.
      {"icon_form_close.png", {7, 8}, [](Context& c) {
         pen(c, Color::rgb255(178, 178, 178), 1.2);
         c.beginPath();
         c.moveTo(Point(2, 1));
         c.lineTo(Point(5.5, 4));
         c.lineTo(Point(2, 7));
         c.strokePath();
       }},
      // The choosers' check mark on the chosen row.
      {"icon_form_selected.png", {18, 15}, [](Context& c) {
         pen(c, kIcon, 2);
         c.beginPath();
         c.moveTo(Point(2, 8));
         c.lineTo(Point(7, 12.5));
         c.lineTo(Point(16, 2.5));
         c.strokePath();
       }},
      // The thin divider between start and end.
      {"icon_form_column_break.png", {19, 51}, [](Context& c) {
         pen(c, Color::rgb255(226, 226, 226), 1);
         line(c, Point(9.5, 8), Point(9.5, 43));
       }},
      // The coloured strips the bottom buttons wear above their titles.
      {"bluebackground.png", {20, 20}, [](Context& c) {
         c.setFillColor(Color::rgb255(0, 118, 255));
         c.fillRect(Rect(0, 0, 20, 20));
       }},
      {"redbackground.png", {20, 20}, [](Context& c) {
         c.setFillColor(Color::rgb255(240, 80, 70));
         c.fillRect(Rect(0, 0, 20, 20));
       }},
  });
}

}  // namespace
}  // namespace nimbra::test
