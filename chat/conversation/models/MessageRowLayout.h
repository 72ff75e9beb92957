#pragma once
// Where everything of one conversation row stands, without a view: the
// row's kind and side, its reuse identifier, its height, the frame of every
// view of the cell, the time label's text, the voice bubble's width and
// label, the picture's thumbnail and the text laid out into face slots and
// character runs. The cells (MessageCells.cpp) only put views where this
// says; tests drive it with records and a fixed now.
//
// Frames are in the cell's container (the cell less 10 points each side),
// except `cell` and `container` themselves, and the content views', which
// are in their parents as the cell nests them.
//
// Texts are measured with the platform's Pango metrics, a character at a
// time as the bubble draws them; widths are kept per character, so a long
// conversation measures each character once. A text is laid out up to the
// bubble's bounds (kBubbleCharacters, kBubbleLines), so its length costs
// nothing beyond them. Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "im/ChatTypes.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::chat::cells {

// ---- the pieces of a text -------------------------------------------------------------

// Splits a text into plain pieces and bracketed face names, in order. A
// "]" before the first "[" belongs to the plain text before it, and a "["
// with no "]" after it leaves the rest plain; the remaining text is the
// last piece, also when it is empty.
std::vector<std::string> splitText(const std::string& text);

// Lines are 28 points apart and at most 196 wide; faces take 28-point slots.
inline constexpr double kLineWidth = 196;
inline constexpr double kLineStep = 28;
inline constexpr double kFaceSide = 28;
inline constexpr double kTextSize = 17;

// How much of a text a bubble shows. A chat text may be a megabyte (the
// body reader's bound); laid out whole it made a bubble a million points
// tall that took seconds and a hundred megabytes to open. A bubble shows
// the text's first kBubbleCharacters characters (as a reader counts them:
// a letter with its accents, an emoji sequence), on at most kBubbleLines
// lines: 40 lines are 1,120 points, two screens of the phone, and about as
// much text as a screen-sized reply holds. A longer text ends in "…" after
// the last character that fits, and its whole text opens on a page of its
// own (WholeTextViewController); copy and forward take the whole text.
// So a bubble costs the same to lay out and draw whatever its text's
// length.
inline constexpr size_t kBubbleCharacters = 1000;
inline constexpr int kBubbleLines = 40;
// One character longer than this (only a pile of combining marks gets
// there: the longest emoji sequences take about 35 bytes) shows its first
// code points that fit, and counts as cut.
inline constexpr size_t kCharacterBytes = 64;
inline constexpr const char* kEllipsis = "…";

struct TextItem {
  platform::Rect frame;
  // A face: its name without the brackets (its picture may be missing:
  // then the slot stays empty). Else a run of characters on one line.
  bool face = false;
  std::string text;
};

struct TextLayout {
  platform::Size size;
  std::vector<TextItem> items;
  // The bubble shows less than the text: it ends in "…" (the last run's
  // last character) and the whole text is a tap away.
  bool cut = false;
};

// Lays `text` out as the bubble shows it: faces in slots, characters one
// after the other, a character or face that would pass 196 points starts a
// new line, and so does a line break of the text (which is not drawn). The
// width is 196 once a line was wrapped, else the widest line's reach; the
// height 28 per line up to the last that holds anything. An empty text is
// 0 × 0. Up to the bubble's bounds (kBubbleCharacters, kBubbleLines):
// beyond them the text is cut between two characters and "…" ends the
// last line (characters go from its end until it fits).
TextLayout layoutText(const std::string& text);

// ---- times ---------------------------------------------------------------------------------

// Whether a row shows a time label: more than three minutes after the row
// before (an earlier or unreadable time shows none).
bool showsTime(const std::string& time, const std::string& previous);
// The label's text at `now`: "yy-MM-dd" for a future or more than five
// days old time, else the day's word ("Today", "Yesterday", a weekday,
// localised) followed by "HH:mm".
std::string timeLabelText(const std::string& time, double now);

// ---- kinds and sizes --------------------------------------------------------------------

enum class Kind { Text, Picture, Voice, Position, Unknown };

// "text" (also an empty kind), "image", "voice", "location"; anything else
// is Unknown and draws nothing.
Kind kindOf(const im::MessageRecord& record);
// The kind and side as the reuse identifier names them ("" kind: "text",
// "" side: "0").
std::string kindText(const im::MessageRecord& record);
std::string sideText(const im::MessageRecord& record);
// "Cell_<kind>_<side>": a reused cell always had the same kind and side.
std::string reuseIdentifier(const im::MessageRecord& record);

// The thumbnail of a picture of `picture` points: 110 wide at most for a
// picture as wide or wider, else 90 high at most; whole points.
platform::Size thumbnailSize(platform::Size picture);
// A voice bubble's width for a clip of `seconds` whole seconds, and its label.
double voiceWidth(int seconds);
std::string voiceLabel(int seconds);
// The title of a position ("msg" before its first "||").
std::string positionTitle(const std::string& msg);

// ---- a row -----------------------------------------------------------------------------------

// What a row needs besides its record: the decoded picture's size (nullopt
// while it decodes or when it does not: the placeholder's size stands in),
// the clip's whole seconds, and the chat's kind.
struct RowInputs {
  double tableWidth = 320;
  double now = 0;
  bool singleChat = true;
  std::optional<platform::Size> pictureSize;
  int voiceSeconds = 0;
};

// The thumbnail a picture that is not (yet) decoded takes.
inline constexpr platform::Size kPendingPicture{90, 90};

struct RowLayout {
  Kind kind = Kind::Unknown;
  bool own = false;
  // False for an "isfromme" other than "1", "0" or "": such a row is 0 high.
  bool knownSide = true;
  std::string reuseIdentifier;

  double timeOffset = 0;  // T: 25 with a time label, else 0
  double height = 0;      // H
  bool showsTime = false;
  std::string timeText;

  platform::Rect cell, container;
  platform::Rect timeLabel;  // empty when hidden
  platform::Rect avatar;     // also the avatar button's
  platform::Rect tail;
  platform::Rect name;       // under the avatar
  bool showsName = false;    // received rows of a multi-person chat
  std::string nameText;

  platform::Rect bubble;
  platform::Rect content;  // in the bubble
  // Picture and position: the picture view in the content view, and its
  // button; position: the address label on the map picture.
  platform::Rect picture, pictureButton, addressLabel;
  // Voice: the duration label and the icon in the content view.
  platform::Rect durationLabel, voiceIcon;
  std::string durationText;

  TextLayout text;
  platform::Size thumbnail;
  std::string placeTitle;

  // Not sent (written offline, not yet acknowledged) or refused by the
  // server: the mark beside the bubble, which offers to send it again.
  bool failed = false;
  platform::Rect failMark;
  // The server's refusal in words ("" when it was not refused): the mark's
  // label, and what the offer to send it again says first.
  std::string failureReason;
};

// The layout of row `row` of `records` (the one before decides the time label).
RowLayout layoutRow(const im::MessageRows& records, size_t row, const RowInputs& inputs);

// The time label's font and its colour scheme are the cells'; its width is
// measured here (Helvetica 10, one line).
double timeTextWidth(const std::string& text);

}  // namespace nimbra::chat::cells
