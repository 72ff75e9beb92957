#pragma once
// Text with a little markup, as server texts carry it: links, line breaks,
// fonts, bold, italic, underline and character entities, read into its
// plain text and styled stretches, laid out in lines and drawn.
//
//   <a href='…'>…</a>        a link: drawn in the link colour, underlined;
//                            kept with its address, never followed
//   <br>, <br/>, </p>        a line break (<p> opens a paragraph on a new line)
//   <font face= size= color=>  a font name, a size in points, "#rrggbb"
//   <b>, <i>, <u>            bold, italic, underline
//   &amp; &lt; &gt; &quot; &apos; &nbsp; &#39; &#x4E2D;   the characters they name
//
// Any other tag is dropped and its text kept; a tag left open runs to the
// end, a closing tag without its opening is ignored, and text that only
// looks like a tag ("a < b") stays as typed. The markup is read with ICU
// regular expressions; lines break where ICU's line-break iterator allows
// (between words, and between the characters of Chinese text), a word
// wider than the width breaks between characters; widths and heights come
// from Pango, so the measured height is the drawn one.
//
// Nothing here draws on its own or needs a view: a model measures with it
// on any thread (each thread lays out on its own font map), and
// platform::RichTextLabel shows it.
//
// Ranges count UTF-16 code units, as text ranges do throughout the client.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Context;


// One styled stretch of the plain text.
struct RichTextComponent {
  size_t location = 0;
  size_t length = 0;
  std::optional<std::string> fontName;  // <font face>
  std::optional<double> fontSize;       // <font size>
  std::optional<Color> color;           // <font color> (a link without one takes the label's link colour)
  bool bold = false;
  bool italic = false;
  bool underline = false;
  // The address of a link ("" for text that is no link).
  std::string link;

  bool operator==(const RichTextComponent&) const = default;
};

// Markup read into its plain text and styled stretches.
struct RichText {
  std::string plainText;
  // In text order, not overlapping; unstyled text has none.
  std::vector<RichTextComponent> components;
  // The markup held more text than the bound it was read with.
  bool truncated = false;

  // The markup's text and stretches, up to `maxLength` UTF-16 units of
  // text (cut between two characters); reading stops there, so a bounded
  // read costs what it keeps, whatever the markup's length.
  static RichText parse(std::string_view markup, size_t maxLength = static_cast<size_t>(-1));
  // The links, in text order.
  std::vector<RichTextComponent> links() const;
  // The stretch [location, location + length) of the text (UTF-16 units)
  // with the styles over it.
  RichText slice(size_t location, size_t length) const;
};

// One laid-out line: its stretch of the plain text (without the line break
// that ends it), its size and where it starts.
struct RichTextLine {
  size_t location = 0;
  size_t length = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double ascent = 0;
};

// `text` in blocks of at most `maxLength` UTF-16 units, for a long text
// laid out and drawn a block at a time: each ends at the last line end
// within the bound (dropped: the block boundary is that line end), else at
// the last place a line may break, else between two characters.
std::vector<RichText> splitRichText(const RichText& text, size_t maxLength);

// How a text is laid out and drawn: the font of unstyled text, its colour,
// the colour of links without a colour of their own, and how lines break
// (character wrap as its name says; any other mode is word wrap).
struct RichTextStyle {
  Font font = Font::systemFont(17);
  Color textColor = Color::black();
  Color linkColor = Color::blue();
  LineBreakMode lineBreak = LineBreakMode::WordWrap;
};

// The lines `text` takes `width` points wide.
std::vector<RichTextLine> layoutRichText(const RichText& text, const RichTextStyle& style, double width);
// The size lines take: the widest line and the lines' heights together,
// whole points.
Size richTextSize(const std::vector<RichTextLine>& lines);
Size richTextSize(const RichText& text, const RichTextStyle& style, double width);

// A long text on a page of its own: `whole` in blocks (splitRichText),
// each measured once `width` points wide, so that a table of them draws
// only the blocks that show. Any thread.
struct TextBlock {
  RichText text;
  double height = 0;
};
std::vector<TextBlock> layOutTextBlocks(const RichText& whole, const RichTextStyle& style, double width,
                                        size_t blockLength);
// Draws `lines` of `text` into `bounds`, clipped to it: only the lines
// that reach into `visible` (in the same coordinates; empty: all of
// `bounds`).
void drawRichText(Context& context, const RichText& text, const RichTextStyle& style, const Rect& bounds,
                  const std::vector<RichTextLine>& lines, const Rect& visible = Rect());

}  // namespace platform
