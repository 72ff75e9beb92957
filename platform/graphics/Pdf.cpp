#include "platform/graphics/Pdf.h"

#include <poppler.h>

#include <cstring>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"

namespace platform {

struct PdfDocument::Impl {
  PopplerDocument* doc = nullptr;
  GBytes* bytes = nullptr;
  ~Impl() {
    if (doc) g_object_unref(doc);
    if (bytes) g_bytes_unref(bytes);
  }
  PopplerPage* page(int index) const {
    if (!doc || index < 0 || index >= poppler_document_get_n_pages(doc)) return nullptr;
    return poppler_document_get_page(doc, index);
  }
};

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return nullptr;
  return fromData(*bytes);
}

std::unique_ptr<PdfDocument> PdfDocument::fromData(const std::string& data) {
  if (data.size() < 5 || std::memcmp(data.data(), "%PDF", 4) != 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->bytes = g_bytes_new(data.data(), data.size());
  GError* error = nullptr;
  impl->doc = poppler_document_new_from_bytes(impl->bytes, nullptr, &error);
  if (!impl->doc) {
    if (error) g_error_free(error);
    return nullptr;
  }
  std::unique_ptr<PdfDocument> d(new PdfDocument());
  d->impl_ = std::move(impl);
  return d;
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const { return poppler_document_get_n_pages(impl_->doc); }

Size PdfDocument::pageSize(int index) const {
  PopplerPage* p = impl_->page(index);
  if (!p) return {};
  double w = 0, h = 0;
  poppler_page_get_size(p, &w, &h);
  g_object_unref(p);
  return Size(w, h);
}

Rect PdfDocument::cropBox(int index) const {
  PopplerPage* p = impl_->page(index);
  if (!p) return {};
  PopplerRectangle r;
  poppler_page_get_crop_box(p, &r);
  g_object_unref(p);
  double x0 = std::min(r.x1, r.x2), x1 = std::max(r.x1, r.x2);
  double y0 = std::min(r.y1, r.y2), y1 = std::max(r.y1, r.y2);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool PdfDocument::renderPage(int index, Context& context) const {
  PopplerPage* p = impl_->page(index);
  if (!p || !context.cairo()) return false;
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  poppler_page_render(p, cr);
  cairo_restore(cr);
  g_object_unref(p);
  return true;
}

namespace {
const char* typeName(PopplerAnnotType t) {
  switch (t) {
    case POPPLER_ANNOT_TEXT: return "Text";
    case POPPLER_ANNOT_LINK: return "Link";
    case POPPLER_ANNOT_FREE_TEXT: return "FreeText";
    case POPPLER_ANNOT_LINE: return "Line";
    case POPPLER_ANNOT_SQUARE: return "Square";
    case POPPLER_ANNOT_CIRCLE: return "Circle";
    case POPPLER_ANNOT_POLYGON: return "Polygon";
    case POPPLER_ANNOT_POLY_LINE: return "PolyLine";
    case POPPLER_ANNOT_HIGHLIGHT: return "Highlight";
    case POPPLER_ANNOT_UNDERLINE: return "Underline";
    case POPPLER_ANNOT_SQUIGGLY: return "Squiggly";
    case POPPLER_ANNOT_STRIKE_OUT: return "StrikeOut";
    case POPPLER_ANNOT_STAMP: return "Stamp";
    case POPPLER_ANNOT_CARET: return "Caret";
    case POPPLER_ANNOT_INK: return "Ink";
    case POPPLER_ANNOT_POPUP: return "Popup";
    case POPPLER_ANNOT_FILE_ATTACHMENT: return "FileAttachment";
    case POPPLER_ANNOT_SOUND: return "Sound";
    case POPPLER_ANNOT_MOVIE: return "Movie";
    case POPPLER_ANNOT_WIDGET: return "Widget";
    case POPPLER_ANNOT_SCREEN: return "Screen";
    default: return "Unknown";
  }
}
}  // namespace

std::vector<PdfAnnotation> PdfDocument::annotations(int index) const {
  std::vector<PdfAnnotation> out;
  PopplerPage* p = impl_->page(index);
  if (!p) return out;
  double w = 0, h = 0;
  poppler_page_get_size(p, &w, &h);
  GList* list = poppler_page_get_annot_mapping(p);
  for (GList* l = list; l; l = l->next) {
    auto* m = static_cast<PopplerAnnotMapping*>(l->data);
    PdfAnnotation a;
    a.type = typeName(poppler_annot_get_annot_type(m->annot));
    double x0 = std::min(m->area.x1, m->area.x2), x1 = std::max(m->area.x1, m->area.x2);
    double y0 = std::min(m->area.y1, m->area.y2), y1 = std::max(m->area.y1, m->area.y2);
    a.rect = Rect(x0, h - y1, x1 - x0, y1 - y0);
    if (gchar* c = poppler_annot_get_contents(m->annot)) {
      a.contents = c;
      g_free(c);
    }
    out.push_back(std::move(a));
  }
  poppler_page_free_annot_mapping(list);
  g_object_unref(p);
  return out;
}

}  // namespace platform
