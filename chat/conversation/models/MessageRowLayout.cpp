#include "chat/conversation/models/MessageRowLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "im/ChatTimes.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"

namespace nimbra::chat::cells {

using platform::Rect;
using platform::Size;

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr double kTimeGap = 180;
constexpr double kTimeOffset = 25;
constexpr double kAvatarSide = 30;
constexpr double kBubbleMargin = 40;  // between a bubble and the container's edge
constexpr double kMarkSide = 28;

// The start of `character` that fits kCharacterBytes, ending between two
// code points.
std::string_view boundedCharacter(std::string_view character) {
  if (character.size() <= kCharacterBytes) return character;
  size_t end = kCharacterBytes;
  while (end > 0 && (static_cast<unsigned char>(character[end]) & 0xC0) == 0x80) --end;
  return character.substr(0, end > 0 ? end : kCharacterBytes);
}

// A character's size as its label takes it (system font 17, 196 points
// wide, wrapping at characters). Kept per character: a conversation
// repeats few of them.
Size characterSize(const std::string& character) {
  thread_local std::unordered_map<std::string, Size> sizes;
  auto it = sizes.find(character);
  if (it != sizes.end()) return it->second;
  static const platform::Font font = platform::Font::systemFont(kTextSize);
  const Size size = platform::boundingSize(character, font, kLineWidth, platform::LineBreakMode::CharWrap);
  sizes.emplace(character, size);
  return size;
}

bool isFace(const std::string& piece) { return piece.size() >= 2 && piece.front() == '[' && piece.back() == ']'; }

}  // namespace

// ---- texts --------------------------------------------------------------------------------

std::vector<std::string> splitText(const std::string& text) {
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    const size_t open = text.find('[', from);
    // The "]" that closes this "[": one before it closes nothing and stays
    // plain text with what precedes the "[".
    const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    if (close == std::string::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    if (open > from) pieces.push_back(text.substr(from, open - from));
    pieces.push_back(text.substr(open, close - open + 1));
    from = close + 1;
  }
}

namespace {

// The pen that lays a bubble's text out, line by line, into `out`.
class TextPen {
 public:
  explicit TextPen(TextLayout& out) : out_(out) {}

  // Places a face (`piece` is "[name]"); false when the text is cut before it.
  bool face(const std::string& piece) {
    const bool newLine = x_ + kFaceSide > kLineWidth;
    if (!fits(newLine ? y_ + kLineStep : y_)) return false;
    if (newLine) x_ = 0, y_ += kLineStep;
    out_.items.push_back({Rect(x_, y_, kFaceSide, kFaceSide), true, piece.substr(1, piece.size() - 2)});
    x_ += kFaceSide;
    placed(newLine, out_.items.size() - 1, piece.size(), kFaceSide);
    return true;
  }

  // Places the characters of `piece`, those on one line run together into
  // one item; false when the text is cut within it.
  bool characters(const std::string& piece) {
    TextItem* run = nullptr;
    platform::CharacterWalk walk(piece);
    size_t from = 0;
    while (auto end = walk.next()) {
      std::string_view character(piece.data() + from, *end - from);
      from = *end;
      // A line break ("\n", "\r\n" or "\r") starts the next line; it is
      // never drawn, since a run is one line of a label.
      if (character == "\n" || character == "\r" || character == "\r\n") {
        x_ = 0, y_ += kLineStep;
        run = nullptr;
        continue;
      }
      if (character.size() > kCharacterBytes) {
        character = boundedCharacter(character);
        out_.cut = true;
      }
      const Size size = characterSize(std::string(character));
      const bool newLine = x_ + size.width > kLineWidth;
      if (!fits(newLine ? y_ + kLineStep : y_)) return false;
      if (newLine) x_ = 0, y_ += kLineStep, run = nullptr;
      extend(run, character, size);
      placed(newLine, out_.items.size() - 1, character.size(), size.width);
    }
    return true;
  }

  // "…" after the last character shown: on the line after it when the
  // bubble has one left, else in place of the characters at that line's
  // end until it fits.
  void ellipsis() {
    const Size mark = characterSize(kEllipsis);
    x_ = lastX_, y_ = lastY_;
    bool newLine = false;
    if (x_ + mark.width > kLineWidth && !out_.items.empty()) {
      if (y_ + kLineStep <= kLastLineTop) {
        newLine = true;
        x_ = 0, y_ += kLineStep;
      } else {
        makeRoom(mark.width);
      }
    }
    TextItem* run = nullptr;
    if (!newLine && !out_.items.empty()) {
      // The last item is the end of its line.
      TextItem& last = out_.items.back();
      if (!last.face && last.frame.y() == y_ + 4) run = &last;
    }
    extend(run, kEllipsis, mark);
    width_ = newLine ? kLineWidth : std::max(width_, x_);
    height_ = y_ + kLineStep;
  }

  Size size() const { return Size(width_, height_); }

 private:
  static constexpr double kLastLineTop = (kBubbleLines - 1) * kLineStep;
  // What stands on the last line that holds anything (its items' indexes,
  // bytes and widths): "…" goes there, and room is made for it from its end.
  struct Placed {
    size_t item;
    size_t bytes;
    double width;
  };

  void placed(bool newLine, size_t item, size_t bytes, double w) {
    width_ = newLine ? kLineWidth : std::max(width_, x_);
    height_ = y_ + kLineStep;
    if (lastLine_.empty() || lastY_ != y_) lastLine_.clear();
    lastLine_.push_back({item, bytes, w});
    lastX_ = x_, lastY_ = y_;
  }
  // Adds `text`, `size` big, to `run` (the line's run of characters),
  // opening a new one at the pen when there is none.
  void extend(TextItem*& run, std::string_view text, Size size) {
    if (!run) {
      out_.items.push_back({Rect(x_, y_ + 4, 0, 0), false, ""});
      run = &out_.items.back();
    }
    run->text += text;
    run->frame.size.width += size.width;
    run->frame.size.height = std::max(run->frame.height(), size.height);
    x_ += size.width;
  }
  // Whether something may start at line top `top`; past the last line the
  // text is cut.
  bool fits(double top) {
    if (top <= kLastLineTop) return true;
    out_.cut = true;
    return false;
  }
  // Takes the characters and faces at the last line's end away until
  // `markWidth` fits after them.
  void makeRoom(double markWidth) {
    while (!lastLine_.empty() && x_ + markWidth > kLineWidth) {
      const Placed last = lastLine_.back();
      lastLine_.pop_back();
      TextItem& item = out_.items[last.item];
      x_ -= last.width;
      if (item.face) {
        out_.items.pop_back();
        continue;
      }
      item.text.resize(item.text.size() - last.bytes);
      item.frame.size.width -= last.width;
      if (item.text.empty()) out_.items.pop_back();
    }
  }

  TextLayout& out_;
  double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  std::vector<Placed> lastLine_;
  double lastX_ = 0, lastY_ = 0;
};

}  // namespace

TextLayout layoutText(const std::string& text) {
  TextLayout out;
  // The characters beyond the bubble's are never read.
  const std::string_view shown = platform::prefixOfCharacters(text, kBubbleCharacters);
  out.cut = shown.size() < text.size();
  TextPen pen(out);
  for (const std::string& piece : splitText(std::string(shown))) {
    if (piece.empty()) continue;
    if (!(isFace(piece) ? pen.face(piece) : pen.characters(piece))) break;
  }
  if (out.cut) pen.ellipsis();
  out.size = pen.size();
  return out;
}

// ---- times --------------------------------------------------------------------------------

bool showsTime(const std::string& time, const std::string& previous) {
  const auto now = platform::dates::parse(time, kTimeFormat);
  const auto before = platform::dates::parse(previous, kTimeFormat);
  return now && before && *now - *before > kTimeGap;
}

std::string timeLabelText(const std::string& time, double now) {
  const im::ChatDay day = im::chatDay(time, now);
  std::string word;
  switch (day.kind) {
    case im::ChatDay::Kind::ShortDate:
      return im::chatShortDate(time);
    case im::ChatDay::Kind::Today:
      word = platform::localizedString("Today");
      break;
    case im::ChatDay::Kind::Yesterday:
      word = platform::localizedString("Yesterday");
      break;
    case im::ChatDay::Kind::Weekday:
      word = platform::localizedString(im::weekdayKey(day.weekday));
      break;
  }
  return word + im::chatClock(time);
}

double timeTextWidth(const std::string& text) {
  static const platform::Font font = platform::Font::named("Helvetica", 10);
  return std::ceil(platform::measureText(text, font).width);
}

// ---- kinds and sizes ------------------------------------------------------------------------

std::string kindText(const im::MessageRecord& record) {
  const std::string kind = record.msgType.value_or("");
  return kind.empty() ? "text" : kind;
}

std::string sideText(const im::MessageRecord& record) { return record.isfromme.empty() ? "0" : record.isfromme; }

Kind kindOf(const im::MessageRecord& record) {
  const std::string kind = kindText(record);
  if (kind == "text") return Kind::Text;
  if (kind == "image") return Kind::Picture;
  if (kind == "voice") return Kind::Voice;
  if (kind == "location") return Kind::Position;
  return Kind::Unknown;
}

std::string reuseIdentifier(const im::MessageRecord& record) {
  return "Cell_" + kindText(record) + "_" + sideText(record);
}

Size thumbnailSize(Size picture) {
  const double w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0) return Size(0, 0);
  if (w >= 110) return Size(110, std::trunc(110 / (w / h)));
  if (h >= 90) return Size(std::trunc(w / h * 90), 90);
  return Size(std::trunc(w), std::trunc(h));
}

double voiceWidth(int seconds) { return seconds < 21 ? 65 + 5 * std::max(seconds, 0) : 165; }

std::string voiceLabel(int seconds) { return std::to_string(seconds) + "''"; }

std::string positionTitle(const std::string& msg) { return msg.substr(0, msg.find("||")); }

// ---- a row ----------------------------------------------------------------------------------

RowLayout layoutRow(const im::MessageRows& records, size_t row, const RowInputs& in) {
  RowLayout out;
  if (row >= records.size()) return out;
  const im::MessageRecord& record = records[row];
  out.kind = kindOf(record);
  const std::string side = sideText(record);
  out.own = side == "1";
  out.knownSide = side == "1" || side == "0";
  out.reuseIdentifier = reuseIdentifier(record);

  // The time label: always over the first row, else after a gap.
  out.showsTime = row == 0 || showsTime(record.receiveTime, records[row - 1].receiveTime);
  out.timeOffset = out.showsTime ? kTimeOffset : 0;
  const double T = out.timeOffset;
  const double Wc = in.tableWidth - 20;
  if (out.showsTime) {
    out.timeText = timeLabelText(record.receiveTime, in.now);
    const double w = timeTextWidth(out.timeText);
    out.timeLabel = Rect(std::floor((Wc - w) / 2), 10, w + 10, 15);
  }

  // The bubble of the kind; a row that cannot be drawn is 0 high.
  Size bubble;
  const double top = T + 10;
  switch (out.knownSide ? out.kind : Kind::Unknown) {
    case Kind::Text: {
      out.text = layoutText(record.msg.value_or(""));
      const double w = out.text.size.width, h = out.text.size.height;
      out.height = T + h + 50;
      bubble = Size(w + 10, h + 10);
      out.content = Rect(5, 5, w, h);
      break;
    }
    case Kind::Picture: {
      out.thumbnail = thumbnailSize(in.pictureSize.value_or(kPendingPicture));
      const double tw = out.thumbnail.width, th = out.thumbnail.height;
      out.height = T + th + 42;
      bubble = Size(tw + 2, th + 2);
      out.content = Rect(1, 1, tw, th);
      out.picture = out.pictureButton = Rect(0, 0, tw, th);
      break;
    }
    case Kind::Voice: {
      out.height = T + 75;
      bubble = Size(voiceWidth(in.voiceSeconds), 35);
      out.content = Rect(0, 0, bubble.width, bubble.height);
      out.durationText = voiceLabel(in.voiceSeconds);
      const double cw = bubble.width, ch = bubble.height;
      out.durationLabel = out.own ? Rect(0, 5, 30, ch - 10) : Rect(cw - 30, 5, 30, ch - 10);
      out.voiceIcon = out.own ? Rect(cw - 30, 5, 25, 25) : Rect(5, 5, 25, 25);
      break;
    }
    case Kind::Position:
      out.height = T + 161;
      bubble = Size(121, 121);
      out.content = Rect(1, 1, 119, 119);
      out.picture = out.pictureButton = Rect(0, 0, 119, 119);
      out.addressLabel = Rect(3, 72, 114, 47);
      out.placeTitle = positionTitle(record.msg.value_or(""));
      break;
    case Kind::Unknown:
      out.height = 0;
      out.cell = Rect(0, 0, in.tableWidth, 0);
      out.container = Rect(10, 0, Wc, 0);
      return out;
  }
  out.bubble = Rect(out.own ? Wc - kBubbleMargin - bubble.width : kBubbleMargin, top, bubble.width, bubble.height);
  out.cell = Rect(0, 0, in.tableWidth, out.height);
  out.container = Rect(10, 0, Wc, out.height);

  // The avatar at the foot of the row on its side, the tail towards it and
  // the name under it.
  out.avatar = Rect(out.own ? Wc - kAvatarSide : 0, out.height - 50, kAvatarSide, kAvatarSide);
  out.tail = Rect(out.own ? out.avatar.x() - 16 : 36, out.avatar.y() + 11.7, 10, 10);
  out.name = Rect(out.avatar.x(), out.avatar.maxY(), kAvatarSide, 20);
  out.showsName = !in.singleChat && !out.own;
  if (out.showsName) out.nameText = record.resource;

  out.failed = !record.didFinish.isSent();
  if (record.didFinish.isFailed()) out.failureReason = record.didFinish.reason;
  if (out.failed) {
    const double y = out.bubble.y() + (out.bubble.height() - kMarkSide) / 2;
    out.failMark = Rect(out.own ? out.bubble.x() - 38 : out.bubble.maxX() + 10, y, kMarkSide, kMarkSide);
  }
  return out;
}

}  // namespace nimbra::chat::cells
