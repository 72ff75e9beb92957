#pragma once
// PDF files written by hand for the review's tests: pages of given sizes
// (and turns), each filled pale with a coloured band along its top,
// carrying the annotation dictionaries a test gives (as PDF text, e.g. an Ink
// annotation of an earlier review), with a correct cross-reference table.
// cairo writes no annotations, so documents with ink are made here.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::test {

struct InkPage {
  platform::Size size;
  platform::Color band;
  std::vector<std::string> annots;  // "<< /Type /Annot /Subtype /Ink … >>"
  int rotate = 0;                   // the page's /Rotate: shown turned clockwise by it
};

// The band's colour of page `i` (from 0) in the documents below.
inline platform::Color bandOf(int i) {
  const platform::Color bands[] = {platform::Color::rgb255(30, 120, 60), platform::Color::rgb255(40, 60, 170),
                                   platform::Color::rgb255(150, 60, 140)};
  return bands[i % 3];
}
// The pale colour of every page, 245 245 235.
inline const char* kPaleFill = "0.9608 0.9608 0.9216";

inline std::string inkPdf(const std::vector<InkPage>& pages) {
  std::vector<std::string> objects;  // object i + 1
  auto add = [&objects](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  };
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("");  // the page tree, filled in below
  std::string kids;
  char buf[256];
  for (const InkPage& page : pages) {
    const double w = page.size.width, h = page.size.height;
    std::snprintf(buf, sizeof buf, "%s rg 0 0 %g %g re f %.4f %.4f %.4f rg 0 %g %g 60 re f", kPaleFill, w, h,
                  page.band.r, page.band.g, page.band.b, h - 60, w);
    const std::string content(buf);
    const int stream = add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                           "\nendstream");
    std::string annots;
    for (const std::string& annot : page.annots) annots += ref(add(annot)) + " ";
    std::snprintf(buf, sizeof buf, "[0 0 %g %g]", w, h);
    std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(buf) + " /Contents " + ref(stream);
    if (!page.annots.empty()) dict += " /Annots [" + annots + "]";
    if (page.rotate != 0) dict += " /Rotate " + std::to_string(page.rotate);
    dict += " >>";
    kids += ref(add(dict)) + " ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// An Ink annotation with one stroke through `numbers` ("10 20 30 40").
inline std::string inkAnnot(const std::string& numbers, double width, const std::string& colour) {
  return "<< /Type /Annot /Subtype /Ink /Rect [0 0 600 800] /BS << /W " + std::to_string(width) + " >> /C [" +
         colour + "] /InkList [[" + numbers + "]] >>";
}

}  // namespace nimbra::test
