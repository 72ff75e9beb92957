#pragma once
// Drawing the pages of a reviewed document: each page without the
// annotations the reader would draw its own way, then the ink an earlier
// review stored in the file as Ink annotations, drawn from their
// dictionaries as strokes. The page picture, the thumbnails and the
// written result all draw a page through here, so the ink looks the same
// on screen and in the result.
//
// Reading the Ink annotations of a page ("Annots" as stored):
// - entries that are not dictionaries, or whose "Subtype" is not "Ink",
//   are skipped;
// - a "Rect" holding anything but numbers ends the page's annotations
//   (that entry and every later one are left out);
// - the width ("BS" → "W") and the colour ("C") carry over from one
//   annotation to the next; before the first the width is the thinnest
//   line and the colour the context's own. "C" of three numbers is RGB,
//   of one a grey, of four CMYK; other lengths (none: transparent) keep
//   the colour before it;
// - each stroke of "InkList" is a list of numbers read as x, y pairs; an
//   odd count closes with the last x and the y before it; a pair with
//   both values at zero or below is dropped, as is anything not a number;
//   a stroke left without points draws nothing.
//
// Pictures are bounded whatever a page claims (a 300-byte file may say
// 14,400 points a side): a page is drawn at one pixel a unit up to
// kMaxPictureSide pixels a side and kMaxPicturePixels in all, and past that
// smaller, by pictureScale(); the marks made on such a picture are mapped
// back to the page's own units by the same scale, so they land in the
// written document where they were drawn. A thumbnail is drawn at the size
// it is shown at, never at the page's.
//
// Pure functions of their arguments: any thread, each with a document
// and a context of its own.
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pdf.h"

namespace nimbra::handwriting {

struct InkStroke {
  std::vector<platform::Point> points;  // the file's page coordinates
  double width = 0;                     // 0: the thinnest line
  std::optional<platform::Color> color; // none: the context's own
};

// The strokes of a page's "Annots" array (null or not an array: none).
std::vector<InkStroke> readInk(const platform::Value& annots);

// Strokes with round caps and joins in normal blending, in the context's
// current coordinates (the caller maps the page's coordinates first).
void drawInk(platform::Context& context, const std::vector<InkStroke>& strokes);

// Page `index` (from 0) with its ink, its crop box's top left at the
// context's origin, one point a unit. False when the page cannot be drawn.
bool drawPage(const platform::PdfDocument& document, int index, platform::Context& context);

inline constexpr double kMaxPictureSide = 4096;
inline constexpr double kMaxPicturePixels = 4.0 * 1024 * 1024;
// The pixels per page unit a page of `page` points is drawn at: 1, or less
// for a page past the bounds above.
double pictureScale(platform::Size page);

// Page `index` as a picture at pictureScale() of its size: on white, or
// (`fill` false) on nothing. Null for a page that is not there.
platform::Image::Ptr pagePicture(const platform::PdfDocument& document, int index, bool fill = true);
// Page `index` drawn to fit `pixels` (keeping its shape, never larger than
// its picture), on nothing, as the catalogue's tiles show it.
platform::Image::Ptr pageThumbnail(const platform::PdfDocument& document, int index, platform::Size pixels);

}  // namespace nimbra::handwriting
