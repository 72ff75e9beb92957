#pragma once
// A label for text with a little markup, as server texts carry it (the
// markup, its reading and its layout: platform/graphics/RichText.h).
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RichText.h"
#include "platform/ui/View.h"

namespace platform {

class RichTextLabel : public View {
 public:
  RichTextLabel();
  explicit RichTextLabel(const Rect& frame);
  std::string className() const override { return "RichTextLabel"; }

  // The markup shown (parsed once, here).
  const std::string& text() const { return markup_; }
  void setText(std::string markup);
  // A text read already (by a layout that measured it): shown as it is.
  void setRichText(RichText text);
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

  // The lines the text takes `width` points wide (≤ 0: the label's width);
  // kept until the text, the font or the line breaking change.
  const std::vector<RichTextLine>& layout(double width) const;
  // The size the text needs `width` wide (≤ 0: the label's width): the
  // widest line and the lines' heights together, whole points.
  Size optimumSize(double width = 0) const;
  Size sizeThatFits(Size size) const override { return optimumSize(size.width); }

  void draw(Context& context, const Rect& rect) override;

  RichTextStyle style() const;

 private:
  std::string markup_;
  RichText parsed_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  Color linkColor_ = Color::blue();
  LineBreakMode lineBreak_ = LineBreakMode::WordWrap;
  // The last layout and the width it was made for (negative: none).
  mutable std::vector<RichTextLine> lines_;
  mutable double linesWidth_ = -1;
};

}  // namespace platform
