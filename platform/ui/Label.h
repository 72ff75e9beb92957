#pragma once
// A non-interactive view showing text: one or more lines, vertically centred
// in its bounds, truncated or clipped by its line break mode.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);
  std::string className() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // Coloured/italic ranges over the text (UTF-16 ranges).
  const std::vector<TextRun>& textRuns() const { return runs_; }
  void setTextRuns(std::vector<TextRun> runs);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = std::move(color); setNeedsDisplay(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  // 0: as many lines as the text needs.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode mode);
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); setNeedsDisplay(); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; setNeedsDisplay(); }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; setNeedsDisplay(); }
  double minimumScaleFactor() const { return minimumScale_; }
  void setMinimumScaleFactor(double f) { minimumScale_ = f; }

  // The text's size for the given limit (a zero width means unlimited).
  Size sizeThatFits(Size size) const override;
  // Where the text goes inside `bounds` for the given number of lines.
  Rect textRectForBounds(const Rect& bounds, int lines) const;
  void draw(Context& context, const Rect& rect) override;

  // The style the label draws with (for hosts that mirror it).
  TextStyle textStyle() const;

 private:
  std::string text_;
  std::vector<TextRun> runs_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  TextAlignment alignment_ = TextAlignment::Left;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  bool adjustsFontSize_ = false;
  double minimumScale_ = 0;
};

}  // namespace platform
