#pragma once
// What the PDF module (libnimbra-pdf.so, built from this folder) offers the
// program: poppler behind a small interface, so that poppler and the fifteen
// libraries it brings (NSS among them) are loaded the first time a PDF is
// opened and not at every start. platform/graphics/Pdf.cpp opens the module
// and is the only caller; this header is all the two share.
//
// The module links nothing of ours (our libraries are built for a program,
// not a shared object): texts come back as the file's bytes and the caller
// makes them valid UTF-8; boxes are plain numbers.
#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::pdf {

// Raised whenever this interface changes, so that a module left over from
// another build is refused instead of called through the wrong table.
inline constexpr int kInterfaceVersion = 2;

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Annotation {
  std::string type;      // as platform::PdfAnnotation
  Box rect;              // in page points, top-left origin
  std::string contents;  // bytes as stored
};

// One open document; any thread, one call at a time inside (the module
// locks). Pages count from 0; an index out of range gives false / nothing.
class Document {
 public:
  virtual ~Document() = default;
  virtual int pageCount() = 0;
  virtual bool pageSize(int index, double& width, double& height) = 0;
  // The crop box in the file's coordinates (bottom-left origin), normalised.
  virtual bool cropBox(int index, Box& box) = 0;
  // How far the page is turned clockwise when shown (/Rotate): 0, 90, 180
  // or 270.
  virtual int rotation(int index) = 0;
  virtual bool renderPage(int index, cairo_t* cr, bool annotations) = 0;
  virtual std::vector<Annotation> annotations(int index) = 0;
  // As platform::PdfDocument::rawAnnotations, but names, keys and Latin-1
  // texts are left as the file's bytes.
  virtual nlohmann::ordered_json rawAnnotations(int index) = 0;
};

// The module's entry points (C linkage, so that dlsym finds them by name).
extern "C" {
using InterfaceVersionFn = int();
// Null when poppler cannot read `bytes` (not a PDF, damaged, a password);
// `reason` then says why when poppler did.
using OpenFn = Document*(const char* bytes, size_t size, std::string* reason);
}
inline constexpr const char* kInterfaceVersionSymbol = "nimbra_pdf_interface_version";
inline constexpr const char* kOpenSymbol = "nimbra_pdf_open";
inline constexpr const char* kModuleFile = "libnimbra-pdf.so";

}  // namespace platform::pdf
