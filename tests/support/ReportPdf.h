#pragma once
// A long report as a PDF, drawn with cairo: `pages` A4 pages, each with a
// coloured band along its top, ruled lines and a line of text on each
// (Chinese and Latin), the way an ordinary document is made. For the
// review's tests and benches.
#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace nimbra::test {

inline std::string reportPdf(int pages) {
  using platform::Color;
  using platform::Point;
  using platform::Rect;
  auto pdf = platform::Context::pdfInMemory(platform::Size(595, 842));
  platform::TextStyle style;
  style.font = platform::Font::named("MicrosoftYaHei", 11);
  style.color = Color::black();
  const Color bands[] = {Color::rgb255(30, 120, 60), Color::rgb255(40, 60, 170), Color::rgb255(150, 60, 140)};
  for (int i = 0; i < pages; ++i) {
    pdf->beginPage(platform::Size(595, 842));
    pdf->setFillColor(Color::white());
    pdf->fillRect(Rect(0, 0, 595, 842));
    pdf->setFillColor(bands[i % 3]);
    pdf->fillRect(Rect(0, 0, 595, 80));
    pdf->setStrokeColor(Color::rgb255(200, 200, 210));
    pdf->setLineWidth(1);
    for (double y = 120; y < 800; y += 24) {
      pdf->strokeLineSegments({Point(50, y), Point(545, y)});
      (void)platform::drawText(*pdf, "第 " + std::to_string(i + 1) + " 页 — the quarterly figures, line " +
                                         std::to_string(static_cast<int>(y)),
                               Rect(50, y - 18, 495, 18), style);
    }
    pdf->endPage();
  }
  pdf->close();
  return pdf->pdfData();
}

}  // namespace nimbra::test
