// Entry functions of platform/graphics: picture decoding and PDF reading.
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pdf.h"
#include "platform/graphics/PdfBounds.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

namespace {

// A picture from a server as an avatar is decoded: shown at 48 × 32
// pixels, within a small budget shared with nothing else. Whatever the
// bytes declare, the picture stays within the size that covers the view
// and the budget, and gives its pixels back when it goes.
void decodeBounded(const std::string& bytes) {
  platform::PixelBudget shared(1 << 20);
  platform::DecodeLimits limits;
  limits.fit = platform::Size(48, 32);
  limits.pixelBudget = 1 << 20;
  limits.shared = &shared;
  platform::DecodeReport report;
  {
    auto image = platform::Image::decode(bytes, limits, &report);
    if (image.ok()) {
      const auto& picture = *image;
      const int w = picture->pixelWidth(), h = picture->pixelHeight();
      NIMBRA_FUZZ_CHECK(w > 0 && h > 0);
      // Never larger than the picture, and no larger than covering the view
      // needs: one side within it (give or take the rounding).
      NIMBRA_FUZZ_CHECK(w <= report.sourceWidth && h <= report.sourceHeight);
      NIMBRA_FUZZ_CHECK(!report.reduced || w <= 49 || h <= 33);
      NIMBRA_FUZZ_CHECK(shared.inUse() <= shared.limit());
      NIMBRA_FUZZ_CHECK(picture->frames().size() == picture->frameDurations().size());
      (void)picture->pixel(0, 0);
    } else {
      NIMBRA_FUZZ_CHECK(!image.error().message().empty());
    }
  }
  NIMBRA_FUZZ_CHECK(shared.inUse() == 0);
}

// The input as a picture of one format: the format's signature is put in
// front unless the input starts with it, so every run reaches its decoder.
int decodeAs(const uint8_t* data, size_t size, std::string_view signature) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, signature.size(), signature) != 0) bytes.insert(0, signature);
  decodeBounded(bytes);
  auto image = platform::Image::fromData(bytes);
  if (!image) return 0;
  NIMBRA_FUZZ_CHECK(image->pixelWidth() > 0 && image->pixelHeight() > 0);
  NIMBRA_FUZZ_CHECK(image->frames().size() == image->frameDurations().size());
  (void)image->pixel(0, 0);
  return 0;
}

}  // namespace

int imagePng(const uint8_t* data, size_t size) {
  return decodeAs(data, size, std::string_view("\x89PNG\r\n\x1a\n", 8));
}

int imageJpeg(const uint8_t* data, size_t size) {
  return decodeAs(data, size, std::string_view("\xFF\xD8", 2));
}

int imageGif(const uint8_t* data, size_t size) { return decodeAs(data, size, "GIF89a"); }

int pdf(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 5, "%PDF-") != 0) bytes.insert(0, "%PDF-1.4\n");
  auto document = platform::PdfDocument::fromData(bytes);
  if (!document) return 0;
  // A page takes an object: no more pages than the file may number.
  NIMBRA_FUZZ_CHECK(document->pageCount() <= platform::pdf::objectBound(bytes.size()));
  const int pages = std::min(document->pageCount(), 4);
  for (int i = 0; i < pages; ++i) {
    (void)document->pageSize(i);
    (void)document->cropBox(i);
    (void)document->pageToTopLeft(i);
    for (const auto& annotation : document->annotations(i))
      NIMBRA_FUZZ_CHECK(platform::isValidUtf8(annotation.contents));
    // Annotations become JSON for the readers that draw them: the text must
    // be valid UTF-8 (dump() throws otherwise).
    const platform::Value raw = document->rawAnnotations(i);
    (void)raw.dump();
  }
  return 0;
}

}  // namespace nimbra::fuzz
