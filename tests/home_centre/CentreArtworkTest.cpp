// The pictures of the personal centre (header, quick-create bar, category
// rows, settings button) and of the maps (re-centre button, pins, the
// speech bubble) are our own artwork, drawn by the code below. The bundle
// holds them as @2x PNGs; this test keeps the two in step: each bundled
// picture must be what its code draws. After changing a drawing, run this
// test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new
// PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

using namespace platform;

namespace {

constexpr double kPi = std::numbers::pi;
const Color kWhite = Color::white();
// The rows of the function area are white: their pictures are drawn in
// the panel's teal.
const Color kTeal = Color::rgb255(36, 122, 128);
const Color kSettingGrey = Color::rgb255(150, 150, 150);
const Color kBlue = Color::rgb255(0, 122, 255);
const Color kRed = Color::rgb255(226, 69, 56);

void pen(Context& c, const Color& colour, double width = 1.6) {
  // Stroke and fill get the same colour, so a dot() after pen() matches the lines. A picture of
  // several colours has to set them again between its parts.
  c.setStrokeColor(colour);
  c.setFillColor(colour);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
}

void line(Context& c, Point a, Point b) {
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// Joins the points in order; there must be at least one. With `close` the last point is joined to
// the first by a round join, where an open line would end in two caps.
void polyline(Context& c, const std::vector<Point>& points, bool close = false) {
  c.beginPath();
  c.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) c.lineTo(points[i]);
  if (close) c.closePath();
  c.strokePath();
}

void roundBox(Context& c, const Rect& r, double radius) {
  c.beginPath();
  c.addPath(Path::roundedRect(r, radius));
  c.strokePath();
}

// The stroke is centred on the radius and reaches half a line width beyond it: the 12.5 of r_sign
// with a width of 1.8 goes out to 13.4, within the 15 points it has.
void ring(Context& c, Point centre, double radius) {
  c.strokeEllipseIn(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
}

// Takes the current fill colour, so the caller has to set it first, directly or through pen().
void dot(Context& c, Point centre, double radius) {
  c.fillEllipseIn(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
}

// `arm` is half the length of each stroke, measured from the centre.
void plus(Context& c, Point centre, double arm) {
  line(c, Point(centre.x - arm, centre.y), Point(centre.x + arm, centre.y));
  line(c, Point(centre.x, centre.y - arm), Point(centre.x, centre.y + arm));
}

// A sheet with a folded corner.
void sheet(Context& c, double x, double y, double w, double h) {
  // The corner is cut by 5 points each way whatever the size, so w and h must be greater than 5.
  // Closing the outline draws the left edge.
  polyline(c, {Point(x, y), Point(x + w - 5, y), Point(x + w, y + 5), Point(x + w, y + h), Point(x, y + h)}, true);
}

void calendar(Context& c, double x, double y, double w, double h) {
  // The box starts 2 points below y so that the two binding strokes, from y to y + 4.5, stand out
  // above it while the whole stays h high.
  roundBox(c, Rect(x, y + 2, w, h - 2), 2.5);
  line(c, Point(x, y + 7.5), Point(x + w, y + 7.5));
  line(c, Point(x + w * 0.3, y), Point(x + w * 0.3, y + 4.5));
  line(c, Point(x + w * 0.7, y), Point(x + w * 0.7, y + 4.5));
}

void person(Context& c, Point head, double s) {
  // Every measure is a multiple of `s`, taken from the centre of the head. With s = 0.85 and a
  // head at (8.5, 7.5) the head has a radius of 2.72, and the ends of the shoulder arc lie at y =
  // 16, 5.1 points to either side.
  ring(c, head, 3.2 * s);
  c.beginPath();
  c.addArc(Point(head.x, head.y + 10 * s), 6 * s, kPi, 2 * kPi, true);
  c.strokePath();
}

void envelope(Context& c, double x, double y, double w, double h) {
  roundBox(c, Rect(x, y, w, h), 2);
  // The flap starts 1 point inside each edge and its tip reaches 55 percent of the way down: 7.7
  // points for the 14-point envelope of r_mail.
  polyline(c, {Point(x + 1, y + 1.5), Point(x + w / 2, y + h * 0.55), Point(x + w - 1, y + 1.5)});
}

void bubble(Context& c, double x, double y, double w, double h) {
  c.beginPath();
  // The corner radius follows the height: 13 gives 5. The tail hangs 4 points below the box, so
  // the caller must leave room for it: in r_weibo it ends at 5 + 13 + 4 = 22 of 26.
  c.addPath(Path::roundedRect(Rect(x, y, w, h), h / 2.6));
  c.strokePath();
  polyline(c, {Point(x + w * 0.3, y + h), Point(x + w * 0.2, y + h + 4), Point(x + w * 0.45, y + h)});
}

void star(Context& c, Point centre, double outer, double inner) {
  c.beginPath();
  // Ten corners 36 degrees apart, on the outer and the inner radius in turn. As y grows downwards,
  // starting at -kPi / 2 puts the first tip at the top.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -kPi / 2 + i * kPi / 5;
    const Point p(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    if (i == 0) c.moveTo(p);
    else c.lineTo(p);
  }
  c.closePath();
  c.strokePath();
}

void gear(Context& c, Point centre, double radius) {
  ring(c, centre, radius * 0.38);
  c.beginPath();
  // Sixteen steps of 22.5 degrees make eight teeth with gaps between them. Each step ends at the
  // angle where the next begins, so the line joining them is the radial side of a tooth. A radius
  // of 10 gives gaps at 7.4 and a hole of 3.8.
  for (int i = 0; i < 16; ++i) {
    const double r = i % 2 == 0 ? radius : radius * 0.74;
    const double a0 = i * kPi / 8 - kPi / 16, a1 = a0 + kPi / 8;
    const Point p0(centre.x + r * std::cos(a0), centre.y + r * std::sin(a0));
    const Point p1(centre.x + r * std::cos(a1), centre.y + r * std::sin(a1));
    if (i == 0) c.moveTo(p0);
    else c.lineTo(p0);
    c.lineTo(p1);
  }
  c.closePath();
  c.strokePath();
}

// A map pin whose point is at the bottom middle of `r`: a round head and a
// tapering foot.
void pinShape(Context& c, const Rect& r, const Color& fill) {
  const double cx = r.origin.x + r.size.width / 2;
  const double radius = r.size.width / 2;
  const double cy = r.origin.y + radius;
  const double bottom = r.origin.y + r.size.height;
  // At this angle the foot's upper corners lie on the edge of the head, so no gap shows between
  // the two. For Rect(9, 2, 22, 36) the head is centred at (20, 13) with a radius of 11, the
  // corners are about 7.8 points out and down from there, and the tip is at (20, 38).
  const double a = 0.25 * kPi;  // where the foot leaves the head
  c.setFillColor(fill);
  dot(c, Point(cx, cy), radius);
  Path foot;
  foot.moveTo(Point(cx, bottom));
  foot.lineTo(Point(cx - radius * std::sin(a), cy + radius * std::cos(a)));
  foot.lineTo(Point(cx + radius * std::sin(a), cy + radius * std::cos(a)));
  foot.close();
  c.fill(foot, fill);
  c.setFillColor(kWhite);
  dot(c, Point(cx, cy), radius * 0.4);
}

// The re-centre button: a white rounded square with a locating arrow.
void recentre(Context& c, const Color& arrow) {
  c.setFillColor(Color::white(1, 0.95));
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(4, 4, 37, 37), 6));
  c.fillPath();
  // The border is inset by half of its 1-point width, so it covers 4 to 5 and 40 to 41 and stays
  // within the white square.
  c.setStrokeColor(Color::white(0.78));
  c.setLineWidth(1);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(4.5, 4.5, 36, 36), 6));
  c.strokePath();
  Path a;
  a.moveTo(Point(31, 14));
  a.lineTo(Point(14, 22));
  a.lineTo(Point(21.5, 23.5));
  a.lineTo(Point(23, 31));
  a.close();
  c.fill(a, arrow);
}

// One part of the speech bubble: a dark body 43 high, rounded on `side`.
void bubblePart(Context& c, double width, int side) {
  const Color body = Color::rgba(0.12, 0.14, 0.16, 0.82);
  const double r = 8;
  Path p;
  // An end part is drawn wider than its picture by the corner radius, and the clip below cuts the
  // surplus off. That leaves the inner edge straight, to meet the middle part, and the outer
  // corners round.
  if (side < 0) {
    p.addRoundedRect(Rect(0, 0, width + r, 43), r);
  } else if (side > 0) {
    p.addRoundedRect(Rect(-r, 0, width + r, 43), r);
  } else {
    // The middle part has straight sides and carries the tail: for a width of 18 it runs from x 3
    // to 15 at the bottom of the body down to (9, 52). The width must be at least 12 for the
    // tail's base to fit.
    p.moveTo(Point(0, 0));
    p.lineTo(Point(width, 0));
    p.lineTo(Point(width, 43));
    p.lineTo(Point(width / 2 + 6, 43));
    p.lineTo(Point(width / 2, 52));
    p.lineTo(Point(width / 2 - 6, 43));
    p.lineTo(Point(0, 43));
    p.close();
  }
  // Saved and restored around the clip, so that the clip does not outlive this part.
  c.save();
  c.clipToRect(Rect(0, 0, width, 60));
  c.fill(p, body);
  c.restore();
}

struct Artwork {
  // The name without "@2x.png": the test looks the picture up by it and adds the ending when it
  // writes the file.
  const char* name;
  // In points. The test draws at a scale of 2, so {26, 26} becomes 52 by 52 pixels.
  Size size;
  std::function<void(Context&)> paint;
};

std::vector<Artwork> artwork() {
  return {
      // Header and settings.
      {"r_sign", {30, 30}, [](Context& c) {
         pen(c, kWhite, 1.8);
         ring(c, Point(15, 15), 12.5);
         polyline(c, {Point(9, 15.5), Point(13.5, 20), Point(21.5, 10.5)});
       }},
      {"r_setting", {26, 26}, [](Context& c) {
         pen(c, kSettingGrey, 1.5);
         gear(c, Point(13, 13), 10);
       }},
      // Category and list rows.
      {"r_workflow", {26, 26}, [](Context& c) {
         pen(c, kTeal);
         sheet(c, 5, 3, 16, 20);
         line(c, Point(8.5, 10), Point(17.5, 10));
         line(c, Point(8.5, 14), Point(17.5, 14));
         line(c, Point(8.5, 18), Point(13.5, 18));
       }},
      {"r_richeng", {26, 26}, [](Context& c) {
         pen(c, kTeal);
         calendar(c, 3.5, 3.5, 19, 19);
         dot(c, Point(9, 15), 1.2);
         dot(c, Point(13, 15), 1.2);
         dot(c, Point(17, 15), 1.2);
         dot(c, Point(9, 19), 1.2);
       }},
      {"r_metting", {26, 26}, [](Context& c) {
         pen(c, kTeal);
         person(c, Point(8.5, 7.5), 0.85);
         person(c, Point(17.5, 7.5), 0.85);
         line(c, Point(3, 21.5), Point(23, 21.5));
       }},
      {"r_mail", {26, 26}, [](Context& c) {
         pen(c, kTeal);
         envelope(c, 3, 6, 20, 14);
       }},
      {"r_weibo", {26, 26}, [](Context& c) {
         pen(c, kTeal);
         bubble(c, 3, 5, 20, 13);
         dot(c, Point(9, 11.5), 1.1);
         dot(c, Point(13, 11.5), 1.1);
         dot(c, Point(17, 11.5), 1.1);
       }},
      {"r_focus", {26, 26}, [](Context& c) {
         pen(c, kTeal, 1.5);
         star(c, Point(13, 13.5), 10, 4.3);
       }},
      {"work_center_attention_me", {26, 26}, [](Context& c) {
         pen(c, kTeal, 1.5);
         person(c, Point(10, 7), 1);
         star(c, Point(19, 17.5), 5, 2.2);
       }},
      {"workcenterchoosen", {15, 15}, [](Context& c) {
         // The disc comes first and pen() afterwards, because pen() also turns the fill white and
         // the tick has to lie on top.
         c.setFillColor(kTeal);
         dot(c, Point(7.5, 7.5), 7);
         pen(c, kWhite, 1.6);
         polyline(c, {Point(4.2, 7.8), Point(6.6, 10.2), Point(11, 5.2)});
       }},
      // The quick-create bar (white on the dark bar).
      {"createnew001", {26, 26}, [](Context& c) {
         pen(c, kWhite);
         sheet(c, 4, 3, 15, 19);
         plus(c, Point(19, 19), 3.5);
       }},
      {"createnew002", {26, 26}, [](Context& c) {
         pen(c, kWhite);
         calendar(c, 3, 3.5, 17, 17);
         plus(c, Point(19.5, 19.5), 3.5);
       }},
      {"createnew003", {26, 26}, [](Context& c) {
         pen(c, kWhite);
         person(c, Point(9, 7), 0.9);
         person(c, Point(16, 9), 0.7);
         plus(c, Point(20, 20), 3.5);
       }},
      {"createnew004", {26, 26}, [](Context& c) {
         pen(c, kWhite);
         envelope(c, 2.5, 5, 17, 12);
         line(c, Point(14, 22.5), Point(23.5, 13));
         line(c, Point(13, 23.5), Point(14, 22.5));
       }},
      {"createnew005", {26, 26}, [](Context& c) {
         pen(c, kWhite);
         ring(c, Point(13, 13), 10.5);
         plus(c, Point(13, 13), 5);
       }},
      // The maps.
      {"location_back_icon", {45, 45}, [](Context& c) { recentre(c, Color::white(0.45)); }},
      {"location_blue_icon", {45, 45}, [](Context& c) { recentre(c, kBlue); }},
      {"location", {40, 40}, [](Context& c) { pinShape(c, Rect(9, 2, 22, 36), kRed); }},
      {"located_2", {48, 48}, [](Context& c) {
         // This ellipse and the one of located_3 share the centre (24, 35.5) in pictures of the
         // same size, so the two line up when laid over each other.
         c.setFillColor(Color::rgba(0, 0, 0, 0.28));
         c.fillEllipseIn(Rect(17, 33, 14, 5));
       }},
      {"located_3", {48, 48}, [](Context& c) {
         c.setFillColor(Color::rgba(0, 0.48, 1, 0.12));
         c.fillEllipseIn(Rect(8, 29, 32, 13));
       }},
      {"inlocation", {20, 20}, [](Context& c) {
         // Painted from the largest disc to the smallest, as each covers the middle of the one
         // before. The white ring that remains is 6 - 4.2 = 1.8 points wide.
         c.setFillColor(Color::rgba(0, 0.48, 1, 0.2));
         dot(c, Point(10, 10), 9.5);
         c.setFillColor(kWhite);
         dot(c, Point(10, 10), 6);
         c.setFillColor(kBlue);
         dot(c, Point(10, 10), 4.2);
       }},
      {"located_dialogue_1", {24, 60}, [](Context& c) { bubblePart(c, 24, -1); }},
      {"located_dialogue_2", {18, 60}, [](Context& c) { bubblePart(c, 18, 0); }},
      {"located_dialogue_3", {24, 60}, [](Context& c) { bubblePart(c, 24, 1); }},
  };
}

}  // namespace

TEST(CentreArtworkTest, BundledPicturesAreWhatTheirCodeDraws) {
  const char* redraw = std::getenv("NIMBRA_REDRAW_ARTWORK");
  for (const Artwork& a : artwork()) {
    SCOPED_TRACE(a.name);
    auto ctx = Context::bitmap(a.size, 2.0);
    a.paint(*ctx);
    // Writing does not replace the comparison: it still runs afterwards, against what the bundle
    // holds.
    if (redraw) {
      ASSERT_TRUE(ctx->writePng(fs::join(redraw, std::string(a.name) + "@2x.png")));
    }
    auto drawn = ctx->makeImage();
    auto bundled = Image::named(a.name);
    ASSERT_TRUE(bundled) << "missing from the bundle";
    EXPECT_EQ(bundled->scale(), 2.0);
    // The sizes must agree before the pixels are read, since the loops below use the drawn
    // picture's bounds for both.
    ASSERT_EQ(bundled->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(bundled->pixelHeight(), drawn->pixelHeight());
    int differing = 0, inked = 0;
    for (int y = 0; y < drawn->pixelHeight(); ++y) {
      for (int x = 0; x < drawn->pixelWidth(); ++x) {
        RGBA8 p = drawn->pixel(x, y), q = bundled->pixel(x, y);
        inked += p.a > 0;
        // A pixel counts once however many channels are off. A difference of up to 2 out of 255 in
        // a channel is let through, so small rounding differences do not fail the test.
        if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2 ||
            std::abs(p.a - q.a) > 2)
          ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
    // Two empty pictures would also be equal, so the drawing has to leave more than 20 pixels that
    // are not fully transparent.
    EXPECT_GT(inked, 20);
  }
}
