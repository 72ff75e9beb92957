#include "handwriting/ReviewCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cairo.h>

#include "core/text/DYUtility.h"
#include "handwriting/PdfPages.h"
#include "handwriting/StrokePainter.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Pdf.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// A pen stroke, a text or a word among `marks`: anything but the rubber.
bool penUsed(const StrokeData& marks) {
  return std::any_of(marks.entries.begin(), marks.entries.end(),
                     [](const StrokeEntry& e) { return e.color != kRubberColor; });
}

// The marks on a picture as they stood at confirm: plain values and
// immutable pictures only, so writing reads no view.
class PictureCapture : public services::ReviewView::Capture {
 public:
  PictureCapture(services::ReviewView::Type type, Image::Ptr picture, Size page, double zoom, StrokeData marks)
      : type_(type), picture_(std::move(picture)), page_(page), zoom_(zoom), marks_(std::move(marks)) {}
  services::ReviewView::Type type() const override { return type_; }
  bool marked() const override { return penUsed(marks_); }
  services::ReviewView::Result write() const override {
    services::ReviewView::Result result;
    result.type = type_;
    if (type_ != services::ReviewView::Type::Picture) return result;
    const Size size(std::max(1.0, std::round(page_.width * zoom_)), std::max(1.0, std::round(page_.height * zoom_)));
    const Rect page(Point(), page_);
    auto out = platform::Context::bitmap(size, 1.0, true);
    out->setFillColor(Color::white());
    out->fillRect(Rect(Point(), size));
    out->scaleBy(zoom_, zoom_);
    if (picture_) out->drawImage(*picture_, page);
    // The marks on a layer of their own: a rubber stroke clears marks
    // under it and lets the picture show.
    auto marks = platform::Context::bitmap(size, 1.0, false);
    marks->scaleBy(zoom_, zoom_);
    paintStrokes(*marks, marks_, StrokeFamily::Items);
    out->drawImage(*marks->makeImage(), page);
    result.bytes = out->makeImage()->pngData();
    return result;
  }

 private:
  services::ReviewView::Type type_;
  Image::Ptr picture_;
  Size page_;
  double zoom_;
  StrokeData marks_;
};

// A document and the marks of its pages as they stood at confirm. The
// writer opens its own reading of the bytes: nothing is shared with the
// view's document.
class DocumentCapture : public services::ReviewView::Capture {
 public:
  DocumentCapture(std::shared_ptr<const std::string> bytes, std::map<int, StrokeData> marks)
      : bytes_(std::move(bytes)), marks_(std::move(marks)) {}
  services::ReviewView::Type type() const override { return services::ReviewView::Type::Pdf; }
  bool marked() const override {
    return std::any_of(marks_.begin(), marks_.end(), [](const auto& page) { return penUsed(page.second); });
  }
  services::ReviewView::Result write() const override {
    services::ReviewView::Result result;
    result.type = services::ReviewView::Type::Pdf;
    auto document = bytes_ ? platform::PdfDocument::fromData(*bytes_) : nullptr;
    if (!document || document->pageCount() == 0) return result;
    auto out = platform::Context::pdfInMemory(document->pageSize(0));
    for (int i = 0; i < document->pageCount(); ++i) {
      // Each page in its own box (its crop box, as the page was shown).
      out->beginPage(document->pageSize(i));
      (void)drawPage(*document, i, *out);
      auto marks = marks_.find(i + 1);
      if (marks != marks_.end() && !marks->second.empty()) {
        // The marks in a group of their own: a rubber stroke clears marks,
        // the page's drawing under them stays.
        cairo_push_group(out->cairo());
        // Made on the page's picture, which a large page has smaller than
        // the page: back to the page's own points.
        out->save();
        const double scale = pictureScale(document->pageSize(i));
        out->scaleBy(1 / scale, 1 / scale);
        paintStrokes(*out, marks->second, StrokeFamily::Items);
        out->restore();
        cairo_pop_group_to_source(out->cairo());
        cairo_paint(out->cairo());
      }
      out->endPage();
    }
    out->close();
    result.bytes = out->pdfData();
    // The last result is kept in Documents as well (each one replaces it).
    if (auto kept = platform::fs::writeFileAtomic(DYUtility::getFilePath("test.pdf"), result.bytes); !kept)
      std::fprintf(stderr, "review: the copy of the result was not kept: %s\n", kept.error().describe().c_str());
    return result;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::map<int, StrokeData> marks_;
};

}  // namespace

std::shared_ptr<const services::ReviewView::Capture> capturePicture(services::ReviewView::Type type, Image::Ptr picture,
                                                                     Size page, double zoom, StrokeData marks) {
  return std::make_shared<PictureCapture>(type, std::move(picture), page, zoom, std::move(marks));
}

std::shared_ptr<const services::ReviewView::Capture> captureDocument(std::shared_ptr<const std::string> bytes,
                                                                      std::map<int, StrokeData> marks) {
  return std::make_shared<DocumentCapture>(std::move(bytes), std::move(marks));
}

}  // namespace nimbra::handwriting
