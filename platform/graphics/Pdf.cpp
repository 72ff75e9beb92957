#include "platform/graphics/Pdf.h"

#include <poppler.h>
// poppler's object model (same library as the glib binding above), for the
// raw page dictionaries the glib binding does not expose.
#include <PDFDoc.h>  // first: it pulls in Object.h, Array.h and Dict.h in the order they need
#include <Array.h>
#include <Dict.h>
#include <GlobalParams.h>
#include <Page.h>
#include <Stream.h>

#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/Value.h"

#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Context.h"

namespace platform {

struct PdfDocument::Impl {
  PopplerDocument* doc = nullptr;
  GBytes* bytes = nullptr;
  std::string data;                   // the file's bytes, for the object-model reader
  std::unique_ptr<PDFDoc> objects;    // opened on first use
  // Poppler objects are not safe to use from two threads at once (pages are
  // rendered for thumbnails in the background while the main thread reads).
  std::recursive_mutex mutex;
  ~Impl() {
    if (doc) g_object_unref(doc);
    if (bytes) g_bytes_unref(bytes);
  }
  PDFDoc* objectDoc() {
    if (!objects) {
      static std::once_flag once;
      std::call_once(once, [] {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
      });
      auto* stream = new MemStream(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
      objects = std::make_unique<PDFDoc>(stream);
    }
    return objects->isOk() ? objects.get() : nullptr;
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
  impl->data = data;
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

int PdfDocument::pageCount() const {
  std::lock_guard lock(impl_->mutex);
  return poppler_document_get_n_pages(impl_->doc);
}

Size PdfDocument::pageSize(int index) const {
  std::lock_guard lock(impl_->mutex);
  PopplerPage* p = impl_->page(index);
  if (!p) return {};
  double w = 0, h = 0;
  poppler_page_get_size(p, &w, &h);
  g_object_unref(p);
  return Size(w, h);
}

Rect PdfDocument::cropBox(int index) const {
  std::lock_guard lock(impl_->mutex);
  PopplerPage* p = impl_->page(index);
  if (!p) return {};
  PopplerRectangle r;
  poppler_page_get_crop_box(p, &r);
  g_object_unref(p);
  double x0 = std::min(r.x1, r.x2), x1 = std::max(r.x1, r.x2);
  double y0 = std::min(r.y1, r.y2), y1 = std::max(r.y1, r.y2);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool PdfDocument::renderPage(int index, Context& context, bool annotations) const {
  std::lock_guard lock(impl_->mutex);
  PopplerPage* p = impl_->page(index);
  if (!p) return false;
  if (!context.cairo()) {
    g_object_unref(p);
    return false;
  }
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  if (annotations) poppler_page_render(p, cr);
  else poppler_page_render_for_printing_with_options(p, cr, POPPLER_PRINT_DOCUMENT);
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
  std::lock_guard lock(impl_->mutex);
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
      a.contents = toValidUtf8(c);
      g_free(c);
    }
    out.push_back(std::move(a));
  }
  poppler_page_free_annot_mapping(list);
  g_object_unref(p);
  return out;
}

namespace {

std::string textOfPdfString(const GooString* g) {
  std::string raw(g->c_str(), static_cast<size_t>(g->getLength()));
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF) {
    // UTF-16BE with a byte-order mark.
    std::string out;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      unsigned cp = (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
      if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < raw.size()) {
        unsigned lo = (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
        if (lo >= 0xDC00 && lo < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      // A surrogate without its other half has no character: U+FFFD, so that
      // the text stays valid UTF-8 (and can become JSON).
      if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
      if (cp < 0x80) out += static_cast<char>(cp);
      else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
      else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    return out;
  }
  // Otherwise treat the bytes as Latin-1 (close to PDFDocEncoding).
  std::string out;
  for (unsigned char c : raw) {
    if (c < 0x80) out += static_cast<char>(c);
    else { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
  }
  return out;
}

struct Converter {
  XRef* xref;
  std::set<std::pair<int, int>> path;  // references being converted, to break cycles
  int depth = 0;
  static constexpr int kMaxDepth = 64;

  Value convert(const Object& raw) {
    if (raw.isRef()) {
      Ref r = raw.getRef();
      auto key = std::make_pair(r.num, r.gen);
      if (path.count(key) || depth > 32) return nullptr;
      path.insert(key);
      Value v = convertDirect(raw.fetch(xref));
      path.erase(key);
      return v;
    }
    return convertDirect(raw);
  }

  Value convertDirect(const Object& o) {
    // Arrays nested in place (without references) are bounded as well.
    if (depth > kMaxDepth) return nullptr;
    ++depth;
    Value v = nullptr;
    if (o.isBool()) v = o.getBool();
    else if (o.isInt()) v = o.getInt();
    else if (o.isInt64()) v = static_cast<long long>(o.getInt64());
    else if (o.isReal()) v = o.getReal();
    // Names are bytes; most are ASCII, the rest are read as UTF-8 with
    // invalid sequences replaced, since every text of a Value must be UTF-8.
    else if (o.isName()) v = toValidUtf8(o.getName());
    else if (o.isString()) v = textOfPdfString(o.getString());
    else if (o.isArray()) {
      v = Value::array();
      Array* a = o.getArray();
      for (int i = 0; i < a->getLength(); ++i) v.push_back(convert(a->getNF(i)));
    } else if (o.isDict() || o.isStream()) {
      v = Value::object();
      Dict* d = o.isDict() ? o.getDict() : o.streamGetDict();
      for (int i = 0; i < d->getLength(); ++i) {
        std::string key = toValidUtf8(d->getKey(i));
        if (key == "P" || key == "Parent" || key == "Popup") continue;
        v[key] = convert(d->getValNF(i));
      }
    }
    --depth;
    return v;
  }
};

}  // namespace

Value PdfDocument::rawAnnotations(int index) const {
  std::lock_guard lock(impl_->mutex);
  PDFDoc* doc = impl_->objectDoc();
  if (!doc || index < 0 || index >= doc->getNumPages()) return nullptr;
  Page* page = doc->getPage(index + 1);
  if (!page) return nullptr;
  Object annots = page->getAnnotsObject();
  if (!annots.isArray()) return nullptr;
  Converter c{doc->getXRef(), {}};
  return c.convertDirect(annots);
}

AffineTransform PdfDocument::pageToTopLeft(int index) const {
  Rect crop = cropBox(index);
  return AffineTransform(1, 0, 0, -1, -crop.minX(), crop.maxY());
}

}  // namespace platform
