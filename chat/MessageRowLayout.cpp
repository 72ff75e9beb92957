/*
 * Turns a message record into the frames and texts of its table row, without touching a view.
 * layoutRow is the centre: it settles kind and side, decides on the time label, sizes the bubble
 * for the kind (layoutText for texts, thumbnailSize for pictures, voiceWidth for clips), then
 * hangs avatar, tail, name and fail mark on the bubble and the row's foot. Picture sizes and clip
 * lengths come in through RowInputs, so the same record can give another height once they are
 * known. The only state kept between calls is the fonts and a per-thread cache of character sizes.
 */
#include "chat/MessageRowLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "im/ChatTimes.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"

namespace nimbra::chat::cells {

using platform::Rect;
using platform::Size;

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr double kTimeGap = 180;
// The label's top gap of 10 plus its height of 15, as layoutRow frames it; change them together.
constexpr double kTimeOffset = 25;
constexpr double kAvatarSide = 30;
constexpr double kBubbleMargin = 40;  // between a bubble and the container's edge
constexpr double kMarkSide = 28;

// The bytes of one UTF-8 character starting at `i` (a broken byte alone).
size_t characterLength(const std::string& text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The lead byte tells the length: 0xC3 shifted right by 5 is 6, so two bytes. A stray
  // continuation byte, a character cut off by the end or a bad follower counts as one byte, so the
  // result is at least 1 and the caller's loop moves on.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > text.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// A character's size as its label takes it (system font 17, 196 points
// wide, wrapping at characters). Kept per character: a conversation
// repeats few of them.
Size characterSize(const std::string& character) {
  // One cache per thread, so it needs no lock. Entries are not dropped: it grows with the number
  // of different characters seen.
  thread_local std::unordered_map<std::string, Size> sizes;
  auto it = sizes.find(character);
  if (it != sizes.end()) return it->second;
  static const platform::Font font = platform::Font::systemFont(kTextSize);
  const Size size = platform::boundingSize(character, font, kLineWidth, platform::LineBreakMode::CharWrap);
  sizes.emplace(character, size);
  return size;
}

// The length test comes first because front and back need a character. "[]" passes too, as a face
// with an empty name.
bool isFace(const std::string& piece) { return piece.size() >= 2 && piece.front() == '[' && piece.back() == ']'; }

}  // namespace

// ---- texts --------------------------------------------------------------------------------

std::vector<std::string> splitText(const std::string& text) {
  // "hi [a] yo" gives "hi ", "[a]" and " yo". The last piece may be empty, as after "[a]" alone,
  // and an empty text gives one empty piece; layoutText skips those.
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

TextLayout layoutText(const std::string& text) {
  TextLayout out;
  double x = 0, y = 0, width = 0, height = 0;
  auto placed = [&](bool newLine) {
    // Once something wraps, the text counts as a full line wide, however short its lines are. Line
    // breaks typed by the user do not widen it, so two short lines keep the longer one's width.
    width = newLine ? kLineWidth : std::max(width, x);
    // The height grows only when something is placed: "a\n" is one line high, while "a\n\nb" is
    // three, since the empty line has already moved y.
    height = y + kLineStep;
  };
  for (const std::string& piece : splitText(text)) {
    if (piece.empty()) continue;
    if (isFace(piece)) {
      // A face is not split: if it would pass the line's end it moves whole to the next line.
      const bool newLine = x + kFaceSide > kLineWidth;
      if (newLine) x = 0, y += kLineStep;
      out.items.push_back({Rect(x, y, kFaceSide, kFaceSide), true, piece.substr(1, piece.size() - 2)});
      x += kFaceSide;
      placed(newLine);
      continue;
    }
    // Characters on one line run together into one item.
    TextItem* run = nullptr;
    for (size_t i = 0; i < piece.size();) {
      const size_t n = characterLength(piece, i);
      const std::string character = piece.substr(i, n);
      i += n;
      // A line break ("\n", "\r\n" or "\r") starts the next line; it is
      // never drawn, since a run is one line of a label.
      if (character == "\n" || character == "\r") {
        if (character == "\r" && i < piece.size() && piece[i] == '\n') ++i;
        x = 0, y += kLineStep;
        run = nullptr;
        continue;
      }
      const Size size = characterSize(character);
      const bool newLine = x + size.width > kLineWidth;
      if (newLine) x = 0, y += kLineStep;
      if (!run || newLine) {
        out.items.push_back({Rect(x, y + 4, 0, 0), false, ""});
        // The pointer goes into a vector that may move its items when it grows, so it is taken
        // again after each push here and starts as null for each piece.
        run = &out.items.back();
      }
      run->text += character;
      run->frame.size.width += size.width;
      run->frame.size.height = std::max(run->frame.height(), size.height);
      x += size.width;
      placed(newLine);
    }
  }
  out.size = Size(width, height);
  return out;
}

// ---- times --------------------------------------------------------------------------------

bool showsTime(const std::string& time, const std::string& previous) {
  const auto now = platform::dates::parse(time, kTimeFormat);
  const auto before = platform::dates::parse(previous, kTimeFormat);
  // A time that does not parse shows no label, nor does a gap of exactly kTimeGap or a message
  // dated before the one above it.
  return now && before && *now - *before > kTimeGap;
}

std::string timeLabelText(const std::string& time, double now) {
  const im::ChatDay day = im::chatDay(time, now);
  std::string word;
  switch (day.kind) {
    case im::ChatDay::Kind::ShortDate:
      // An older day shows its date alone; the other kinds are followed by the clock.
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
  // Rounded up so that a fraction of a point does not cut the text.
  return std::ceil(platform::measureText(text, font).width);
}

// ---- kinds and sizes ------------------------------------------------------------------------

std::string kindText(const im::MessageRecord& record) {
  const std::string kind = record.msgType.value_or("");
  return kind.empty() ? "text" : kind;
}

// An empty side counts as received. Other odd values pass through unchanged, and layoutRow then
// draws nothing for them.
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
  // Such as "Cell_text_1": a cell is reused only for a row of the same kind and side.
  return "Cell_" + kindText(record) + "_" + sideText(record);
}

Size thumbnailSize(Size picture) {
  const double w = picture.width, h = picture.height;
  // Keeps the ratio below from dividing by zero.
  if (w <= 0 || h <= 0) return Size(0, 0);
  // Width is judged first: 220 by 110 becomes 110 by 55. Only narrower pictures are held to 90
  // high: 100 by 400 becomes 22 by 90. Smaller ones are not enlarged.
  if (w >= 110) return Size(110, std::trunc(110 / (w / h)));
  if (h >= 90) return Size(std::trunc(w / h * 90), 90);
  return Size(std::trunc(w), std::trunc(h));
}

// 65 for an empty clip, 5 more per second, 165 from 20 seconds on; a negative length counts as 0.
double voiceWidth(int seconds) { return seconds < 21 ? 65 + 5 * std::max(seconds, 0) : 165; }

std::string voiceLabel(int seconds) { return std::to_string(seconds) + "''"; }

// Without "||" the find gives npos and the whole message is the title.
std::string positionTitle(const std::string& msg) { return msg.substr(0, msg.find("||")); }

// ---- a row ----------------------------------------------------------------------------------

RowLayout layoutRow(const std::vector<im::MessageRecord>& records, size_t row, const RowInputs& in) {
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
  // In each drawn kind the row ends 30 below the bubble's foot. The avatar (30) and the name (20)
  // fill the last 50, so the avatar starts 20 above the bubble's foot; a new kind has to keep this
  // sum. For a text of height h, the bubble ends at T + h + 20 and the row at T + h + 50.
  const double top = T + 10;
  // An unknown side takes the Unknown branch, but out.kind still holds the record's kind.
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
      // The icon lies on the tail's side and the length on the other. An own clip of 5 seconds is
      // 90 wide: length at 0, icon at 60.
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
      // Leaves before the avatar, name and mark, which keep their defaults.
      return out;
  }
  // In a table 320 wide, Wc is 300: an own bubble ends at 260, a received one starts at 40.
  out.bubble = Rect(out.own ? Wc - kBubbleMargin - bubble.width : kBubbleMargin, top, bubble.width, bubble.height);
  out.cell = Rect(0, 0, in.tableWidth, out.height);
  out.container = Rect(10, 0, Wc, out.height);

  // The avatar at the foot of the row on its side, the tail towards it and
  // the name under it.
  out.avatar = Rect(out.own ? Wc - kAvatarSide : 0, out.height - 50, kAvatarSide, kAvatarSide);
  // Either way the tail reaches 6 points into the bubble: 254 to 264 against an edge at 260, or 36
  // to 46 against one at 40.
  out.tail = Rect(out.own ? out.avatar.x() - 16 : 36, out.avatar.y() + 11.7, 10, 10);
  out.name = Rect(out.avatar.x(), out.avatar.maxY(), kAvatarSide, 20);
  out.showsName = !in.singleChat && !out.own;
  if (out.showsName) out.nameText = record.resource;

  // Only "0" marks a failure; an empty value does not.
  out.failed = record.didFinish == "0";
  if (out.failed) {
    const double y = out.bubble.y() + (out.bubble.height() - kMarkSide) / 2;
    // The mark is 28 wide and stands 10 clear of the bubble, on the side away from the avatar.
    out.failMark = Rect(out.own ? out.bubble.x() - 38 : out.bubble.maxX() + 10, y, kMarkSide, kMarkSide);
  }
  return out;
}

}  // namespace nimbra::chat::cells
