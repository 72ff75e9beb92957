// The PDF module: poppler's glib interface for pages, drawing and the
// annotation list, and poppler's object model for the raw annotation
// dictionaries, which the glib interface does not expose.
#include <poppler.h>
// The object model (same library as the glib binding above).
#include <PDFDoc.h>  // first: it pulls in Object.h, Array.h and Dict.h in the order they need
#include <Array.h>
#include <Dict.h>
#include <GlobalParams.h>
#include <Page.h>
#include <Stream.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "platform/graphics/pdf/PdfEngine.h"

namespace platform::pdf {
namespace {

using Value = nlohmann::ordered_json;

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

// Poppler's settings (globalParams) are made when the first document of
// the process opens and destroyed when the last one closes, and the object
// model's readers use them without holding a document. Documents open and
// close on several threads here (thumbnails are drawn from a copy of their
// own), so the settings were torn down on one thread while another made or
// used them, and a reader could outlive them. One holder that is never
// released keeps them for the life of the process.
// Poppler's complaints about a damaged file stay quiet, as the glib
// interface keeps them; a file that cannot be read says so by its result.
void quietPopplerErrors(ErrorCategory, Goffset, const char*) {}

// Poppler and the cairo drawing under it share caches between documents
// (fonts, glyphs, images), which they do not guard: two documents drawn on
// two threads at once (a thumbnail on a worker, the page or the review's
// output elsewhere) raced inside them. One lock for every call into
// poppler, across documents; the same thread may take it again.
std::recursive_mutex& popplerLock() {
  static std::recursive_mutex* const lock = new std::recursive_mutex;
  return *lock;
}

void keepGlobalParams() {
  // Held in a variable the compiler must keep, so the holder stays reachable
  // (and a leak checker sees it is not lost).
  static GlobalParamsIniter* volatile keeper = new GlobalParamsIniter(&quietPopplerErrors);
  (void)keeper;
}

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
    // Names and keys are bytes; the caller makes them valid UTF-8.
    else if (o.isName()) v = std::string(o.getName());
    else if (o.isString()) v = textOfPdfString(o.getString());
    else if (o.isArray()) {
      v = Value::array();
      Array* a = o.getArray();
      for (int i = 0; i < a->getLength(); ++i) v.push_back(convert(a->getNF(i)));
    } else if (o.isDict() || o.isStream()) {
      v = Value::object();
      Dict* d = o.isDict() ? o.getDict() : o.streamGetDict();
      for (int i = 0; i < d->getLength(); ++i) {
        std::string key = d->getKey(i);
        if (key == "P" || key == "Parent" || key == "Popup") continue;
        v[key] = convert(d->getValNF(i));
      }
    }
    --depth;
    return v;
  }
};

class PopplerDocumentImpl final : public Document {
 public:
  PopplerDocumentImpl(std::string data, GBytes* bytes, PopplerDocument* doc)
      : data_(std::move(data)), bytes_(bytes), doc_(doc) {}
  ~PopplerDocumentImpl() override {
    std::lock_guard lock(mutex_);
    objects_.reset();
    if (doc_) g_object_unref(doc_);
    if (bytes_) g_bytes_unref(bytes_);
  }

  int pageCount() override {
    std::lock_guard lock(mutex_);
    return poppler_document_get_n_pages(doc_);
  }

  bool pageSize(int index, double& width, double& height) override {
    std::lock_guard lock(mutex_);
    PopplerPage* p = page(index);
    if (!p) return false;
    poppler_page_get_size(p, &width, &height);
    g_object_unref(p);
    return true;
  }

  bool cropBox(int index, Box& box) override {
    std::lock_guard lock(mutex_);
    PopplerPage* p = page(index);
    if (!p) return false;
    PopplerRectangle r;
    poppler_page_get_crop_box(p, &r);
    g_object_unref(p);
    const double x0 = std::min(r.x1, r.x2), x1 = std::max(r.x1, r.x2);
    const double y0 = std::min(r.y1, r.y2), y1 = std::max(r.y1, r.y2);
    box = Box{x0, y0, x1 - x0, y1 - y0};
    return true;
  }

  int rotation(int index) override {
    std::lock_guard lock(mutex_);
    PDFDoc* doc = objectDoc();
    if (!doc || index < 0 || index >= doc->getNumPages()) return 0;
    Page* page = doc->getPage(index + 1);
    const int turn = page ? ((page->getRotate() % 360) + 360) % 360 : 0;
    return turn % 90 == 0 ? turn : 0;
  }

  bool renderPage(int index, cairo_t* cr, bool annotations) override {
    std::lock_guard lock(mutex_);
    PopplerPage* p = page(index);
    if (!p) return false;
    cairo_save(cr);
    if (annotations) poppler_page_render(p, cr);
    else poppler_page_render_for_printing_with_options(p, cr, POPPLER_PRINT_DOCUMENT);
    cairo_restore(cr);
    g_object_unref(p);
    return true;
  }

  std::vector<Annotation> annotations(int index) override {
    std::lock_guard lock(mutex_);
    std::vector<Annotation> out;
    PopplerPage* p = page(index);
    if (!p) return out;
    double w = 0, h = 0;
    poppler_page_get_size(p, &w, &h);
    GList* list = poppler_page_get_annot_mapping(p);
    for (GList* l = list; l; l = l->next) {
      auto* m = static_cast<PopplerAnnotMapping*>(l->data);
      Annotation a;
      a.type = typeName(poppler_annot_get_annot_type(m->annot));
      const double x0 = std::min(m->area.x1, m->area.x2), x1 = std::max(m->area.x1, m->area.x2);
      const double y0 = std::min(m->area.y1, m->area.y2), y1 = std::max(m->area.y1, m->area.y2);
      a.rect = Box{x0, h - y1, x1 - x0, y1 - y0};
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

  Value rawAnnotations(int index) override {
    std::lock_guard lock(mutex_);
    PDFDoc* doc = objectDoc();
    if (!doc || index < 0 || index >= doc->getNumPages()) return nullptr;
    Page* page = doc->getPage(index + 1);
    if (!page) return nullptr;
    Object annots = page->getAnnotsObject();
    if (!annots.isArray()) return nullptr;
    Converter c{doc->getXRef(), {}};
    return c.convertDirect(annots);
  }

 private:
  PopplerPage* page(int index) const {
    if (!doc_ || index < 0 || index >= poppler_document_get_n_pages(doc_)) return nullptr;
    return poppler_document_get_page(doc_, index);
  }

  // The object model's own reading of the same bytes, made on first use.
  PDFDoc* objectDoc() {
    if (!objects_) {
      keepGlobalParams();
      auto* stream = new MemStream(data_.data(), 0, static_cast<Goffset>(data_.size()), Object(objNull));
      objects_ = std::make_unique<PDFDoc>(stream);
    }
    return objects_->isOk() ? objects_.get() : nullptr;
  }

  std::string data_;  // the file's bytes, for the object-model reader
  GBytes* bytes_ = nullptr;
  PopplerDocument* doc_ = nullptr;
  std::unique_ptr<PDFDoc> objects_;
  // Poppler objects are not safe to use from two threads at once, not even
  // two documents' (see popplerLock).
  std::recursive_mutex& mutex_ = popplerLock();
};

}  // namespace
}  // namespace platform::pdf

extern "C" __attribute__((visibility("default"))) int nimbra_pdf_interface_version() {
  return platform::pdf::kInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) platform::pdf::Document* nimbra_pdf_open(const char* bytes, size_t size,
                                                                                             std::string* reason) {
  std::lock_guard lock(platform::pdf::popplerLock());
  platform::pdf::keepGlobalParams();
  std::string data(bytes, size);
  GBytes* gbytes = g_bytes_new(data.data(), data.size());
  GError* error = nullptr;
  PopplerDocument* doc = poppler_document_new_from_bytes(gbytes, nullptr, &error);
  if (!doc) {
    if (reason && error && error->message) *reason = error->message;
    if (error) g_error_free(error);
    g_bytes_unref(gbytes);
    return nullptr;
  }
  return new platform::pdf::PopplerDocumentImpl(std::move(data), gbytes, doc);
}
