#include "microblog/models/EntryText.h"

#include "microblog/models/HttpTool.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"

namespace nimbra::microblog {

namespace {

// Where `markup` may be cut at most `bytes` in without cutting a
// character, a tag or an entity apart: what is read before the cut reads
// as it does in the whole.
size_t safeCut(const std::string& markup, size_t bytes) {
  if (bytes >= markup.size()) return markup.size();
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(markup[end]) & 0xC0) == 0x80) --end;
  const size_t open = markup.rfind('<', end - 1), close = markup.rfind('>', end - 1);
  if (open != std::string::npos && (close == std::string::npos || open > close)) end = open;
  const size_t amp = markup.rfind('&', end == 0 ? 0 : end - 1), semi = markup.rfind(';', end == 0 ? 0 : end - 1);
  if (amp != std::string::npos && amp + 12 > end && (semi == std::string::npos || amp > semi)) end = amp;
  return end;
}

}  // namespace

ShownText ShownText::of(const std::string& markup, size_t bound) {
  ShownText shown;
  // A row reads no further into the markup than its bound needs: a start
  // of it at a time, growing, until the text reached its bound or the
  // markup ended. (Four bytes of markup a character to begin with.)
  for (size_t bytes = bound * 4 + 256;; bytes *= 4) {
    const size_t cut = safeCut(markup, bytes);
    shown.text = platform::RichText::parse(HttpTool::cleanedText(markup.substr(0, cut)), bound);
    if (shown.text.truncated || cut >= markup.size()) break;
  }
  // At most kShownLines lines: cut before the line break that would start
  // one more.
  size_t breaks = 0;
  for (size_t at = 0; (at = shown.text.plainText.find('\n', at)) != std::string::npos; ++at) {
    if (++breaks < kShownLines) continue;
    shown.text = shown.text.slice(0, platform::utf16Length(std::string_view(shown.text.plainText).substr(0, at)));
    shown.text.truncated = true;
    break;
  }
  shown.cut = shown.text.truncated;
  // The ellipsis is plain text of its own, after whatever style was cut.
  if (shown.cut) shown.text.plainText += kEllipsis;
  return shown;
}

platform::RichText ShownText::whole(const std::string& markup) {
  return platform::RichText::parse(HttpTool::cleanedText(markup));
}

double ShownText::height(double width, double fontSize) const {
  platform::RichTextStyle style;
  style.font = platform::Font::named("MicrosoftYaHei", fontSize);
  return platform::richTextSize(text, style, width).height;
}

}  // namespace nimbra::microblog
