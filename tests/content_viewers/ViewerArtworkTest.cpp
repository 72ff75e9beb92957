// The pictures of the attachment viewer (the file-kind icons and the export
// button) are our own artwork, drawn by the code below. The bundle holds
// them as @2x PNGs; this test keeps the two in step. After changing a
// drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to
// write the new PNGs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// A sheet of paper with a folded corner and a coloured band naming the kind.
void fileIcon(Context& c, Color band, const std::string& kind) {
  const double left = 18, top = 6, right = 82, bottom = 94, fold = 18;
  Path sheet;
  sheet.moveTo(Point(left, top));
  sheet.lineTo(Point(right - fold, top));
  sheet.lineTo(Point(right, top + fold));
  sheet.lineTo(Point(right, bottom));
  sheet.lineTo(Point(left, bottom));
  sheet.close();
  c.fill(sheet, Color::white());
  c.setLineWidth(1.5);
  c.stroke(sheet, Color::rgb255(176, 176, 176));
  Path corner;
  corner.moveTo(Point(right - fold, top));
  corner.lineTo(Point(right - fold, top + fold));
  corner.lineTo(Point(right, top + fold));
  corner.close();
  c.fill(corner, Color::rgb255(222, 222, 222));
  c.stroke(corner, Color::rgb255(176, 176, 176));
  // Lines of text on the sheet.
  c.setFillColor(Color::rgb255(214, 214, 214));
  for (int i = 0; i < 3; ++i) c.fillRect(Rect(left + 10, top + 26 + i * 8, right - left - 20 - (i == 2 ? 14 : 0), 3));
  c.fill(Path::roundedRect(Rect(8, 58, 66, 24), 3), band);
  TextStyle style{Font::boldSystemFont(kind.size() > 3 ? 13 : 15), Color::white(), TextAlignment::Center};
  drawText(c, kind, Rect(8, 60, 66, 22), style);
}

// A tray with an arrow leaving it upwards.
void exportIcon(Context& c) {
  const Color white = Color::white();
  c.setStrokeColor(white);
  c.setLineWidth(1.8);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(7, 9));
  c.lineTo(Point(4, 9));
  c.lineTo(Point(4, 20));
  c.lineTo(Point(18, 20));
  c.lineTo(Point(18, 9));
  c.lineTo(Point(15, 9));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(11, 14));
  c.lineTo(Point(11, 2.5));
  c.moveTo(Point(7.5, 6));
  c.lineTo(Point(11, 2.5));
  c.lineTo(Point(14.5, 6));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  auto icon = [](Color band, std::string kind) {
    return [band, kind](Context& c) { fileIcon(c, band, kind); };
  };
  return {
      {"file_pdf", {100, 100}, icon(Color::rgb255(214, 48, 39), "PDF")},
      {"file_doc", {100, 100}, icon(Color::rgb255(43, 87, 154), "DOC")},
      {"file_xls", {100, 100}, icon(Color::rgb255(33, 115, 70), "XLS")},
      {"file_ppt", {100, 100}, icon(Color::rgb255(209, 71, 38), "PPT")},
      {"file_txt", {100, 100}, icon(Color::rgb255(110, 110, 110), "TXT")},
      {"file_html", {100, 100}, icon(Color::rgb255(228, 119, 44), "HTML")},
      {"file_jpg", {100, 100}, icon(Color::rgb255(142, 68, 173), "IMG")},
      {"file_zip", {100, 100}, icon(Color::rgb255(176, 128, 30), "ZIP")},
      {"file_mp3", {100, 100}, icon(Color::rgb255(0, 150, 136), "MP3")},
      {"file_unknow", {100, 100}, icon(Color::rgb255(150, 150, 150), "FILE")},
      {"daochu", {22, 22}, exportIcon},
  };
}

}  // namespace

TEST(ViewerArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
