#pragma once
// Fonts and text layout. One family (Noto Sans CJK SC) serves every font
// name, so a measured size is the same on every machine with the same
// packages: the layout runs at a fixed 72 dpi (1 pt = 1 unit) with hinting
// and metric rounding off.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Context;

class Font {
 public:
  Font() = default;
  Font(std::string name, double size, bool bold = false, bool italic = false);

  // Any name; "…Bold…"/"…-Bold" and "…Italic…"/"…Oblique…" in the name set the flags.
  static Font named(const std::string& name, double size);
  static Font systemFont(double size);
  static Font boldSystemFont(double size);
  static Font italicSystemFont(double size);

  const std::string& name() const { return name_; }
  double pointSize() const { return size_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  Font withSize(double size) const;

  // Vertical metrics of the family at this size (points).
  double ascender() const;
  double descender() const;  // positive: distance below the baseline
  double lineHeight() const;

  bool operator==(const Font& o) const {
    return name_ == o.name_ && size_ == o.size_ && bold_ == o.bold_ && italic_ == o.italic_;
  }

 private:
  std::string name_ = "System";
  double size_ = 17;
  bool bold_ = false;
  bool italic_ = false;
};

// The one family every font name maps onto.
inline constexpr const char* kFontFamily = "Noto Sans CJK SC";

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode {
  WordWrap,        // wrap at word boundaries (CJK text breaks between characters)
  CharWrap,        // wrap at any character
  Clip,            // one line per paragraph, cut at the edge
  TruncateHead,    // "…" at the start of the last line
  TruncateTail,    // "…" at the end of the last line
  TruncateMiddle,  // "…" in the middle of the last line
};

// A run of text with its own colour, font or style. Ranges count UTF-16 code
// units, as text ranges do throughout the client.
struct TextRun {
  size_t location = 0;
  size_t length = 0;
  std::optional<Color> color;
  std::optional<Font> font;
  bool italic = false;
  bool underline = false;
};

struct TextStyle {
  Font font{};
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::Left;
  LineBreakMode lineBreak = LineBreakMode::WordWrap;
  int numberOfLines = 0;  // 0: no limit
  std::optional<Color> shadowColor{};
  Size shadowOffset{0, -1};
  std::vector<TextRun> runs{};
};

// Size of `text` on one line (paragraph breaks still start new lines).
Size measureText(const std::string& text, const Font& font);

// Size `text` needs when laid out `maxWidth` wide (≤ 0: unlimited) with the
// given wrapping and line limit (0: none). The width is the widest line.
Size boundingSize(const std::string& text, const Font& font, double maxWidth,
                  LineBreakMode mode = LineBreakMode::WordWrap, int maxLines = 0);

// Lines the text takes in that width.
int lineCount(const std::string& text, const Font& font, double maxWidth,
              LineBreakMode mode = LineBreakMode::WordWrap, int maxLines = 0);

// Draws `text` inside `rect` (top-aligned), wrapping within its width and
// clipped to its height in whole lines. Returns the size used.
Size drawText(Context& context, const std::string& text, const Rect& rect, const TextStyle& style);

// Draws one line with its left end at `point` (top of the line).
Size drawText(Context& context, const std::string& text, const Point& point, const Font& font,
              const Color& color);

// Converts a UTF-16 offset into `text` to a byte offset (clamped to the end).
size_t utf16ToByteOffset(const std::string& text, size_t utf16Offset);
// Length of `text` in UTF-16 code units.
size_t utf16Length(const std::string& text);

}  // namespace platform
