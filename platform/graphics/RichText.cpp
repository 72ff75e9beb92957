#include "platform/graphics/RichText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/graphics/Context.h"

namespace platform {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A tag ("<a href='x'>", "</font>", "<br/>") or a character entity. A "<"
// not followed by a letter (or "/" and a letter) is text.
constexpr const char* kMarkupPattern =
    "<(/?)([A-Za-z][A-Za-z0-9]*)([^<>]*)>|&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]{2,8});";
// One attribute of a tag: name = "value", 'value' or value.
constexpr const char* kAttributePattern = "([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))";

// The compiled patterns, made once; each use takes a matcher of its own, so
// labels may be read on any thread.
const icu::RegexPattern* compiled(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError error;
  auto* made = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, error, status);
  return U_SUCCESS(status) ? made : nullptr;
}

const icu::RegexPattern* markupPattern() {
  static const icu::RegexPattern* pattern = compiled(kMarkupPattern);
  return pattern;
}

const icu::RegexPattern* attributePattern() {
  static const icu::RegexPattern* pattern = compiled(kAttributePattern);
  return pattern;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The attributes of a tag's text after its name, names in lower case.
std::vector<std::pair<std::string, std::string>> attributes(const icu::UnicodeString& text) {
  std::vector<std::pair<std::string, std::string>> found;
  const icu::RegexPattern* pattern = attributePattern();
  if (!pattern) return found;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
  if (U_FAILURE(status)) return found;
  while (m->find(status) && U_SUCCESS(status)) {
    std::string value;
    for (int32_t group = 2; group <= 4; ++group) {
      if (m->start(group, status) >= 0) {
        value = toUtf8(m->group(group, status));
        break;
      }
    }
    found.emplace_back(lower(toUtf8(m->group(1, status))), value);
  }
  return found;
}

std::optional<std::string> attribute(const std::vector<std::pair<std::string, std::string>>& list,
                                     const std::string& name) {
  for (const auto& [key, value] : list)
    if (key == name) return value;
  return std::nullopt;
}

// The character an entity names, or nothing for one this label does not know.
std::optional<icu::UnicodeString> entityText(const std::string& name) {
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    const unsigned long code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // Nothing that is no character (a surrogate, past the last plane, NUL).
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return icu::UnicodeString(static_cast<UChar32>(code));
  }
  static const std::pair<const char*, UChar32> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0x00A0},
  };
  for (const auto& [entity, character] : kNamed)
    if (name == entity) return icu::UnicodeString(character);
  return std::nullopt;
}

struct Style {
  std::optional<std::string> fontName;
  std::optional<double> fontSize;
  std::optional<Color> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string link;

  bool plain() const {
    return !fontName && !fontSize && !color && !bold && !italic && !underline && link.empty();
  }
  bool sameAs(const RichTextComponent& c) const {
    return fontName == c.fontName && fontSize == c.fontSize && color == c.color && bold == c.bold &&
           italic == c.italic && underline == c.underline && link == c.link;
  }
};

struct OpenTag {
  std::string name;
  Style style;  // what it sets (unset members leave the outer style)
};

Style styleOf(const std::vector<OpenTag>& open) {
  Style s;
  for (const auto& tag : open) {
    if (tag.style.fontName) s.fontName = tag.style.fontName;
    if (tag.style.fontSize) s.fontSize = tag.style.fontSize;
    if (tag.style.color) s.color = tag.style.color;
    s.bold = s.bold || tag.style.bold;
    s.italic = s.italic || tag.style.italic;
    s.underline = s.underline || tag.style.underline;
    if (!tag.style.link.empty()) s.link = tag.style.link;
  }
  return s;
}

// Collects the plain text and its styled stretches.
class Builder {
 public:
  explicit Builder(size_t maxLength) : maxLength_(maxLength) {}

  // Whether the text reached its bound: nothing more is taken.
  bool full() const { return out_.truncated; }

  void append(icu::UnicodeString text, const Style& style) {
    if (text.isEmpty() || full()) return;
    const auto start = static_cast<size_t>(plain_.length());
    if (start + static_cast<size_t>(text.length()) > maxLength_) {
      text = cutAtCharacter(text, static_cast<int32_t>(maxLength_ - start));
      out_.truncated = true;
      if (text.isEmpty()) return;
    }
    plain_.append(text);
    const auto length = static_cast<size_t>(text.length());
    if (style.plain()) return;
    if (!out_.components.empty()) {
      RichTextComponent& last = out_.components.back();
      if (last.location + last.length == start && style.sameAs(last)) {
        last.length += length;
        return;
      }
    }
    RichTextComponent c;
    c.location = start;
    c.length = length;
    c.fontName = style.fontName;
    c.fontSize = style.fontSize;
    c.color = style.color;
    c.bold = style.bold;
    c.italic = style.italic;
    c.underline = style.underline;
    c.link = style.link;
    out_.components.push_back(std::move(c));
  }
  void lineBreak() {
    if (full()) return;
    if (static_cast<size_t>(plain_.length()) + 1 > maxLength_) {
      out_.truncated = true;
      return;
    }
    plain_.append(static_cast<UChar>('\n'));
  }
  bool endsLine() const { return plain_.isEmpty() || plain_.charAt(plain_.length() - 1) == '\n'; }

  RichText finish() {
    out_.plainText = toUtf8(plain_);
    return std::move(out_);
  }

 private:
  // The longest start of `text` of at most `length` code units that ends
  // between two characters (never inside one a user sees as one).
  static icu::UnicodeString cutAtCharacter(const icu::UnicodeString& text, int32_t length) {
    if (length <= 0) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return icu::UnicodeString(text, 0, length);
    characters->setText(text);
    const int32_t at = characters->preceding(length + 1);
    return icu::UnicodeString(text, 0, at == icu::BreakIterator::DONE ? 0 : at);
  }

  size_t maxLength_;
  icu::UnicodeString plain_;
  RichText out_;
};

// Tags open at once, at most: real markup nests a few; more are read as if
// they were not there (their text kept), so a text of nothing but opening
// tags costs no more than its length.
constexpr size_t kMaxOpenTags = 32;

void openTag(const std::string& name, const icu::UnicodeString& rest, std::vector<OpenTag>& open,
             Builder& out) {
  if (name == "br") {
    out.lineBreak();
    return;
  }
  if (name == "p") {
    if (!out.endsLine()) out.lineBreak();
    return;
  }
  OpenTag tag{name, {}};
  if (name == "a") {
    tag.style.link = attribute(attributes(rest), "href").value_or("");
    // A link without an address still reads as one.
    if (tag.style.link.empty()) tag.style.link = "#";
  } else if (name == "font") {
    const auto list = attributes(rest);
    if (auto face = attribute(list, "face"); face && !face->empty()) tag.style.fontName = *face;
    if (auto size = attribute(list, "size")) {
      char* end = nullptr;
      const double points = std::strtod(size->c_str(), &end);
      if (end != size->c_str() && std::isfinite(points) && points > 0 && points <= 200) tag.style.fontSize = points;
    }
    if (auto color = attribute(list, "color")) {
      const Color c = Color::fromHex(*color);
      // fromHex answers clear for what it cannot read: keep the text seen.
      if (!c.isClear()) tag.style.color = c;
    }
  } else if (name == "b" || name == "strong") {
    tag.style.bold = true;
  } else if (name == "i" || name == "em") {
    tag.style.italic = true;
  } else if (name == "u") {
    tag.style.underline = true;
  } else {
    return;  // any other tag only drops out
  }
  if (open.size() < kMaxOpenTags) open.push_back(std::move(tag));
}

void closeTag(std::string name, std::vector<OpenTag>& open, Builder& out) {
  if (name == "p") {
    out.lineBreak();
    return;
  }
  if (name == "strong") name = "b";
  if (name == "em") name = "i";
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    std::string openName = it->name == "strong" ? "b" : it->name == "em" ? "i" : it->name;
    if (openName == name) {
      open.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace

RichText RichText::parse(std::string_view markup, size_t maxLength) {
  Builder out(maxLength);
  std::vector<OpenTag> open;
  icu::UnicodeString text = fromUtf8(markup);
  // Line ends typed into the text break lines as <br> does.
  text.findAndReplace(icu::UnicodeString("\r\n"), icu::UnicodeString("\n"));
  text.findAndReplace(icu::UnicodeString("\r"), icu::UnicodeString("\n"));
  const icu::RegexPattern* pattern = markupPattern();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern ? pattern->matcher(text, status) : nullptr);
  int32_t done = 0;
  while (!out.full() && m && U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status), end = m->end(status);
    out.append(icu::UnicodeString(text, done, start - done), styleOf(open));
    done = end;
    if (m->start(2, status) >= 0) {
      const bool closing = m->group(1, status).length() > 0;
      const std::string name = lower(toUtf8(m->group(2, status)));
      if (closing) closeTag(name, open, out);
      else openTag(name, m->group(3, status), open, out);
    } else {
      const std::string entity = toUtf8(m->group(4, status));
      auto character = entityText(entity);
      out.append(character ? *character : m->group(0, status), styleOf(open));
    }
  }
  out.append(icu::UnicodeString(text, done), styleOf(open));
  return out.finish();
}

namespace {

// [location, end) of `text`, whose UTF-16 form is `plain`; the components
// from `*next` on (in order) are the ones looked at, and `*next` moves past
// those that end before `end`, so slicing a text in order costs its length.
RichText sliceOf(const RichText& text, const icu::UnicodeString& plain, size_t location, size_t end, size_t* next) {
  RichText out;
  out.plainText = toUtf8(icu::UnicodeString(plain, static_cast<int32_t>(location), static_cast<int32_t>(end - location)));
  size_t i = *next;
  for (; i < text.components.size(); ++i) {
    const RichTextComponent& c = text.components[i];
    if (c.location >= end) break;
    const size_t a = std::max(c.location, location), b = std::min(c.location + c.length, end);
    if (a >= b) continue;
    RichTextComponent piece = c;
    piece.location = a - location;
    piece.length = b - a;
    out.components.push_back(std::move(piece));
  }
  while (*next < text.components.size() &&
         text.components[*next].location + text.components[*next].length <= end)
    ++*next;
  return out;
}

}  // namespace

RichText RichText::slice(size_t location, size_t length) const {
  const icu::UnicodeString plain = fromUtf8(plainText);
  const auto total = static_cast<size_t>(plain.length());
  location = std::min(location, total);
  length = std::min(length, total - location);
  size_t first = 0;
  return sliceOf(*this, plain, location, location + length, &first);
}

std::vector<RichText> splitRichText(const RichText& text, size_t maxLength) {
  std::vector<RichText> blocks;
  const icu::UnicodeString plain = fromUtf8(text.plainText);
  const int32_t length = plain.length();
  if (length == 0) return blocks;
  maxLength = std::max<size_t>(maxLength, 1);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> lines(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) lines.reset();
  if (lines) lines->setText(plain);
  int32_t start = 0;
  size_t next = 0;
  while (start < length) {
    const int32_t limit = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(length - start), maxLength));
    int32_t end = start + limit;
    if (end < length) {
      // The last line end within the bound, else the last place a line may
      // break there, else where the bound falls (between two characters).
      const int32_t newline = plain.lastIndexOf(static_cast<UChar>('\n'), start, limit);
      if (newline > start) {
        end = newline;
      } else if (lines) {
        const int32_t at = lines->preceding(end + 1);
        if (at != icu::BreakIterator::DONE && at > start) end = at;
      }
      if (end > start && end < length && U16_IS_TRAIL(plain.charAt(end)) && U16_IS_LEAD(plain.charAt(end - 1))) --end;
    }
    blocks.push_back(sliceOf(text, plain, static_cast<size_t>(start), static_cast<size_t>(end), &next));
    // A block that ended at a line end starts the next after it.
    start = end < length && plain.charAt(end) == '\n' ? end + 1 : end;
  }
  return blocks;
}

std::vector<TextBlock> layOutTextBlocks(const RichText& whole, const RichTextStyle& style, double width,
                                        size_t blockLength) {
  std::vector<TextBlock> blocks;
  for (auto& part : splitRichText(whole, blockLength)) {
    TextBlock block;
    block.height = richTextSize(part, style, width).height;
    block.text = std::move(part);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::vector<RichTextComponent> RichText::links() const {
  std::vector<RichTextComponent> found;
  for (const auto& c : components) {
    if (c.link.empty()) continue;
    // Two stretches of one link (a bold word inside it) read as one link.
    if (!found.empty() && found.back().link == c.link && found.back().location + found.back().length == c.location) {
      found.back().length += c.length;
      continue;
    }
    found.push_back(c);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Layout

namespace {

// A stretch of one style, with the font it is drawn in.
struct Piece {
  int32_t start = 0, end = 0;
  Font font;
  Color color;
  bool underline = false;
};

Font fontFor(const Font& base, const RichTextComponent* c) {
  if (!c) return base;
  const double size = c->fontSize.value_or(base.pointSize());
  Font named = c->fontName ? Font::named(*c->fontName, size) : base.withSize(size);
  return Font(named.name(), size, named.bold() || c->bold, named.italic() || c->italic);
}

// The text cut into pieces of one style each, covering all of it.
std::vector<Piece> piecesOf(const RichText& text, int32_t length, const Font& font, const Color& color,
                            const Color& linkColor) {
  std::vector<Piece> pieces;
  int32_t at = 0;
  auto plain = [&](int32_t end) {
    if (end > at) pieces.push_back({at, end, font, color, false});
    at = std::max(at, end);
  };
  for (const auto& c : text.components) {
    const auto start = static_cast<int32_t>(c.location), end = static_cast<int32_t>(c.location + c.length);
    if (start >= length) break;
    plain(start);
    const bool link = !c.link.empty();
    pieces.push_back({start, std::min(end, length), fontFor(font, &c),
                      c.color ? *c.color : link ? linkColor : color, c.underline || link});
    at = std::min(end, length);
  }
  plain(length);
  return pieces;
}

bool isSpace(UChar c) { return c == ' ' || c == '\t' || c == 0x3000; }

class Measurer {
 public:
  Measurer(const icu::UnicodeString& text, const std::vector<Piece>& pieces) : text_(text), pieces_(pieces) {}

  // The pieces over [start, end): found by their starts (the pieces cover
  // the text in order), so a measure costs what it measures, not what the
  // whole text holds.
  std::pair<size_t, size_t> piecesOver(int32_t start, int32_t end) const {
    auto first = std::upper_bound(pieces_.begin(), pieces_.end(), start,
                                  [](int32_t at, const Piece& p) { return at < p.end; });
    auto last = std::lower_bound(first, pieces_.end(), end, [](const Piece& p, int32_t at) { return p.start < at; });
    return {static_cast<size_t>(first - pieces_.begin()), static_cast<size_t>(last - pieces_.begin())};
  }
  // The width of [start, end) as drawn: each piece of it in its own font.
  double width(int32_t start, int32_t end) const {
    double w = 0;
    const auto [from, to] = piecesOver(start, end);
    for (size_t i = from; i < to; ++i) {
      const Piece& p = pieces_[i];
      const int32_t a = std::max(start, p.start), b = std::min(end, p.end);
      if (a >= b) continue;
      w += measureText(toUtf8(icu::UnicodeString(text_, a, b - a)), p.font).width;
    }
    return w;
  }
  // The same without the blanks it ends in. The last few are kept: a
  // line's width was measured already when its break was chosen.
  double visibleWidth(int32_t start, int32_t end) const {
    while (end > start && isSpace(text_.charAt(end - 1))) --end;
    for (const auto& k : recent_)
      if (k.start == start && k.end == end) return k.width;
    const double w = width(start, end);
    recent_[next_++ % recent_.size()] = {start, end, w};
    return w;
  }
  // Height and ascent of a line over [start, end): its tallest font's
  // (the base font's for an empty line).
  std::pair<double, double> metrics(int32_t start, int32_t end, const Font& base) const {
    double height = 0, ascent = 0;
    const auto [from, to] = piecesOver(start, end);
    for (size_t i = from; i < to; ++i) {
      const Piece& p = pieces_[i];
      if (std::max(start, p.start) >= std::min(end, p.end)) continue;
      height = std::max(height, p.font.lineHeight());
      ascent = std::max(ascent, p.font.ascender());
    }
    if (height == 0) return {base.lineHeight(), base.ascender()};
    return {height, ascent};
  }

 private:
  const icu::UnicodeString& text_;
  const std::vector<Piece>& pieces_;
 public:
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  struct Known {
    int32_t start = -1, end = -1;
    double width = 0;
  };
  mutable std::array<Known, 8> recent_{};
  mutable size_t next_ = 0;
};

// The thread's line or character iterator, made once: making one costs
// more than laying out a short text with it.
icu::BreakIterator* breaker(bool lines) {
  thread_local std::unique_ptr<icu::BreakIterator> line, character;
  std::unique_ptr<icu::BreakIterator>& it = lines ? line : character;
  if (!it) {
    UErrorCode status = U_ZERO_ERROR;
    it.reset(lines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                   : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
  }
  return it.get();
}

// Where each line of [start, end) (one paragraph) ends, breaking where
// `lines` allows; a stretch wider than `width` breaks between characters.
//
// Each line takes the furthest break that fits. A line grows wider with
// every break it takes, so that break is searched for, not walked to (a
// line of Chinese text has a break after every character): from a guess
// (the share of the paragraph the width holds for the first line, as many
// breaks as the line before for the others), in steps doubling away from
// it, then halving. A guess that is right costs two measures.
std::vector<std::pair<int32_t, int32_t>> breakParagraph(const icu::UnicodeString& text, int32_t start, int32_t end,
                                                        double width, const Measurer& measure, bool wordWrap) {
  std::vector<std::pair<int32_t, int32_t>> lines;
  const double fits = width + 0.01;
  // A stretch longer than this many characters cannot fit on a line (no
  // character of the family is narrower than a point at the sizes used):
  // such a paragraph is not measured whole only to learn that.
  const auto mayFit = [&](int32_t from) { return (end - from) <= static_cast<int32_t>(width * 2) + 8; };
  if (start == end || width <= 0 || (mayFit(start) && measure.visibleWidth(start, end) <= fits)) {
    lines.emplace_back(start, end);
    return lines;
  }
  icu::BreakIterator* words = breaker(wordWrap);
  icu::BreakIterator* characters = breaker(false);
  if (!words || !characters) {
    lines.emplace_back(start, end);
    return lines;
  }
  // The iterators read a copy: offsets within it are offsets from `start`.
  const icu::UnicodeString paragraph(text, start, end - start);
  words->setText(paragraph);
  std::vector<int32_t> breaks;
  for (int32_t next = words->following(0); next != icu::BreakIterator::DONE; next = words->next())
    breaks.push_back(start + next);
  characters->setText(paragraph);
  using Index = std::ptrdiff_t;
  const auto n = static_cast<Index>(breaks.size());
  int32_t lineStart = start;
  auto fitsTo = [&](Index at) { return measure.visibleWidth(lineStart, breaks[static_cast<size_t>(at)]) <= fits; };
  // The end of what the line holds so far (lineStart: nothing).
  int32_t held = start;
  // How many breaks the line before took (0: no line to go by).
  Index lastCount = 0;
  Index i = 0;
  while (i < n) {
    Index guess = i + lastCount - 1;
    if (lastCount == 0) {
      // The share of what is left that one line holds, while what is left
      // is short enough to measure; else a guess of a line's characters (a
      // quarter of the width in points), never a measure of the whole rest.
      int32_t target = lineStart + std::max<int32_t>(1, static_cast<int32_t>(width / 4));
      if (mayFit(lineStart)) {
        const double share = width / std::max(measure.visibleWidth(lineStart, end), width);
        target = lineStart + static_cast<int32_t>((end - lineStart) * share);
      }
      guess = (std::upper_bound(breaks.begin() + i, breaks.end(), target) - breaks.begin()) - 1;
    }
    guess = std::clamp(guess, i, n - 1);
    // breaks[good] fits (i - 1: none yet), breaks[bad] does not (n: past
    // the end).
    Index good = i - 1, bad = n;
    if (fitsTo(guess)) {
      good = guess;
      for (Index step = 1; good + step < n; step *= 2) {
        if (!fitsTo(good + step)) {
          bad = good + step;
          break;
        }
        good += step;
      }
    } else {
      bad = guess;
      for (Index step = 1; bad - step >= i; step *= 2) {
        if (fitsTo(bad - step)) {
          good = bad - step;
          break;
        }
        bad -= step;
      }
    }
    while (bad - good > 1) {
      const Index mid = good + (bad - good) / 2;
      (fitsTo(mid) ? good : bad) = mid;
    }
    lastCount = 0;
    if (good < i && held > lineStart) {
      // Not one more stretch fits: what the line holds is the line.
      lines.emplace_back(lineStart, held);
      lineStart = held;
      continue;
    }
    if (good < i) {
      // One stretch wider than the line: broken between characters, at
      // least one a line; the rest of it stays on the next line.
      const int32_t to = breaks[static_cast<size_t>(i)];
      int32_t at = lineStart;
      for (int32_t c = characters->following(at - start); c != icu::BreakIterator::DONE && start + c <= to;
           c = characters->next()) {
        const int32_t cut = start + c;
        if (measure.visibleWidth(lineStart, cut) <= fits || at == lineStart) {
          at = cut;
          continue;
        }
        lines.emplace_back(lineStart, at);
        lineStart = at;
        at = cut;
      }
      held = to;
      ++i;
      continue;
    }
    if (good + 1 == n) break;  // the rest fits on this line
    lines.emplace_back(lineStart, breaks[static_cast<size_t>(good)]);
    lastCount = good + 1 - i;
    lineStart = held = breaks[static_cast<size_t>(good)];
    i = good + 1;
  }
  lines.emplace_back(lineStart, end);
  return lines;
}

}  // namespace

std::vector<RichTextLine> layoutRichText(const RichText& text, const RichTextStyle& style, double width) {
  std::vector<RichTextLine> lines;
  const icu::UnicodeString plain = fromUtf8(text.plainText);
  if (plain.isEmpty()) return lines;
  const auto pieces = piecesOf(text, plain.length(), style.font, style.textColor, style.linkColor);
  const Measurer measure(plain, pieces);
  double y = 0;
  int32_t paragraph = 0;
  while (paragraph <= plain.length()) {
    int32_t end = plain.indexOf(static_cast<UChar>('\n'), paragraph);
    if (end < 0) end = plain.length();
    for (auto [a, b] : breakParagraph(plain, paragraph, end, width, measure, style.lineBreak != LineBreakMode::CharWrap)) {
      RichTextLine line;
      line.location = static_cast<size_t>(a);
      line.length = static_cast<size_t>(b - a);
      line.y = y;
      line.width = measure.visibleWidth(a, b);
      std::tie(line.height, line.ascent) = measure.metrics(a, b, style.font);
      y += line.height;
      lines.push_back(line);
    }
    if (end == plain.length()) break;
    paragraph = end + 1;
  }
  return lines;
}

Size richTextSize(const std::vector<RichTextLine>& lines) {
  double w = 0, h = 0;
  for (const auto& line : lines) {
    w = std::max(w, line.width);
    h = line.y + line.height;
  }
  return Size(std::ceil(w), std::ceil(h));
}

Size richTextSize(const RichText& text, const RichTextStyle& style, double width) {
  return richTextSize(layoutRichText(text, style, width));
}

void drawRichText(Context& context, const RichText& text, const RichTextStyle& style, const Rect& bounds,
                  const std::vector<RichTextLine>& lines, const Rect& visible) {
  const icu::UnicodeString plain = fromUtf8(text.plainText);
  if (plain.isEmpty()) return;
  const auto pieces = piecesOf(text, plain.length(), style.font, style.textColor, style.linkColor);
  const Measurer measure(plain, pieces);
  const Rect& b = bounds;
  // Only the lines that reach into the part drawn: a long text's draw
  // costs what shows, not what the text holds.
  const double top = visible.isEmpty() ? 0 : visible.minY() - b.minY();
  const double bottom = visible.isEmpty() ? b.height() : std::min(b.height(), visible.maxY() - b.minY());
  auto first = std::upper_bound(lines.begin(), lines.end(), top,
                                [](double y, const RichTextLine& line) { return y < line.y + line.height; });
  context.save();
  context.clipToRect(b);
  for (auto it = first; it != lines.end(); ++it) {
    const RichTextLine& line = *it;
    // Lines below the part drawn are not drawn; one that starts inside is.
    if (line.y >= bottom && line.y > 0) break;
    const auto lineStart = static_cast<int32_t>(line.location);
    const auto lineEnd = static_cast<int32_t>(line.location + line.length);
    const auto [from, to] = measure.piecesOver(lineStart, lineEnd);
    for (size_t i = from; i < to; ++i) {
      const Piece& p = pieces[i];
      const int32_t a = std::max(lineStart, p.start), e = std::min(lineEnd, p.end);
      if (a >= e) continue;
      const double x = b.minX() + measure.width(lineStart, a);
      const double y = b.minY() + line.y + (line.ascent - p.font.ascender());
      const std::string piece = toUtf8(icu::UnicodeString(plain, a, e - a));
      (void)drawText(context, piece, Point(x, y), p.font, p.color);
      if (p.underline) {
        const double thickness = std::max(0.5, p.font.pointSize() / 16);
        context.setFillColor(p.color);
        context.fillRect(Rect(x, y + p.font.ascender() + thickness, measure.visibleWidth(a, e), thickness));
      }
    }
  }
  context.restore();
}

}  // namespace platform
