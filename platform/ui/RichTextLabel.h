#pragma once
// A label for text with a little markup, as server texts carry it: links,
// line breaks, fonts, bold, italic, underline and character entities.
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
// wider than the label breaks between characters; widths and heights come
// from Pango, so the measured height is the drawn one.
//
// Ranges count UTF-16 code units, as text ranges do throughout the client.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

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

  static RichText parse(std::string_view markup);
  // The links, in text order.
  std::vector<RichTextComponent> links() const;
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

class RichTextLabel : public View {
 public:
  RichTextLabel();
  explicit RichTextLabel(const Rect& frame);
  std::string className() const override { return "RichTextLabel"; }

  // The markup shown (parsed once, here).
  const std::string& text() const { return markup_; }
  void setText(std::string markup);
  const RichText& richText() const { return parsed_; }
  const std::string& plainText() const { return parsed_.plainText; }

  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  const Color& linkColor() const { return linkColor_; }
  void setLinkColor(const Color& color);
  // Word wrap and character wrap break lines as their names say; any
  // other mode is taken as word wrap (the label has no truncation).
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode mode);

  // The lines the text takes `width` points wide (≤ 0: the label's width).
  std::vector<RichTextLine> layout(double width) const;
  // The size the text needs `width` wide (≤ 0: the label's width): the
  // widest line and the lines' heights together, whole points.
  Size optimumSize(double width = 0) const;
  Size sizeThatFits(Size size) const override { return optimumSize(size.width); }

  void draw(Context& context, const Rect& rect) override;

 private:
  std::string markup_;
  RichText parsed_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  Color linkColor_ = Color::blue();
  LineBreakMode lineBreak_ = LineBreakMode::WordWrap;
};

}  // namespace platform
