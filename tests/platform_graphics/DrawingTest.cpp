#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Pdf.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

namespace {
void expectNear(Point a, Point b, double eps = 1e-6) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}
void expectRectNear(const Rect& a, const Rect& b, double eps = 1e-6) {
  EXPECT_NEAR(a.minX(), b.minX(), eps) << a.description();
  EXPECT_NEAR(a.minY(), b.minY(), eps) << a.description();
  EXPECT_NEAR(a.width(), b.width(), eps) << a.description();
  EXPECT_NEAR(a.height(), b.height(), eps) << a.description();
}
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kClear{0, 0, 0, 0};
}  // namespace

TEST(Path, ElementsArcsAndBoxes) {
  Path p;
  p.moveTo(Point(0, 0));
  p.lineTo(Point(10, 0));
  p.curveTo(Point(20, 10), Point(15, 0), Point(20, 5));
  p.quadCurveTo(Point(20, 20), Point(10, 20));
  p.close();
  ASSERT_EQ(p.elements().size(), 5u);
  EXPECT_EQ(p.elements()[2].type, PathElement::Type::CurveTo);
  EXPECT_EQ(p.elements()[2].endPoint(), Point(20, 10));
  EXPECT_EQ(p.currentPoint(), Point(0, 0));  // back at the start after close

  // A half circle bulges beyond its end points; the control-point box is larger still.
  Path arc;
  arc.addArc(Point(50, 50), 10, M_PI, 0, true);  // top half on screen: through (50, 40)
  expectNear(arc.elements().front().points[0], Point(40, 50));
  expectNear(arc.currentPoint(), Point(60, 50));
  Rect tight = arc.pathBoundingBox();
  expectRectNear(tight, Rect(40, 40, 20, 10), 1e-3);
  EXPECT_TRUE(arc.boundingBox().contains(tight));

  // The other way round goes under.
  Path under;
  under.addArc(Point(50, 50), 10, M_PI, 0, false);
  expectRectNear(under.pathBoundingBox(), Rect(40, 50, 20, 10), 1e-3);

  Path ellipse = Path::ellipseIn(Rect(10, 20, 40, 20));
  expectRectNear(ellipse.pathBoundingBox(), Rect(10, 20, 40, 20), 1e-9);
  EXPECT_TRUE(ellipse.contains(Point(30, 30)));
  EXPECT_FALSE(ellipse.contains(Point(11, 21)));

  Path moved = ellipse;
  moved.translate(100, 0);
  expectRectNear(moved.boundingBox(), Rect(110, 20, 40, 20), 1e-9);
  Path both;
  both.append(ellipse);
  both.append(ellipse, AffineTransform::translation(0, 50));
  expectRectNear(both.boundingBox(), Rect(10, 20, 40, 70), 1e-9);
  EXPECT_EQ(Path().boundingBox(), Rect());
}

TEST(Path, ArcToPointRoundsACorner) {
  Path p;
  p.moveTo(Point(0, 0));
  p.addArcToPoint(Point(100, 0), Point(100, 100), 20);
  // The arc starts where the first leg meets the circle and ends on the second leg.
  expectNear(p.currentPoint(), Point(100, 20));
  ASSERT_GE(p.elements().size(), 3u);
  expectNear(p.elements()[1].points[0], Point(80, 0));
  Rect box = p.pathBoundingBox();
  expectRectNear(box, Rect(0, 0, 100, 20), 1e-3);

  // Collinear points give a straight line to the first point.
  Path straight;
  straight.moveTo(Point(0, 0));
  straight.addArcToPoint(Point(10, 0), Point(20, 0), 5);
  ASSERT_EQ(straight.elements().size(), 2u);
  EXPECT_EQ(straight.elements()[1].type, PathElement::Type::LineTo);
}

TEST(Context, BitmapFillStrokeAndReadBack) {
  auto ctx = Context::bitmap(Size(50, 40), 2);
  EXPECT_EQ(ctx->pixelWidth(), 100);
  EXPECT_EQ(ctx->pixelHeight(), 80);
  EXPECT_EQ(ctx->pixel(0, 0), kClear);
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(10, 10, 10, 10));
  EXPECT_EQ(ctx->pixel(30, 30), kRed);  // point (15, 15)
  EXPECT_EQ(ctx->pixel(10, 10), kClear);
  // Translucent colours come back unpremultiplied.
  ctx->setFillColor(Color(0, 0, 1, 0.5));
  ctx->fillRect(Rect(30, 0, 10, 10));
  RGBA8 half = ctx->pixel(70, 10);
  EXPECT_EQ(half.b, 255);
  EXPECT_NEAR(half.a, 128, 1);

  // CTM changes move later drawing; save/restore undoes them.
  ctx->save();
  ctx->translateBy(25, 20);
  ctx->scaleBy(2, 2);
  EXPECT_EQ(ctx->ctm(), AffineTransform(2, 0, 0, 2, 25, 20));
  ctx->setFillColor(Color::green());
  ctx->fillRect(Rect(0, 0, 2, 2));  // lands at (25..29, 20..24)
  ctx->restore();
  EXPECT_EQ(ctx->ctm(), AffineTransform());
  EXPECT_EQ(ctx->pixel(54, 42), (RGBA8{0, 255, 0, 255}));
  ctx->fillRect(Rect(0, 30, 5, 5));  // the fill colour came back too
  EXPECT_EQ(ctx->pixel(4, 64).b, 255);
  EXPECT_NEAR(ctx->pixel(4, 64).a, 128, 1);

  // Clipping limits painting until restore.
  ctx->save();
  ctx->clipToRect(Rect(40, 30, 5, 5));
  ctx->setFillColor(Color::black());
  ctx->fillRect(Rect(0, 0, 50, 40));
  ctx->restore();
  EXPECT_EQ(ctx->pixel(84, 64), (RGBA8{0, 0, 0, 255}));
  EXPECT_EQ(ctx->pixel(30, 30), kRed);
}

TEST(Context, RotationTurnsClockwiseOnScreen) {
  auto ctx = Context::bitmap(Size(40, 40), 1);
  ctx->translateBy(20, 20);
  ctx->rotateBy(M_PI / 2);
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, -2, 15, 4));  // a bar along +x before the turn…
  EXPECT_EQ(ctx->pixel(20, 30), kRed);  // …points down after it
  EXPECT_EQ(ctx->pixel(30, 20), kClear);
  AffineTransform t = ctx->ctm();
  Point p = t.apply(Point(10, 0));
  EXPECT_NEAR(p.x, 20, 1e-9);
  EXPECT_NEAR(p.y, 30, 1e-9);
}

TEST(Context, RubberStrokeClearsEarlierStrokes) {
  // Butt caps make straight-edged strokes, which take a different path
  // inside cairo than round ones; both must erase.
  for (LineCap cap : {LineCap::Round, LineCap::Butt, LineCap::Square}) {
    SCOPED_TRACE(static_cast<int>(cap));
    auto ctx = Context::bitmap(Size(100, 100), 2);
    ctx->setLineCap(cap);
    ctx->setLineJoin(LineJoin::Round);
    // A thick red horizontal stroke…
    ctx->setLineWidth(12);
    ctx->setStrokeColor(Color::red());
    ctx->beginPath();
    ctx->moveTo(Point(10, 50));
    ctx->lineTo(Point(90, 50));
    ctx->strokePath();
    EXPECT_EQ(ctx->pixel(100, 100), kRed);
    EXPECT_EQ(ctx->pixel(40, 100), kRed);
    // …then a rubber stroke down the middle with the clear blend mode.
    ctx->save();
    ctx->setBlendMode(BlendMode::Clear);
    ctx->setLineWidth(18);
    ctx->beginPath();
    ctx->moveTo(Point(50, 10));
    ctx->lineTo(Point(50, 90));
    ctx->strokePath();
    ctx->restore();
    EXPECT_EQ(ctx->pixel(100, 100), kClear);  // erased where the rubber went
    EXPECT_EQ(ctx->pixel(40, 100), kRed);     // kept elsewhere
    EXPECT_EQ(ctx->pixel(100, 30), kClear);   // and nothing painted where there was nothing
    // Normal blending is back after restore.
    ctx->setStrokeColor(Color::red());
    ctx->beginPath();
    ctx->moveTo(Point(50, 45));
    ctx->lineTo(Point(50, 55));
    ctx->strokePath();
    EXPECT_EQ(ctx->pixel(100, 100), kRed);
  }
}

TEST(Context, DashesWidthsAndPathStyles) {
  auto ctx = Context::bitmap(Size(100, 20), 1);
  ctx->setStrokeColor(Color::black());
  ctx->setLineWidth(4);
  ctx->setLineDash(0, {10, 10});
  ctx->beginPath();
  ctx->moveTo(Point(0, 10));
  ctx->lineTo(Point(100, 10));
  ctx->strokePath();
  EXPECT_EQ(ctx->pixel(5, 10).a, 255);
  EXPECT_EQ(ctx->pixel(15, 10).a, 0);
  EXPECT_EQ(ctx->pixel(25, 10).a, 255);
  EXPECT_EQ(ctx->pixel(5, 5).a, 0);  // 4 wide: rows 8..11 only

  // Phase shifts the pattern.
  auto shifted = Context::bitmap(Size(100, 20), 1);
  shifted->setLineDash(5, {10, 10});
  shifted->setLineWidth(4);
  shifted->beginPath();
  shifted->moveTo(Point(0, 10));
  shifted->lineTo(Point(100, 10));
  shifted->strokePath();
  EXPECT_EQ(shifted->pixel(2, 10).a, 255);
  EXPECT_EQ(shifted->pixel(7, 10).a, 0);

  // A path carries its own stroke settings.
  auto own = Context::bitmap(Size(40, 40), 1);
  Path line;
  line.moveTo(Point(5, 20));
  line.lineTo(Point(35, 20));
  line.lineWidth = 10;
  line.lineCap = LineCap::Square;
  own->stroke(line, Color::blue());
  EXPECT_EQ(own->pixel(2, 16).b, 255);  // the square cap reaches 5 beyond the end
  EXPECT_EQ(own->pixel(20, 14).a, 0);
}

TEST(Context, ImagesAndImageContext) {
  beginImageContext(Size(10, 10), false, 1);
  ASSERT_NE(currentContext(), nullptr);
  currentContext()->setFillColor(Color::red());
  currentContext()->fillEllipseIn(Rect(0, 0, 10, 10));
  auto img = imageFromCurrentImageContext();
  endImageContext();
  EXPECT_EQ(currentContext(), nullptr);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixel(5, 5), kRed);
  EXPECT_EQ(img->pixel(0, 0).a, 0);

  auto ctx = Context::bitmap(Size(20, 20), 2);
  ctx->drawImage(*img, Rect(0, 0, 20, 20));
  EXPECT_EQ(ctx->pixel(20, 20), kRed);
  ctx->drawImage(*Image::withColor(Color::blue()), Rect(0, 0, 4, 4), 0.5);
  EXPECT_NEAR(ctx->pixel(2, 2).b, 255, 3);
  EXPECT_NEAR(ctx->pixel(2, 2).a, 128, 1);
}

TEST(Pdf, WriteThenReadPages) {
  std::string path = fs::join(nimbra::test::sandboxRoot(), "out.pdf");
  {
    auto pdf = Context::pdf(path, Size(300, 400));
    ASSERT_NE(pdf, nullptr);
    pdf->beginPage();
    pdf->setFillColor(Color::red());
    pdf->fillRect(Rect(0, 0, 100, 100));
    pdf->endPage();
    pdf->beginPage(Size(200, 100));
    pdf->setFillColor(Color::blue());
    pdf->fillRect(Rect(0, 0, 200, 100));
    pdf->close();
  }
  auto doc = PdfDocument::open(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->pageCount(), 2);
  EXPECT_EQ(doc->pageSize(0), Size(300, 400));
  EXPECT_EQ(doc->pageSize(1), Size(200, 100));
  EXPECT_EQ(doc->cropBox(1), Rect(0, 0, 200, 100));
  EXPECT_EQ(doc->pageSize(5), Size());

  // Rendering the first page at half size puts the red square top-left.
  auto ctx = Context::bitmap(Size(150, 200), 1, true);
  ctx->scaleBy(0.5, 0.5);
  ASSERT_TRUE(doc->renderPage(0, *ctx));
  EXPECT_EQ(ctx->pixel(10, 10), kRed);
  EXPECT_EQ(ctx->pixel(100, 150), (RGBA8{255, 255, 255, 255}));
  EXPECT_FALSE(doc->renderPage(2, *ctx));

  EXPECT_EQ(PdfDocument::fromData("not a pdf"), nullptr);
  EXPECT_EQ(PdfDocument::open(fs::join(nimbra::test::sandboxRoot(), "missing.pdf")), nullptr);
}

TEST(Pdf, WritesIntoMemory) {
  auto pdf = Context::pdfInMemory(Size(100, 50));
  ASSERT_NE(pdf, nullptr);
  for (int i = 0; i < 3; ++i) {
    pdf->beginPage();
    pdf->setFillColor(Color::black());
    pdf->fillRect(Rect(0, 0, 10, 10));
    pdf->endPage();
  }
  pdf->close();
  ASSERT_GT(pdf->pdfData().size(), 100u);
  auto doc = PdfDocument::fromData(pdf->pdfData());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->pageCount(), 3);
  EXPECT_EQ(doc->pageSize(2), Size(100, 50));
}

namespace {
// Builds a PDF file from object bodies (numbered from 1) with a correct
// cross-reference table; object 1 must be the catalogue.
std::string pdfFromObjects(const std::vector<std::string>& objs) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}
}  // namespace

TEST(Pdf, AnnotationTextsAreAlwaysValidUtf8) {
  // A lone UTF-16 surrogate in a text and name bytes that are not UTF-8 made
  // the annotations impossible to turn into JSON (dump() threw).
  auto doc = PdfDocument::fromData(pdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents <FEFF0041D800> /T <FEFFDC000042> >>",
      "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /IT /Caf#E9 /Ab#FFc#C3 true /Contents (ok) >>",
  }));
  ASSERT_NE(doc, nullptr);
  for (const auto& annotation : doc->annotations(0))
    EXPECT_TRUE(platform::isValidUtf8(annotation.contents)) << annotation.contents;
  Value raw = doc->rawAnnotations(0);
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_NO_THROW((void)raw.dump());
  EXPECT_EQ(raw[0]["Contents"], "A\uFFFD");
  EXPECT_EQ(raw[0]["T"], "\uFFFD" "B");
  EXPECT_EQ(raw[1]["IT"], "Caf\uFFFD");
  EXPECT_TRUE(raw[1].contains("Ab\uFFFD" "c\uFFFD"));
}

TEST(Pdf, ReadsAnnotations) {
  // A page with a text note and an ink annotation whose border style is an
  // indirect object and which links back to its page (a reference cycle).
  auto doc = PdfDocument::fromData(pdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /CropBox [10 20 190 280] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Text /Rect [20 250 40 270] /Contents (Check this) >>",
      "<< /Type /Annot /Subtype /Ink /P 3 0 R /Rect [0 0 100 100] /BS 6 0 R /C [1 0 0.5] "
      "/InkList [[10 20 30 40 50] [0 0 (x) 5 6]] /Contents <FEFF6279 6CE8> /Self 5 0 R /AP << /N 7 0 R >> >>",
      "<< /Type /Border /W 2.5 >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 31 >>\nstream\n"
      "1 0 0 RG 3 w 10 20 m 50 40 l S\nendstream",
  }));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->pageCount(), 1);
  EXPECT_EQ(doc->cropBox(0), Rect(10, 20, 180, 260));
  EXPECT_EQ(doc->pageSize(0), Size(180, 260));
  auto annots = doc->annotations(0);
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(annots[0].type, "Text");
  EXPECT_EQ(annots[0].contents, "Check this");
  EXPECT_EQ(annots[1].type, "Ink");
  EXPECT_TRUE(doc->annotations(3).empty());

  Value raw = doc->rawAnnotations(0);
  ASSERT_TRUE(raw.is_array());
  ASSERT_EQ(raw.size(), 2u);
  const Value& ink = raw[1];
  EXPECT_EQ(ink["Subtype"], "Ink");
  EXPECT_FALSE(ink.contains("P"));               // back-link left out
  EXPECT_TRUE(ink["Self"].is_null());            // cycle cut
  EXPECT_DOUBLE_EQ(ink["BS"]["W"].get<double>(), 2.5);  // reference followed
  EXPECT_EQ(ink["C"], Value::parse("[1, 0, 0.5]"));
  EXPECT_EQ(ink["InkList"][0], Value::parse("[10, 20, 30, 40, 50]"));
  EXPECT_EQ(ink["InkList"][1][2], "x");           // non-numbers come through for the reader to skip
  EXPECT_EQ(ink["Contents"], "批注");
  EXPECT_TRUE(doc->rawAnnotations(1).is_null());

  // Poppler draws the ink's appearance itself unless asked to leave markup
  // out. The stroke runs from (0, 260) to (40, 240) on the rendered page.
  auto with = Context::bitmap(Size(180, 260), 1, true);
  ASSERT_TRUE(doc->renderPage(0, *with));
  auto without = Context::bitmap(Size(180, 260), 1, true);
  ASSERT_TRUE(doc->renderPage(0, *without, false));
  auto inkPixels = [](Context& c) {
    int n = 0;
    for (int y = 236; y < 260; ++y)
      for (int x = 5; x < 40; ++x) n += c.pixel(x, y).g < 200;
    return n;
  };
  EXPECT_GT(inkPixels(*with), 10);
  EXPECT_EQ(inkPixels(*without), 0);

  // Page coordinates map onto the rendered page: the crop box's top-left is the origin.
  AffineTransform t = doc->pageToTopLeft(0);
  EXPECT_EQ(t.apply(Point(10, 280)), Point(0, 0));
  EXPECT_EQ(t.apply(Point(190, 20)), Point(180, 260));
}
