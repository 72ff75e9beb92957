#pragma once
// An entry's or a comment's text as a row shows it, read once where the
// row's layout is made: the server's markup with "&nbsp;" read as a blank
// and double quotes as single ones (HttpTool::cleanedText), up to
// kShownLength characters and kShownLines lines. A longer text is cut
// there, between two characters (or before the line break that would start
// one line too many), and ends with "…"; its whole text shows on a page of
// its own. So a row costs the same to lay out and draw, and is no taller,
// whatever its text's length: 1,000 line breaks in 1 KB made a blank row
// 31 screens tall.
//
// Measured by the graphics layer's rich-text layout, the one the rows'
// labels draw with: the height measured is the height drawn. Nothing here
// needs a view, and any thread may make and measure one (each thread lays
// text out on its own font map).
#include <cstddef>
#include <string>

#include "platform/graphics/RichText.h"

namespace nimbra::microblog {

struct ShownText {
  // Characters (UTF-16 units) of text a row shows at most.
  static constexpr size_t kShownLength = 1000;
  // Lines (separated by line breaks) a row shows at most: as many as a chat
  // bubble, two screens of the phone.
  static constexpr size_t kShownLines = 40;
  static constexpr const char* kEllipsis = "…";

  platform::RichText text;
  // The text was longer: it ends with the ellipsis.
  bool cut = false;

  // Reads no further into `markup` than the shown text needs.
  static ShownText of(const std::string& markup, size_t bound = kShownLength);
  // The whole text, for its own page.
  static platform::RichText whole(const std::string& markup);
  // The height the text takes `width` points wide in "MicrosoftYaHei" of
  // `fontSize` points.
  double height(double width, double fontSize) const;
};

}  // namespace nimbra::microblog
