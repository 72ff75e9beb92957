#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

namespace {
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kWhite{255, 255, 255, 255};
const RGBA8 kBlue{0, 0, 255, 255};

View::Ptr screenView() {
  auto root = std::make_shared<View>(Screen::bounds());
  root->setBackgroundColor(Color::white());
  return root;
}

// Pixel at a point (screen scale 2).
RGBA8 at(const Image& img, double x, double y) { return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }

// Counts dark pixels inside and outside a rectangle given in points.
std::pair<int, int> inkInsideOutside(const Image& img, const Rect& r) {
  int inside = 0, outside = 0;
  for (int y = 0; y < img.pixelHeight(); ++y) {
    for (int x = 0; x < img.pixelWidth(); ++x) {
      RGBA8 p = img.pixel(x, y);
      if (p.a == 255 && p.r < 128 && p.g < 128 && p.b < 128) {
        if (r.contains(Point(x / 2.0, y / 2.0))) ++inside;
        else ++outside;
      }
    }
  }
  return {inside, outside};
}

// A stroke layer: a red bar, then a rubber stroke across it.
struct ScribbleView : View {
  using View::View;
  void draw(Context& c, const Rect&) override {
    c.setLineWidth(10);
    c.setStrokeColor(Color::red());
    c.beginPath();
    c.moveTo(Point(0, 50));
    c.lineTo(Point(100, 50));
    c.strokePath();
    c.save();
    c.setBlendMode(BlendMode::Clear);
    c.setLineWidth(20);
    c.beginPath();
    c.moveTo(Point(50, 0));
    c.lineTo(Point(50, 100));
    c.strokePath();
    c.restore();
  }
};
}  // namespace

TEST(Render, RedSquareWhereTheRedViewStands) {
  auto root = screenView();
  auto red = std::make_shared<View>(Rect(40, 100, 50, 50));
  red->setBackgroundColor(Color::red());
  root->addSubview(red);
  std::string path = fs::join(nimbra::test::sandboxRoot(), "screen.png");
  ASSERT_TRUE(render(*root, path));

  auto img = Image::fromFile(path);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixelWidth(), 640);
  EXPECT_EQ(img->pixelHeight(), 1136);
  EXPECT_EQ(at(*img, 41, 101), kRed);
  EXPECT_EQ(at(*img, 65, 125), kRed);
  EXPECT_EQ(at(*img, 89.5, 149.5), kRed);
  EXPECT_EQ(at(*img, 39.5, 125), kWhite);
  EXPECT_EQ(at(*img, 90.5, 125), kWhite);
  EXPECT_EQ(at(*img, 65, 150.5), kWhite);
}

TEST(Render, LabelTextInsideItsFrame) {
  auto root = screenView();
  auto label = std::make_shared<Label>(Rect(20, 200, 200, 30));
  label->setText("登录 Login 服务器");
  label->setFont(Font::named("MicrosoftYaHei", 16));
  root->addSubview(label);
  auto img = renderToImage(*root);
  auto [inside, outside] = inkInsideOutside(*img, label->frame());
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);

  // Centred text has ink on both sides of the middle; right-aligned text
  // leaves the left part empty.
  label->setTextAlignment(TextAlignment::Right);
  label->setText("OK");
  img = renderToImage(*root);
  auto [leftInk, rest] = inkInsideOutside(*img, Rect(20, 200, 150, 30));
  EXPECT_EQ(leftInk, 0);
  EXPECT_GT(rest, 50);
}

TEST(Render, HiddenAlphaNestingAndClipping) {
  auto root = screenView();
  auto panel = std::make_shared<View>(Rect(100, 100, 100, 100));
  panel->setBackgroundColor(Color::blue());
  auto child = std::make_shared<View>(Rect(50, 50, 100, 100));  // sticks out of the panel
  child->setBackgroundColor(Color::red());
  panel->addSubview(child);
  root->addSubview(panel);

  auto img = renderToImage(*root);
  EXPECT_EQ(at(*img, 110, 110), kBlue);
  EXPECT_EQ(at(*img, 160, 160), kRed);
  EXPECT_EQ(at(*img, 220, 220), kRed);  // not clipped by default

  panel->setClipsToBounds(true);
  img = renderToImage(*root);
  EXPECT_EQ(at(*img, 220, 220), kWhite);
  EXPECT_EQ(at(*img, 160, 160), kRed);

  child->setHidden(true);
  img = renderToImage(*root);
  EXPECT_EQ(at(*img, 160, 160), kBlue);

  // Half-transparent blue over white.
  child->setHidden(false);
  panel->setAlpha(0.5);
  img = renderToImage(*root);
  RGBA8 p = at(*img, 110, 110);
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_NEAR(p.b, 255, 1);
  panel->setAlpha(0);
  img = renderToImage(*root);
  EXPECT_EQ(at(*img, 160, 160), kWhite);
}

TEST(Render, CornerRadiusBorderAndTransform) {
  auto root = screenView();
  auto box = std::make_shared<View>(Rect(100, 100, 100, 100));
  box->setBackgroundColor(Color::red());
  box->layer().cornerRadius = 30;
  box->layer().borderWidth = 4;
  box->layer().borderColor = Color::blue();
  root->addSubview(box);
  auto img = renderToImage(*root);
  EXPECT_EQ(at(*img, 101, 101), kWhite);  // the rounded corner is cut away
  EXPECT_EQ(at(*img, 150, 101), kBlue);   // border along the top edge
  EXPECT_EQ(at(*img, 150, 150), kRed);

  // A half-scale transform shrinks the box about its centre.
  box->layer().cornerRadius = 0;
  box->layer().borderWidth = 0;
  box->setTransform(AffineTransform::scale(0.5, 0.5));
  img = renderToImage(*root);
  EXPECT_EQ(at(*img, 110, 110), kWhite);
  EXPECT_EQ(at(*img, 126, 126), kRed);
  EXPECT_EQ(at(*img, 174, 174), kRed);
  EXPECT_EQ(at(*img, 176, 176), kWhite);
}

TEST(Render, RubberStrokeErasesOnlyItsOwnLayer) {
  auto root = screenView();
  auto under = std::make_shared<View>(Rect(0, 0, 100, 100));
  under->setBackgroundColor(Color::blue());
  auto layer = std::make_shared<ScribbleView>(Rect(0, 0, 100, 100));
  root->addSubview(under);
  root->addSubview(layer);
  auto img = renderToImage(*root);
  EXPECT_EQ(at(*img, 20, 50), kRed);    // the stroke
  EXPECT_EQ(at(*img, 50, 50), kBlue);   // erased: the view below shows through
  EXPECT_EQ(at(*img, 20, 20), kBlue);   // never drawn
}

// A picture view paints straight on the screen (no layer of its own) and
// plain containers get none: the pixels must be those of the same views
// drawn each on a layer, for pictures with soft edges and translucency,
// scaled, stretched, clipped and in a translucent container, up to the
// rounding of the layer's own 8-bit pixels (two levels at most). Frames
// stand on whole pixels here: at a frame edge inside a pixel the layer
// counted the view's clip twice (once drawing, once compositing), which
// painting straight no longer does.
TEST(Render, PicturesPaintedStraightOnTheScreenMatchThemDrawnOnALayer) {
  struct LayeredImageView : ImageView {  // any subclass draws on a layer
    using ImageView::ImageView;
  };
  struct LayeredContainer : View {
    using View::View;
  };
  auto picture = [] {
    auto ctx = Context::bitmap(Size(24, 16), 2);
    ctx->setFillColor(Color(0.2, 0.6, 0.9, 0.55));
    ctx->fillEllipseIn(Rect(1.3, 0.7, 21.1, 14.2));
    ctx->setStrokeColor(Color(0.9, 0.1, 0.3, 0.8));
    ctx->setLineWidth(1.7);
    ctx->strokeRect(Rect(3.5, 2.25, 15, 9));
    return ctx->makeImage();
  }();
  auto stretchable = picture->resizable(EdgeInsets(4, 5, 4, 5));
  auto screen = [&](bool layered) {
    auto root = screenView();
    auto container = layered ? std::make_shared<LayeredContainer>(Rect(10.5, 20, 290, 400))
                             : std::make_shared<View>(Rect(10.5, 20, 290, 400));
    container->setAlpha(0.7);
    container->setBackgroundColor(Color(1, 0.9, 0.2, 0.4));
    root->addSubview(container);
    auto add = [&](const View::Ptr& parent, Rect frame, Image::Ptr image, ContentMode mode, bool clips) {
      auto iv = layered ? std::make_shared<LayeredImageView>(frame) : std::make_shared<ImageView>(frame);
      iv->setImage(image);
      iv->setContentMode(mode);
      iv->setClipsToBounds(clips);
      parent->addSubview(iv);
    };
    add(container, Rect(3.5, 7.5, 100.5, 62), picture, ContentMode::ScaleToFill, false);
    add(container, Rect(120.5, 5.5, 50, 80), picture, ContentMode::ScaleAspectFill, true);
    add(container, Rect(20.5, 150, 200, 33.5), stretchable, ContentMode::ScaleToFill, false);
    add(root, Rect(0.5, 450.5, 31, 17), picture, ContentMode::Center, false);
    return renderToImage(*root);
  };
  auto straight = screen(false), layered = screen(true);
  ASSERT_TRUE(straight && layered);
  int worst = 0, differing = 0;
  for (int y = 0; y < straight->pixelHeight(); ++y)
    for (int x = 0; x < straight->pixelWidth(); ++x) {
      const RGBA8 a = straight->pixel(x, y), b = layered->pixel(x, y);
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      worst = std::max(worst, d);
      differing += d > 0;
    }
  EXPECT_LE(worst, 2) << differing << " pixels differ";
  EXPECT_LT(differing, 100) << "rounding touches a few pixels, not whole pictures";
}

TEST(Render, ImageViewContentModes) {
  auto ctx = Context::bitmap(Size(20, 10), 1);
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, 0, 20, 10));
  auto image = ctx->makeImage();

  EXPECT_EQ(ImageView::imageRect(ContentMode::ScaleAspectFit, Rect(0, 0, 100, 100), Size(20, 10)),
            Rect(0, 25, 100, 50));
  EXPECT_EQ(ImageView::imageRect(ContentMode::ScaleAspectFill, Rect(0, 0, 100, 100), Size(20, 10)),
            Rect(-50, 0, 200, 100));
  EXPECT_EQ(ImageView::imageRect(ContentMode::Center, Rect(0, 0, 100, 100), Size(20, 10)), Rect(40, 45, 20, 10));
  EXPECT_EQ(ImageView::imageRect(ContentMode::BottomRight, Rect(0, 0, 100, 100), Size(20, 10)),
            Rect(80, 90, 20, 10));

  auto root = screenView();
  auto iv = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
  iv->setImage(image);
  iv->setContentMode(ContentMode::ScaleAspectFit);
  root->addSubview(iv);
  auto img = renderToImage(*root);
  EXPECT_EQ(at(*img, 50, 20), kWhite);
  EXPECT_EQ(at(*img, 50, 50), kRed);
  EXPECT_EQ(at(*img, 50, 80), kWhite);
}

TEST(Render, ImageViewAnimationFollowsTheClock) {
  auto red = Image::withColor(Color::red()), blue = Image::withColor(Color::blue());
  auto iv = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
  iv->setAnimationImages({red, blue});
  iv->setAnimationDuration(1.0);
  iv->setAnimationRepeatCount(1);
  EXPECT_FALSE(iv->isAnimating());
  iv->startAnimating();
  EXPECT_TRUE(iv->isAnimating());
  EXPECT_EQ(iv->displayedImage(), red);
  Clock::advance(0.6);
  EXPECT_EQ(iv->displayedImage(), blue);
  Clock::advance(0.5);
  EXPECT_FALSE(iv->isAnimating());  // one round only
  EXPECT_EQ(iv->displayedImage(), nullptr);
}

TEST(Render, PatternBackgroundTilesFromTheViewOrigin) {
  // A 2×2 tile: red on the left column, blue on the right.
  auto tileCtx = Context::bitmap(Size(2, 2), 2);  // the screen scale: pixels map one to one
  tileCtx->setFillColor(Color::red());
  tileCtx->fillRect(Rect(0, 0, 1, 2));
  tileCtx->setFillColor(Color::blue());
  tileCtx->fillRect(Rect(1, 0, 1, 2));
  auto root = screenView();
  auto v = std::make_shared<View>(Rect(11, 11, 20, 20));
  v->setBackgroundColor(Color::patternImage(tileCtx->makeImage()));
  root->addSubview(v);
  auto img = renderToImage(*root);
  EXPECT_EQ(at(*img, 11.5, 12), kRed);
  EXPECT_EQ(at(*img, 12.5, 12), kBlue);
  EXPECT_EQ(at(*img, 13.5, 20), kRed);
  EXPECT_EQ(at(*img, 10.5, 12), kWhite);
}

TEST(Render, MultiLineLabelShowsOnlyItsLines) {
  auto root = screenView();
  Font f = Font::systemFont(14);
  auto label = std::make_shared<Label>(Rect(0, 0, 60, 100));
  label->setFont(f);
  label->setText("一二三四五六七八九十");  // three lines of four at 60 pt
  label->setNumberOfLines(2);
  root->addSubview(label);
  auto img = renderToImage(*root);
  // Two lines, centred vertically: ink between the middle ± one line.
  double lh = f.lineHeight();
  auto [inside, outside] = inkInsideOutside(*img, Rect(0, 50 - lh - 1, 60, 2 * lh + 2));
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  // Unlimited lines show all three.
  label->setNumberOfLines(0);
  img = renderToImage(*root);
  auto [inside3, outside3] = inkInsideOutside(*img, Rect(0, 50 - 1.5 * lh - 1, 60, 3 * lh + 2));
  EXPECT_GT(inside3, inside);
  EXPECT_EQ(outside3, 0);
}

TEST(Render, TheCaretStandsAtTheEndOfTheTextOnlyWhileTheFieldIsEdited) {
  auto window = Window::make();
  window->setBackgroundColor(Color::white());
  window->makeKeyAndVisible();
  auto field = std::make_shared<TextField>(Rect(20, 100, 200, 30));
  field->setFont(Font::systemFont(15));
  field->setPlaceholder("Password");
  window->addSubview(field);
  // Where the caret's blue shows, in points along the field's middle row.
  auto caretColumns = [&] {
    auto img = renderToImage(*window);
    std::vector<double> columns;
    for (double x = 20; x < 220; x += 0.5) {
      const RGBA8 p = at(*img, x, 115);
      if (p.b > 200 && p.r < 60 && p.g > 90 && p.g < 160) columns.push_back(x);
    }
    return columns;
  };
  struct Case {
    const char* name;
    bool editing;
    std::string text;
  };
  const Case cases[] = {{"not edited", false, "abc"}, {"edited, empty", true, ""}, {"edited", true, "abc"},
                        {"secure", true, "abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setSecureTextEntry(std::string(c.name) == "secure");
    field->setText(c.text);
    if (c.editing) ASSERT_TRUE(field->becomeFirstResponder());
    else field->resignFirstResponder();
    const auto columns = caretColumns();
    if (!c.editing) {
      EXPECT_TRUE(columns.empty());
      continue;
    }
    ASSERT_FALSE(columns.empty()) << "a caret is drawn";
    const Rect text = field->textRectForBounds(field->bounds());
    const double end = 20 + text.minX() + (c.text.empty() ? 0 : measureText(field->displayedText(), field->font()).width);
    EXPECT_NEAR(columns.front(), end, 1.0);
    EXPECT_LE(columns.back() - columns.front(), TextField::kCaretWidth);
  }
  field->resignFirstResponder();
}

namespace {
// A view that counts its own drawings and paints green over its bounds.
struct CountingView : View {
  using View::View;
  int drawn = 0;
  void draw(Context& c, const Rect& r) override {
    ++drawn;
    c.setFillColor(Color::green());
    c.fillRect(r);
  }
};
}  // namespace

namespace {
// Renders the screen `build(true)` makes (its root and the view that may be
// covered) and checks whether that view was painted; one left unpainted
// must leave exactly the picture of the same screen without its paint
// (`build(false)`).
template <class Build>
void expectCoveredPainted(const Build& build, bool painted) {
  auto [root, covered] = build(true);
  auto img = renderToImage(*root);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(covered->drawn > 0, painted);
  if (!painted) {
    auto [bare, unused] = build(false);
    auto expected = renderToImage(*bare);
    EXPECT_EQ(img->pngData(), expected->pngData());
  }
}
}  // namespace

// A screen stacks full-screen containers, each filled opaque: the ones a
// subview paints over entirely are neither filled nor drawn, and the
// picture stays what it was. Any doubt (a cover that lets something show,
// or a view's edge across pixels) paints as before.
TEST(Render, AViewHiddenUnderAnOpaqueSubviewIsNotPaintedUnderIt) {
  struct Case {
    const char* what;
    Rect coveredFrame;
    Rect coverFrame;  // in the covered view
    std::function<void(View&)> shape;
    bool painted;
  };
  const Rect kFrame(20, 40, 200, 300), kWhole(0, 0, 200, 300);
  const std::vector<Case> cases = {
      {"an opaque cover of its size", kFrame, kWhole, [](View&) {}, false},
      {"a larger cover", kFrame, Rect(-10, -10, 230, 330), [](View&) {}, false},
      {"a cover a point short", kFrame, Rect(0, 0, 200, 299), [](View&) {}, true},
      {"a cover of translucent colour", kFrame, kWhole,
       [](View& c) { c.setBackgroundColor(Color::rgba(0, 0, 1, 0.5)); }, true},
      {"a cover half shown", kFrame, kWhole, [](View& c) { c.setAlpha(0.99); }, true},
      {"a hidden cover", kFrame, kWhole, [](View& c) { c.setHidden(true); }, true},
      {"a rounded cover", kFrame, kWhole, [](View& c) { c.layer().cornerRadius = 8; }, true},
      {"a turned cover", kFrame, Rect(-50, -50, 300, 400),
       [](View& c) { c.setTransform(AffineTransform::rotation(0.1)); }, true},
      {"a cover of a pattern", kFrame, kWhole,
       [](View& c) { c.setBackgroundColor(Color::patternImage(Image::withColor(Color::blue(), Size(4, 4)))); }, true},
      // At two pixels a point a quarter point is half a pixel: the covered
      // view's edge pixels are shared with what lies under it.
      {"a view on half pixels", Rect(20.25, 40, 200, 300), kWhole, [](View&) {}, true},
      {"a view on whole pixels between points", Rect(20.5, 40.5, 200, 300), kWhole, [](View&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto build = [&](bool withCovered) {
      auto root = screenView();
      auto covered = std::make_shared<CountingView>(c.coveredFrame);
      covered->setBackgroundColor(Color::red());
      auto plain = std::make_shared<View>(c.coveredFrame);  // the same place, nothing of its own
      auto holder = withCovered ? View::Ptr(covered) : plain;
      auto cover = std::make_shared<View>(c.coverFrame);
      cover->setBackgroundColor(Color::blue());
      c.shape(*cover);
      holder->addSubview(cover);
      root->addSubview(holder);
      return std::make_pair(root, covered);
    };
    expectCoveredPainted(build, c.painted);
  }
  // Nested: the window's and a container's fills go under the screen's.
  auto window = screenView();
  auto container = std::make_shared<CountingView>(Screen::bounds());
  auto screen = std::make_shared<CountingView>(Screen::bounds());
  screen->setBackgroundColor(Color::blue());
  container->addSubview(screen);
  window->addSubview(container);
  container->setBackgroundColor(Color::red());
  auto img = renderToImage(*window);
  EXPECT_EQ(container->drawn, 0);
  EXPECT_EQ(screen->drawn, 1);
  EXPECT_EQ(at(*img, 1, 1), (RGBA8{0, 255, 0, 255}));  // the screen's own green
}

// A screen sits in containers that are clear themselves (the drawer's
// centre, the navigation's content): the opaque views under those are
// covered by the screen all the same. A container that could let what is
// under it show (half shown, turned, rounded, too small, scrolled past the
// edge) leaves them painted.
TEST(Render, AViewHiddenUnderAnOpaqueViewInClearContainersIsNotPaintedUnderIt) {
  struct Case {
    const char* what;
    int depth;  // clear containers between the covered view and the cover
    Rect containerFrame;  // in the covered view; a container's bounds origin is (0, 0) unless scrolled
    double scrolled;  // the containers' bounds origin, down
    Rect coverFrame;  // in the innermost container
    std::function<void(View&)> shape;  // of each container
    bool painted;
  };
  const Rect kFrame(20, 40, 200, 300), kWhole(0, 0, 200, 300);
  const std::vector<Case> cases = {
      {"one clear container", 1, kWhole, 0, kWhole, [](View&) {}, false},
      {"three clear containers", 3, kWhole, 0, kWhole, [](View&) {}, false},
      {"a container of translucent colour", 1, kWhole, 0, kWhole,
       [](View& c) { c.setBackgroundColor(Color::rgba(0, 0, 1, 0.5)); }, false},
      {"a container scrolled, the cover with it", 1, kWhole, 10, Rect(0, 10, 200, 300), [](View&) {}, false},
      {"a container scrolled past the cover's edge", 1, kWhole, 10, kWhole, [](View&) {}, true},
      {"a container half shown", 1, kWhole, 0, kWhole, [](View& c) { c.setAlpha(0.99); }, true},
      {"a turned container", 1, Rect(-50, -50, 300, 400), 0, Rect(0, 0, 300, 400),
       [](View& c) { c.setTransform(AffineTransform::rotation(0.1)); }, true},
      {"a rounded container", 1, kWhole, 0, kWhole,
       [](View& c) {
         c.layer().cornerRadius = 8;
         c.setClipsToBounds(true);
       },
       true},
      {"a container a point short, the cover whole", 1, Rect(0, 0, 200, 299), 0, kWhole, [](View&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto build = [&](bool withCovered) {
      auto root = screenView();
      auto covered = std::make_shared<CountingView>(kFrame);
      covered->setBackgroundColor(Color::red());
      auto plain = std::make_shared<View>(kFrame);  // the same place, nothing of its own
      auto holder = withCovered ? View::Ptr(covered) : plain;
      View::Ptr outer = holder;
      for (int i = 0; i < c.depth; ++i) {
        auto container = std::make_shared<View>(c.containerFrame);
        container->setBounds(Rect(0, c.scrolled, c.containerFrame.width(), c.containerFrame.height()));
        c.shape(*container);
        outer->addSubview(container);
        outer = container;
      }
      auto cover = std::make_shared<View>(c.coverFrame);
      cover->setBackgroundColor(Color::blue());
      outer->addSubview(cover);
      root->addSubview(holder);
      return std::make_pair(root, covered);
    };
    expectCoveredPainted(build, c.painted);
  }
}

namespace {
// A pad's drawing: strokes, a rubber stroke through them, a scaled picture
// and text, moved along with `turn` so that each render paints elsewhere.
struct PadView : View {
  using View::View;
  int turn = 0;
  void draw(Context& c, const Rect& r) override {
    const double shift = turn * 7.25;
    c.setLineWidth(6.5);
    c.setLineCap(LineCap::Round);
    c.setStrokeColor(Color(0.1, 0.3, 0.8, 0.9));
    c.beginPath();
    c.moveTo(Point(10.3 + shift, 20.6));
    c.curveTo(Point(r.width() - 12, r.height() - 30.2 - shift), Point(90, 10), Point(30, 200));
    c.strokePath();
    c.setFillColor(Color(0.9, 0.4, 0.1, 0.6));
    c.fillEllipseIn(Rect(40.4, 60.7 + shift, 120.3, 70.9));
    c.save();
    c.setBlendMode(BlendMode::Clear);
    c.setLineWidth(11);
    c.beginPath();
    c.moveTo(Point(5, 90 + shift));
    c.lineTo(Point(r.width() - 5, 70));
    c.strokePath();
    c.restore();
    if (!picture) {
      auto p = Context::bitmap(Size(9, 7), 1);
      p->setFillColor(Color(0.3, 0.8, 0.2, 0.7));
      p->fillEllipseIn(Rect(0.5, 0.5, 8, 6));
      picture = p->makeImage();
    }
    c.drawImage(*picture, Rect(150.5 - shift, 140.25, 61.3, 44.7), 0.8);
  }
  Image::Ptr picture;
};

// Writes the pixels of a bitmap context into a vector for comparison.
std::vector<unsigned char> pixelsOf(const Context& c) { return c.rgbaPixels(); }
}  // namespace

// A view that draws on a layer of its own keeps that layer between renders:
// drawn again at the same size and scale it is cleared and drawn on, not
// made afresh (at two pixels a point a pad's layer is 2.3 MB of fresh memory
// each time). The pixels stay those of a layer made for the render (a
// recording context still gets one each time), wherever the view stands:
// on the screen, in a translucent container, in part off the screen (and
// moving), under a container's clip, scaled, or on half a pixel (where it
// draws on a fresh layer as before).
TEST(Render, AViewDrawnAgainDrawsOnTheLayerItKeptWithTheSamePixels) {
  struct Case {
    const char* what;
    std::function<void(View& root, const View::Ptr& pad)> place;
    bool keeps;
    std::function<void(View& pad, int turn)> each = [](View&, int) {};
  };
  const Rect kPad(10, 20, 300, 450);
  const std::vector<Case> cases = {
      {"on the screen", [&](View& root, const View::Ptr& pad) { root.addSubview(pad); }, true},
      {"in a translucent container",
       [&](View& root, const View::Ptr& pad) {
         auto container = std::make_shared<View>(Rect(3, 7, 316, 560));
         container->setAlpha(0.6);
         container->setBackgroundColor(Color(1, 1, 0, 0.3));
         container->addSubview(pad);
         root.addSubview(container);
       },
       true},
      {"in part off the screen",
       [&](View& root, const View::Ptr& pad) {
         pad->setFrame(Rect(-40, 300, 300, 450));
         root.addSubview(pad);
       },
       true},
      {"under a scrolled container's clip",
       [&](View& root, const View::Ptr& pad) {
         auto container = std::make_shared<View>(Rect(20, 40, 200, 250));
         container->setBounds(Rect(15, 60, 200, 250));
         container->setClipsToBounds(true);
         container->addSubview(pad);
         root.addSubview(container);
       },
       true},
      {"scaled",
       [&](View& root, const View::Ptr& pad) {
         pad->setTransform(AffineTransform::scale(0.75, 0.5));
         root.addSubview(pad);
       },
       true},
      {"scrolled further at each render",
       [&](View& root, const View::Ptr& pad) { root.addSubview(pad); },
       true,
       [](View& pad, int turn) { pad.setFrame(Rect(10, 20 + 150 * turn, 300, 450)); }},
      {"on half a pixel",
       [&](View& root, const View::Ptr& pad) {
         pad->setFrame(Rect(10.25, 20.25, 300, 450));
         root.addSubview(pad);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = screenView();
    auto pad = std::make_shared<PadView>(kPad);
    c.place(*root, pad);
    auto label = std::make_shared<Label>(Rect(20, 30, 200, 40));
    label->setText("A label over the pad");
    pad->addSubview(label);
    const Size size = Screen::bounds().size;
    for (int turn = 0; turn < 3; ++turn) {
      SCOPED_TRACE("render " + std::to_string(turn + 1));
      pad->turn = turn;
      c.each(*pad, turn);
      const uint64_t before = detail::layerSurfacesMade();
      auto screen = Context::bitmap(size, 2);
      renderInContext(*root, *screen);
      const uint64_t made = detail::layerSurfacesMade() - before;
      // The pad and its label: each gets a layer the first time, then keeps
      // it; on half a pixel each render makes both afresh.
      if (turn == 0 || !c.keeps) EXPECT_EQ(made, 2u);
      else EXPECT_EQ(made, 0u) << "a layer was made for a view drawn at the size it kept";
      auto fresh = Context::recording(size, 2);
      renderInContext(*root, *fresh);
      EXPECT_TRUE(pixelsOf(*screen) == pixelsOf(*fresh)) << "the kept layer painted other pixels";
    }
  }
}

// A layer lives as long as its view and its size: a view resized draws on
// a new layer of its new size, and the layer of a view that is gone is let
// go at the next render. Two pads at once keep one layer each. Views kept
// alive off the screen (a long list's cells) hold only a bounded amount.
TEST(Render, AKeptLayerGoesWithItsViewAndItsSize) {
  const Size size = Screen::bounds().size;
  auto screen = Context::bitmap(size, 2);
  renderInContext(*screenView(), *screen);  // lets go of what views gone before kept
  const size_t before = detail::layerBytesKept();
  const size_t padBytes = 600 * 900 * 4;
  auto first = std::make_shared<PadView>(Rect(0, 0, 300, 450));
  auto second = std::make_shared<PadView>(Rect(10, 10, 300, 450));
  uint64_t made = detail::layerSurfacesMade();
  for (int round = 0; round < 3; ++round) {
    renderInContext(*first, *screen);
    renderInContext(*second, *screen);
  }
  EXPECT_EQ(detail::layerSurfacesMade() - made, 2u) << "two pads, one layer each";
  EXPECT_EQ(detail::layerBytesKept() - before, 2 * padBytes);

  first->setFrame(Rect(0, 0, 300, 200));
  made = detail::layerSurfacesMade();
  renderInContext(*first, *screen);
  renderInContext(*first, *screen);
  EXPECT_EQ(detail::layerSurfacesMade() - made, 1u) << "resized: one new layer, kept";
  EXPECT_EQ(detail::layerBytesKept() - before, padBytes + 600 * 400 * 4) << "the old size let go";

  second.reset();
  renderInContext(*first, *screen);
  EXPECT_EQ(detail::layerBytesKept() - before, 600u * 400 * 4) << "the layer of a view gone is let go";
  first.reset();

  std::vector<std::shared_ptr<PadView>> cells;
  for (int i = 0; i < 40; ++i) {
    cells.push_back(std::make_shared<PadView>(Rect(0, 0, 300, 450)));
    renderInContext(*cells.back(), *screen);
  }
  EXPECT_LT(detail::layerBytesKept(), 30 * padBytes) << "forty pads alive off the screen keep a bounded amount";
  made = detail::layerSurfacesMade();
  renderInContext(*cells.back(), *screen);
  EXPECT_EQ(detail::layerSurfacesMade(), made) << "the one drawn last is kept";
}
