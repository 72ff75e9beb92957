#pragma once
// Reading PDF files (poppler): pages, their sizes, rendering into a drawing
// context and the annotation list of a page.
//
// poppler lives in a module of its own (libnimbra-pdf.so, see
// platform/graphics/pdf/) that the first PDF opens, so a start does not load
// it and the fifteen libraries it brings. Where the module or poppler cannot
// be loaded, read() and available() say why, and open()/fromData() give null.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Context;
using Value = nlohmann::ordered_json;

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
  // The same with the reason: not a PDF, a file numbering its objects
  // beyond its size (PdfBounds.h), a file poppler cannot read, or PDF
  // reading unavailable (the module or poppler missing).
  static Result<std::unique_ptr<PdfDocument>> read(const std::string& bytes);
  // Whether PDF files can be read here (the module is loaded on the first
  // call), or why not.
  static Result<void> available();
  ~PdfDocument();

  int pageCount() const;
  // Pages count from 0; an index out of range gives a zero size / nothing.
  // The size is that of the crop box.
  Size pageSize(int index) const;
  // The crop box (what a viewer shows) in the file's own coordinates
  // (bottom-left origin), as page boxes are usually handled.
  Rect cropBox(int index) const;
  // Draws the page with its top-left at the context's origin, one point per
  // user unit (scale the context first to fit). Without `annotations`, markup
  // annotations (notes, ink, highlights) are left out, for readers that draw
  // them their own way.
  bool renderPage(int index, Context& context, bool annotations = true) const;
  std::vector<PdfAnnotation> annotations(int index) const;
  // The page's "Annots" array as stored, for readers that interpret the
  // annotation dictionaries themselves (ink strokes, widths, colours):
  // dictionaries become objects (keys in file order), arrays arrays, numbers
  // numbers, names and strings text (UTF-16 strings decoded), booleans and
  // null as such; references are followed. Back-links ("P", "Parent",
  // "Popup") are left out and reference cycles become null. Null when the
  // page has no "Annots" array.
  Value rawAnnotations(int index) const;
  // How far the page is turned clockwise when shown (/Rotate): 0, 90, 180
  // or 270. pageSize() and renderPage() show it turned.
  int rotation(int index) const;
  // Maps the file's page coordinates (bottom-left origin, the page as
  // stored) onto those that renderPage() draws in (the top left of the
  // page as shown, turned by its rotation, y down).
  AffineTransform pageToTopLeft(int index) const;

 private:
  PdfDocument() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
