#pragma once
// Reading PDF files (poppler): pages, their sizes, rendering into a drawing
// context and the annotation list of a page.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class Context;

struct PdfAnnotation {
  std::string type;      // "Text", "FreeText", "Ink", "Highlight", "Link", … ("Unknown" otherwise)
  Rect rect;             // in page points, top-left origin
  std::string contents;  // the annotation's text, if any
};

class PdfDocument {
 public:
  // Null when the file is missing, not a PDF, or needs a password.
  static std::unique_ptr<PdfDocument> open(const std::string& path);
  static std::unique_ptr<PdfDocument> fromData(const std::string& bytes);
  ~PdfDocument();

  int pageCount() const;
  // Pages count from 0; an index out of range gives a zero size / nothing.
  // The size is that of the crop box.
  Size pageSize(int index) const;
  // The crop box (what a viewer shows) in the file's own coordinates
  // (bottom-left origin), as page boxes are usually handled.
  Rect cropBox(int index) const;
  // Draws the page with its top-left at the context's origin, one point per
  // user unit (scale the context first to fit).
  bool renderPage(int index, Context& context) const;
  std::vector<PdfAnnotation> annotations(int index) const;

 private:
  PdfDocument() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
