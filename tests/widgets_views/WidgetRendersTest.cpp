// The shared widgets drawn to pixels as a person would see them: the title
// bars, the web tool bar, a drop-down list, a zoom page, the star rating
// and the shapes filled. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/BasicShapes.h"
#include "widgets/MyNavBar.h"
#include "widgets/NavigationBarView.h"
#include "widgets/PopoverView.h"
#include "widgets/Star.h"
#include "widgets/WebViewToolBar.h"
#include "widgets/ZoomingScrollView.h"

namespace {

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::RGBA8;
using platform::View;

View::Ptr screen(Color background = Color::white()) {
  auto root = std::make_shared<View>(platform::Screen::bounds());
  root->setBackgroundColor(background);
  return root;
}

// Writes the PNG (kept when NIMBRA_RENDER_DIR is set) and answers the
// pixels at scale 2.
Image::Ptr keep(View& view, const std::string& name) {
  // An unset variable gives a null pointer, and the PNG then goes to the test sandbox.
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
  // The checks read a second rendering made in memory, not the PNG. Both use scale 2, which at()
  // and count() have built in, so a change of scale has to be made in all of them.
  return platform::renderToImage(view, 2);
}

// Takes points and truncates to a pixel: y = 67.5 reads pixel row 135.
RGBA8 at(const Image& img, double x, double y) { return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }

// The tolerance holds for each channel separately and includes its limit; alpha is not compared.
bool near(RGBA8 p, int r, int g, int b, int tol = 12) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Pixels of a colour inside a rectangle (points).
int count(const Image& img, const Rect& r, const std::function<bool(RGBA8)>& match) {
  int n = 0;
  // The right and bottom edges are left out. Rect(10, 34, 9, 16) scans x 20 to 37 and y 68 to 99,
  // 576 pixels, so the thresholds in the tests count pixels, four to a square point.
  for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
    for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) n += match(img.pixel(x, y));
  return n;
}
// The 240 grey behind the title bars passes this too, so the rectangles counted there must stay
// inside a bar.
auto whiteish = [](RGBA8 p) { return p.r > 220 && p.g > 220 && p.b > 220; };

// Six bars share one picture, stacked with gaps between them, and each check uses the coordinates
// of the whole screen. Moving a bar means moving its checks as well.
TEST(WidgetRendersTest, TitleBars) {
  auto root = screen(Color::rgb255(240, 240, 240));
  auto first = nimbra::MyNavBar::initWithFrame(Rect(0, 0, 320, 64), nullptr, Image::named("rightbar"), "Settings", nullptr);
  auto drawer = nimbra::MyNavBar::initWithFrame(Rect(0, 0, 320, 64), "Work centre");
  drawer->setFrame(Rect(0, 80, 320, 64));
  auto backBar = nimbra::MyNavBar::initWithBackBarFrame(Rect(0, 164, 320, 44), "Alerts", nullptr, true);
  auto titled = nimbra::MyNavBar::initWithBackBarTitle("Post", nullptr, false);
  titled->setFrame(Rect(0, 224, 320, 64));
  auto second = std::make_shared<nimbra::NavigationBarView>(Rect(0, 304, 320, 44));
  second->backLabel->setText("Back");
  second->titleLabel->setFrame(Rect(47, 0, 226, 44));
  second->titleLabel->setText("Chen Jing");
  second->drawView->setImage(Image::named("popmenu"));
  auto pressed = std::make_shared<nimbra::NavigationBarView>(Rect(0, 364, 320, 44));
  pressed->backLabel->setText("Back");
  pressed->changeBackLabelColorHighLight();
  for (auto& v : std::vector<View::Ptr>{first, drawer, backBar, titled, second, pressed}) root->addSubview(v);
  auto img = keep(*root, "widgets-title-bars");

  // Strip and row are bar blue; the titles and the back arrow are white on it.
  EXPECT_TRUE(near(at(*img, 300, 5), 1, 122, 253));
  EXPECT_TRUE(near(at(*img, 300, 50), 1, 122, 253));
  EXPECT_GT(count(*img, Rect(110, 24, 100, 40), whiteish), 40);      // "Settings"
  EXPECT_GT(count(*img, Rect(10, 34, 9, 16), whiteish), 10);         // back arrow
  EXPECT_GT(count(*img, Rect(270, 29, 26, 26), whiteish), 40);       // right image
  // The drawer bar starts at y = 80, so this is the square 29 points down in it, the same depth as
  // the right image of the first bar.
  EXPECT_GT(count(*img, Rect(17, 109, 26, 26), whiteish), 40);       // drawer left
  EXPECT_GT(count(*img, Rect(272, 173, 26, 26), whiteish), 20);      // confirm
  // The drawer bar ends at 144 and the back bar starts at 164. A strip drawn above the back bar
  // would cover y = 150; the grey shows there is none.
  EXPECT_TRUE(near(at(*img, 300, 150), 240, 240, 240));              // no strip above the back bar
  EXPECT_GT(count(*img, Rect(47, 304, 226, 44), whiteish), 40);      // second bar's title
  // The wide tolerance lets in softened edge pixels, yet the bar's own blue stays out: its green
  // is 122 against 67.
  auto pressedInk = [](RGBA8 p) { return near(p, 31, 67, 106, 30); };
  EXPECT_GT(count(*img, Rect(0, 364, 47, 44), pressedInk), 10);      // pressed back look
}

// The plain bar at the bottom gives the normal look. The one above it has its back button
// highlighted and its spinner running, so the refresh arrow is looked for only on the plain bar.
TEST(WidgetRendersTest, WebToolBar) {
  auto root = screen();
  auto bar = std::make_shared<nimbra::WebViewToolBar>(Rect(0, 524, 320, 44));
  root->addSubview(bar);
  auto lit = std::make_shared<nimbra::WebViewToolBar>(Rect(0, 460, 320, 44));
  lit->backbutton->setHighlighted(true);
  lit->spinner->startAnimating();
  root->addSubview(lit);
  auto img = keep(*root, "widgets-web-tool-bar");
  EXPECT_TRUE(near(at(*img, 10, 540), 246, 246, 246));
  // The bar's 246 grey fails the first condition, and the highlighted blue fails the second, as
  // its red and blue lie far apart.
  auto grey = [](RGBA8 p) { return p.r < 160 && std::abs(p.r - p.b) < 20; };
  EXPECT_GT(count(*img, Rect(35, 529, 30, 34), grey), 20);     // back arrow
  EXPECT_GT(count(*img, Rect(255, 529, 30, 34), grey), 20);    // refresh arrow
  // The light bar also has blue above 200; the limit on red keeps it out.
  auto blue = [](RGBA8 p) { return p.b > 200 && p.r < 80; };
  EXPECT_GT(count(*img, Rect(35, 465, 30, 34), blue), 20);     // pressed back
}

TEST(WidgetRendersTest, DropDownList) {
  auto root = screen(Color::rgb255(250, 250, 250));
  auto bar = nimbra::MyNavBar::initWithFrame(Rect(0, 0, 320, 64), nullptr, nullptr, "Contacts", nullptr);
  root->addSubview(bar);
  std::vector<std::string> groups{"All contacts", "Colleagues", "同部门", "Friends"};
  auto box = nimbra::PopoverView::initWithFrame(Rect(65, 72, 190, 35 * 4), root, groups);
  // The index is set before the reload so that the rows are built with the third one chosen. That
  // row holds the Chinese name, so the white text check below covers such glyphs too.
  box->index = 2;
  box->tableView->reloadData();
  auto pointer = std::make_shared<platform::ImageView>(Image::named("popmenu"));
  // The pointer picture is 16 by 8 points, so centred here it spans y 64 to 72 and just fills the
  // gap between the bar and the box.
  pointer->setCenter(platform::Point(160, 68));
  root->addSubview(pointer);
  root->addSubview(box);
  auto img = keep(*root, "widgets-drop-down");
  EXPECT_TRUE(near(at(*img, 70, 80), 235, 235, 235));               // box
  // Rows are 35 points high: the third begins at 72 + 70 = 142, and 17 more is about its middle. x
  // = 70 keeps clear of the text.
  EXPECT_TRUE(near(at(*img, 70, 72 + 70 + 17), 1, 123, 223));       // third row highlighted
  EXPECT_GT(count(*img, Rect(85, 142, 100, 35), whiteish), 20);     // its white text
  auto ink = [](RGBA8 p) { return near(p, 80, 80, 80, 40); };
  EXPECT_GT(count(*img, Rect(85, 72, 120, 35), ink), 20);           // grey text
  EXPECT_TRUE(near(at(*img, 160, 67.5), 235, 235, 235, 20));         // pointer
}

TEST(WidgetRendersTest, ZoomPage) {
  auto root = screen(Color::black());
  auto page = nimbra::ZoomingScrollView::initWithFrame(Rect(0, 44, 320, 480));
  root->addSubview(page);
  // A picture of our own: a signature-like stroke on white.
  auto ctx = platform::Context::bitmap({640, 400}, 1, true);
  ctx->setStrokeColor(Color::rgb255(20, 40, 160));
  ctx->setLineWidth(14);
  ctx->beginPath();
  ctx->moveTo({60, 300});
  ctx->curveTo({300, 120}, {120, 40}, {200, 380});
  ctx->curveTo({580, 200}, {420, 20}, {480, 360});
  ctx->strokePath();
  page->displayImage(ctx->makeImage(), "writtensign");
  auto img = keep(*root, "widgets-zoom-page");
  // Fitted to the width at 0.5, centred vertically on black.
  EXPECT_EQ(page->zoomScale(), 0.5);
  // The width allows 320 / 640 = 0.5 and the height 480 / 400 = 1.2; the smaller wins. The picture
  // becomes 320 by 200, with (480 - 200) / 2 = 140 above it.
  EXPECT_EQ(page->photoImageView->frame(), Rect(0, 140, 320, 200));
  EXPECT_TRUE(near(at(*img, 160, 44 + 60), 0, 0, 0));
  // Five points below the picture's top edge and left of the stroke, which starts at x = 60 / 2 =
  // 30, so the white ground is read.
  EXPECT_TRUE(near(at(*img, 5, 44 + 145), 255, 255, 255));
}

TEST(WidgetRendersTest, StarRatings) {
  auto root = screen();
  double y = 20;
  for (int64_t value : {0, 30, 50, 100}) {
    auto star = std::make_shared<nimbra::Star>(Rect(20, y, 200, 30));
    star->font_size = 24;
    star->show_star = value;
    root->addSubview(star);
    // The rows land at y = 20, 60, 100 and 140 for 0, 30, 50 and 100, and y is left at 180 for the
    // star view with no maximum. The 30 and 50 rows are drawn for the eye only; no check reads
    // them.
    y += 40;
  }
  auto zero = std::make_shared<nimbra::Star>(Rect(20, y, 200, 30));
  zero->font_size = 24;
  // With a maximum of 0 there is no ratio to fill by; the last check expects no orange at all,
  // even though show_star is 50.
  zero->max_star = 0;
  zero->show_star = 50;
  root->addSubview(zero);
  auto img = keep(*root, "widgets-stars");
  auto orange = [](RGBA8 p) { return p.r > 230 && p.g > 90 && p.g < 150 && p.b < 60; };
  auto grey = [](RGBA8 p) { return near(p, 167, 167, 167, 20); };
  EXPECT_EQ(count(*img, Rect(20, 20, 200, 30), orange), 0);
  EXPECT_GT(count(*img, Rect(20, 20, 200, 30), grey), 100);
  EXPECT_GT(count(*img, Rect(20, 140, 200, 30), orange), 100);
  EXPECT_EQ(count(*img, Rect(20, 180, 200, 30), orange), 0);
}

class ShapesView : public View {
 public:
  using View::View;
  void draw(platform::Context& c, const Rect&) override {
    using namespace nimbra::BasicShapes;
    const Color fills[] = {Color::rgb255(220, 40, 60), Color::rgb255(1, 122, 253), Color::rgb255(120, 60, 160),
                           Color::rgb255(20, 150, 90), Color::rgb255(250, 170, 0)};
    platform::Path shapes[] = {heartShape({0, 0, 140, 140}), userShape({0, 0, 140, 140}), martiniShape({0, 0, 140, 140}),
                               beakerShape({0, 0, 140, 140}), starShape({0, 0, 140, 140})};
    for (int i = 0; i < 5; ++i) {
      platform::Path p = shapes[i];
      // Two columns 160 apart and rows 150 apart, from a margin of 10: shape 3 goes to (170, 160)
      // and shape 4 to (10, 310). The checks in ShapesFilled repeat these offsets.
      p.translate(10 + (i % 2) * 160, 10 + (i / 2) * 150);
      c.fill(p, fills[i]);
    }
    platform::Path row = stars(3, {0, 0, 150, 50});
    // The row takes the free place to the right of the fifth shape.
    row.translate(165, 355);
    c.fill(row, Color::rgb255(250, 170, 0));
  }
};

TEST(WidgetRendersTest, ShapesFilled) {
  auto root = screen();
  root->addSubview(std::make_shared<ShapesView>(Rect(0, 0, 320, 568)));
  auto img = keep(*root, "widgets-shapes");
  // Inside each outline its colour; outside white.
  EXPECT_TRUE(near(at(*img, 10 + 70, 10 + 60), 220, 40, 60));        // heart
  EXPECT_TRUE(near(at(*img, 10 + 70, 10 + 70 * 0.05), 255, 255, 255)); // heart's notch top
  EXPECT_TRUE(near(at(*img, 170 + 70, 10 + 40), 1, 122, 253));       // user head
  EXPECT_TRUE(near(at(*img, 170 + 70, 10 + 116), 1, 122, 253));      // user shoulders
  EXPECT_TRUE(near(at(*img, 10 + 70, 160 + 40), 120, 60, 160));      // martini bowl
  EXPECT_TRUE(near(at(*img, 170 + 50, 160 + 110), 20, 150, 90));     // beaker body
  EXPECT_TRUE(near(at(*img, 10 + 70, 310 + 80), 250, 170, 0));       // star centre
  // Three stars share 150 points, 50 each, so the third is centred at 125, while x = 50 is the
  // border between the first two.
  EXPECT_TRUE(near(at(*img, 165 + 125, 355 + 28), 250, 170, 0));     // third of the row
  EXPECT_TRUE(near(at(*img, 165 + 50, 355 + 28), 255, 255, 255));    // between two stars
}

}  // namespace
