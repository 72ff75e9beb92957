#include "platform/graphics/Pdf.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/Files.h"
#include "platform/base/OnDemandLibrary.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PdfBounds.h"
#include "platform/graphics/pdf/PdfEngine.h"

namespace platform {

namespace {

// Where the PDF module may be: only NIMBRA_MODULE_DIR when it is set (a
// packaging or a test says exactly where); otherwise beside the program,
// in the lib/nimbra folder of an installed tree, then the build tree's
// module folder.
std::vector<std::string> moduleFiles() {
  if (const char* dir = std::getenv("NIMBRA_MODULE_DIR"); dir && *dir) return {fs::join(dir, pdf::kModuleFile)};
  std::vector<std::string> files;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string program(self, static_cast<size_t>(n));
    const std::string dir = program.substr(0, program.find_last_of('/'));
    files.push_back(fs::join(dir, pdf::kModuleFile));
    files.push_back(fs::join(dir, std::string("../lib/nimbra/") + pdf::kModuleFile));
  }
#ifdef NIMBRA_BUILD_MODULE_DIR
  files.push_back(fs::join(NIMBRA_BUILD_MODULE_DIR, pdf::kModuleFile));
#endif
  return files;
}

struct PdfModule {
  pdf::OpenFn* open = nullptr;
};

// Opened by the first PDF, from any thread; the outcome is kept for the
// process's life.
const Result<PdfModule>& pdfModule() {
  static const Result<PdfModule>* const loaded = new Result<PdfModule>([]() -> Result<PdfModule> {
    OnDemandLibrary library("reading PDF files", moduleFiles());
    if (auto opened = library.open(); !opened) return opened.error();
    PdfModule module;
    pdf::InterfaceVersionFn* version = nullptr;
    library.bind(version, pdf::kInterfaceVersionSymbol);
    library.bind(module.open, pdf::kOpenSymbol);
    if (auto bound = library.finish(); !bound) return bound.error();
    if (version() != pdf::kInterfaceVersion)
      return Error(Error::Code::Storage, "reading PDF files is not available: " + library.file() +
                                             " is of another build (interface " + std::to_string(version()) +
                                             ", this program needs " + std::to_string(pdf::kInterfaceVersion) + ")");
    return module;
  }());
  return *loaded;
}

// Names, keys and Latin-1 texts come from the module as the file's bytes;
// every text of a Value must be UTF-8.
Value validUtf8(Value v) {
  if (v.is_string()) return toValidUtf8(v.get_ref<const std::string&>());
  if (v.is_array()) {
    for (auto& item : v) item = validUtf8(std::move(item));
    return v;
  }
  if (v.is_object()) {
    Value out = Value::object();
    for (auto& [key, item] : v.items()) out[toValidUtf8(key)] = validUtf8(std::move(item));
    return out;
  }
  return v;
}

}  // namespace

struct PdfDocument::Impl {
  std::unique_ptr<pdf::Document> doc;
};

Result<void> PdfDocument::available() {
  const auto& module = pdfModule();
  if (!module) return module.error();
  return success();
}

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return nullptr;
  return fromData(*bytes);
}

std::unique_ptr<PdfDocument> PdfDocument::fromData(const std::string& data) {
  auto document = read(data);
  return document ? std::move(document).value() : nullptr;
}

Result<std::unique_ptr<PdfDocument>> PdfDocument::read(const std::string& data) {
  if (data.size() < 5 || std::memcmp(data.data(), "%PDF", 4) != 0)
    return Error(Error::Code::RefusedInput, "not a PDF file");
  // Before poppler sizes its tables by what the file claims.
  if (auto bounded = pdf::checkBounds(data); !bounded) return bounded.error();
  const auto& module = pdfModule();
  if (!module) return module.error();
  std::string reason;
  std::unique_ptr<pdf::Document> doc(module->open(data.data(), data.size(), &reason));
  if (!doc) return Error(Error::Code::RefusedInput, "the PDF file cannot be read" + (reason.empty() ? "" : ": " + reason));
  std::unique_ptr<PdfDocument> d(new PdfDocument());
  d->impl_ = std::make_unique<Impl>();
  d->impl_->doc = std::move(doc);
  return d;
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const { return impl_->doc->pageCount(); }

Size PdfDocument::pageSize(int index) const {
  double w = 0, h = 0;
  if (!impl_->doc->pageSize(index, w, h)) return {};
  return Size(w, h);
}

Rect PdfDocument::cropBox(int index) const {
  pdf::Box box;
  if (!impl_->doc->cropBox(index, box)) return {};
  return Rect(box.x, box.y, box.width, box.height);
}

bool PdfDocument::renderPage(int index, Context& context, bool annotations) const {
  cairo_t* cr = context.cairo();
  if (!cr || index < 0 || index >= pageCount()) return false;
  return impl_->doc->renderPage(index, cr, annotations);
}

std::vector<PdfAnnotation> PdfDocument::annotations(int index) const {
  std::vector<PdfAnnotation> out;
  for (auto& a : impl_->doc->annotations(index))
    out.push_back(PdfAnnotation{std::move(a.type), Rect(a.rect.x, a.rect.y, a.rect.width, a.rect.height),
                                toValidUtf8(a.contents)});
  return out;
}

Value PdfDocument::rawAnnotations(int index) const { return validUtf8(impl_->doc->rawAnnotations(index)); }

int PdfDocument::rotation(int index) const { return impl_->doc->rotation(index); }

AffineTransform PdfDocument::pageToTopLeft(int index) const {
  const Rect crop = cropBox(index);
  // The page as stored, from its top left, y down: (u, v).
  const AffineTransform upright(1, 0, 0, -1, -crop.minX(), crop.maxY());
  const double w = crop.width(), h = crop.height();
  // Then turned clockwise as it is shown.
  switch (rotation(index)) {
    case 90: return upright.concat(AffineTransform(0, 1, -1, 0, h, 0));    // (h − v, u)
    case 180: return upright.concat(AffineTransform(-1, 0, 0, -1, w, h));  // (w − u, h − v)
    case 270: return upright.concat(AffineTransform(0, -1, 1, 0, 0, w));   // (v, w − u)
    default: return upright;
  }
}

}  // namespace platform
