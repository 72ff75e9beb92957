/*
 * Works out where the input bar, its panel and the face page stand, and how a backspace or a
 * tapped face edits the text. The transitions that return Effects change the public frames and
 * flags at once and leave the rest, such as notices and the keyboard, to the caller.
 * keyboardIsShow is read but not set here, so it must be current before a transition is called.
 * voiceChange() reaches rest through dismissKeyBoard() and keeps the typing frame in oldRect,
 * which plusAction() reads too.
 */
#include "chat/conversation/models/InputBarState.h"

#include <algorithm>

#include "im/MessageBody.h"
#include "platform/base/Strings.h"

namespace nimbra::chat {

using platform::Rect;
using platform::Size;

namespace {

std::string units(const std::string& text, size_t start, size_t length = std::string::npos) {
  return platform::utf16Substring(text, start, length);
}

// `text` without its UTF-16 units [from, to).
std::string without(const std::string& text, size_t from, size_t to) { return units(text, 0, from) + units(text, to); }

// UTF-16 units of the character that ends at `end` (2 for a surrogate pair).
size_t lastCharacterUnits(const std::string& text, size_t end) {
  // The last unit alone is half a surrogate pair when it cuts to nothing.
  return end >= 2 && units(text, end - 1, 1).empty() ? 2 : 1;
}

}  // namespace

InputBarState::InputBarState(Size host, std::string style) : host_(host), style_(std::move(style)) {
  bar = Rect(0, host_.height - kBarHeight, host_.width, kBarHeight);
  panel = panelDown();
  facePage = facePageDown();
  // Gives oldRect a usable height from the start.
  oldRect = bar;
}

// ---- frames ---------------------------------------------------------------------------

Rect InputBarState::restBar(double height) const {
  // For a host 480 high and a bar of 45 the top is at 435, or at 415 with the "creat" style.
  const double lift = style_ == kStyleCreat ? kCreatLift : 0;
  return Rect(0, host_.height - height - lift, host_.width, height);
}
Rect InputBarState::panelDown() const { return Rect(0, host_.height, host_.width, kPanelHeight); }
Rect InputBarState::panelUp() const { return Rect(0, host_.height - kPanelHeight, host_.width, kPanelHeight); }
// In the panel's coordinates, not the host's: a top of kPanelHeight puts the page just below the
// panel's own area.
Rect InputBarState::facePageDown() const { return Rect(0, kPanelHeight, host_.width, kPanelHeight); }
Rect InputBarState::facePageUp() const { return Rect(0, 0, host_.width, kPanelHeight); }

// Columns are 74 apart and rows 91: item 5 is in row 1, column 1, so its tile starts at (98, 116).
// Its caption starts at (86, 167), centred on the same x of 123.
Rect InputBarState::itemTile(int i) { return Rect(24 + (i % 4) * 74, 25 + (i / 4) * 91, 50, 50); }
Rect InputBarState::itemCaption(int i) { return Rect(12 + (i % 4) * 74, 76 + (i / 4) * 91, 74, 30); }

// The field keeps its place under the bar's top edge as the bar grows; the
// send key and the strip stay at the bar's foot, where they are at rest.
Rect InputBarState::textFieldFrame(Size barSize) {
  return Rect(77, (kBarHeight - 30) / 2 - 2.5, barSize.width - 147, barSize.height - kBarHeight + 30);
}
Rect InputBarState::talkStripFrame(Size barSize) {
  return Rect(77, barSize.height - kBarHeight + (kBarHeight - 30) / 2 - 2.5, barSize.width - 87, 35);
}
Rect InputBarState::sendKeyFrame(Size barSize) {
  return Rect(barSize.width - 60, barSize.height - kBarHeight + (kBarHeight - 30) / 2, 50, 30);
}

// ---- transitions ----------------------------------------------------------------------

InputBarState::Effects InputBarState::voiceChange() {
  Effects effects;
  effects.closeCopyMenu = true;
  if (voiceState == kTyping) {
    voiceState = kHoldToTalk;
    // Saved before the bar shrinks, since this frame brings back the typed text's height on the
    // way back to typing.
    oldRect = bar;
    bar = Rect(0, host_.height - kBarHeight, host_.width, kBarHeight);
    // Works on the one-line bar set above: it keeps that height, applies the style's lift and
    // lowers the panels. Its effects are copied one by one so that closeCopyMenu stays set.
    Effects rest = dismissKeyBoard();
    effects.notices = std::move(rest.notices);
    effects.resignKeyboard = rest.resignKeyboard;
  } else if (voiceState == kHoldToTalk) {
    voiceState = kTyping;
    bar = oldRect;
    effects.raiseKeyboard = true;
  }
  return effects;
}

InputBarState::Effects InputBarState::plusAction() {
  Effects effects;
  effects.closeCopyMenu = true;
  effects.slideDictationAway = true;
  // Holds for every path that leaves the panel up; the branch that lowers the panel clears it
  // again.
  faceboadrdshow = true;
  if (scrollboadrdshow) {
    // The face page goes back down and shows the items again; the panel
    // stays up.
    if (keyboardIsShow) return effects;
    facePage = facePageDown();
    scrollboadrdshow = false;
    return effects;
  }
  const double height = bar.height();
  if (keyboardIsShow) {
    // The panel takes the keyboard's place under the bar.
    bar = Rect(0, host_.height - height - kPanelHeight, host_.width, height);
    panel = panelUp();
    tooBarIsUP = true;
    effects.resignKeyboard = true;
    effects.notices.push_back({kShowFaceKeyboard, height});
  } else if (tooBarIsUP) {
    tooBarIsUP = false;
    bar = Rect(0, host_.height - height, host_.width, height);
    panel = panelDown();
    effects.notices.push_back({kHideFaceKeyboard, height});
    faceboadrdshow = false;
  } else {
    // Must be read before voiceState changes below. If the typing bar was 63 high and the strip's
    // is 45, the bar comes back at 63.
    tooBarIsUP = true;
    // From hold-to-talk the bar comes back at the height it had for typing.
    const double h = voiceState == kHoldToTalk ? oldRect.height() : height;
    bar = Rect(0, host_.height - kPanelHeight - h, host_.width, h);
    panel = panelUp();
    effects.notices.push_back({kShowFaceKeyboard, h});
    if (voiceState == kHoldToTalk) voiceState = kTyping;
  }
  return effects;
}

InputBarState::Effects InputBarState::disFaceKeyboard() {
  // With the keyboard up nothing changes, and no effects are returned in either case.
  if (!keyboardIsShow) {
    facePage = facePageUp();
    scrollboadrdshow = true;
  }
  return {};
}

InputBarState::Effects InputBarState::dismissKeyBoard() {
  Effects effects;
  bar = restBar(bar.height());
  panel = panelDown();
  facePage = facePageDown();
  // With the keyboard up the caller is asked only to resign it; the hide notice is issued here
  // only when there is no keyboard to lower.
  if (keyboardIsShow)
    effects.resignKeyboard = true;
  else
    effects.notices.push_back({kHideFaceKeyboard, std::nullopt});
  scrollboadrdshow = false;
  faceboadrdshow = false;
  tooBarIsUP = false;
  return effects;
}

InputBarState::Effects InputBarState::textHeightChanged(double fieldHeight, double newHeight) {
  // Negative when the field grows: from 30 to 48 gives -18, so the bar's top rises by 18 and its
  // height goes from 45 to 63. Adding d to the top and taking it from the height keeps the bottom
  // edge still.
  const double d = static_cast<double>(static_cast<float>(fieldHeight - newHeight));
  bar = Rect(bar.x(), bar.y() + d, bar.width(), bar.height() - d);
  Effects effects;
  effects.notices.push_back({kShowFaceKeyboard, bar.height()});
  return effects;
}

// The flags decide which frames move, so they are cleared last. The bar and tooBarIsUP are left as
// they are.
void InputBarState::closePanels() {
  if (faceboadrdshow) panel = panelDown();
  if (scrollboadrdshow) facePage = facePageDown();
  faceboadrdshow = false;
  scrollboadrdshow = false;
}

void InputBarState::setHost(Size host) {
  host_ = host;
  bar = restBar(bar.height());
  // Only the height of the saved typing frame survives; its position and width follow the new
  // host.
  oldRect = Rect(0, host_.height - oldRect.height(), host_.width, oldRect.height());
  panel = panelDown();
  facePage = facePageDown();
  faceboadrdshow = scrollboadrdshow = tooBarIsUP = false;
}

// ---- editing ---------------------------------------------------------------------------

bool InputBarState::isFaceName(const std::string& text) {
  for (const im::Emoticon& face : im::emoticons())
    if (text == face.name) return true;
  return false;
}

InputBarState::Edit InputBarState::deleteWords(const std::string& text, size_t caret) {
  const size_t length = platform::utf16Length(text);
  // A caret past the end counts as the end, which keeps the subtractions below in range.
  const size_t c = std::min(caret, length);
  if (c == 0) return {text, 0};
  // The longer name is tried first. With two letters, a 4-unit name and the caret at 6, units 2 to
  // 6 go and the caret lands at 2.
  for (size_t n : {size_t{4}, size_t{3}})
    if (c >= n && isFaceName(units(text, c - n, n))) return {without(text, c - n, c), c - n};
  const size_t one = lastCharacterUnits(text, c);
  return {without(text, c - one, c), c - one};
}

std::string InputBarState::selectedFace(const std::string& text, const std::string& word) {
  if (word != kDeleteWord) return text + word;
  const size_t length = platform::utf16Length(text);
  for (size_t n : {size_t{4}, size_t{3}})
    if (length >= n && isFaceName(units(text, length - n))) return units(text, 0, length - n);
  // Needed before the last line, where taking a character's units from a length of 0 would wrap
  // around.
  if (length == 0) return text;
  return units(text, 0, length - lastCharacterUnits(text, length));
}

bool InputBarState::scrollsAfterHeightChange(const std::string& text, size_t caret) {
  const size_t length = platform::utf16Length(text);
  if (length < 4) return false;
  // Each tail runs to the end of the text, not just to the caret. One letter and a 3-unit name
  // with the caret at 4 match from unit 1; the same name alone is stopped by the length check.
  return (caret >= 4 && isFaceName(units(text, caret - 3))) || (caret >= 5 && isFaceName(units(text, caret - 4)));
}

// ---- the face page ------------------------------------------------------------------------

namespace faces {

Rect cellFrame(int cell, Size face, Size page) {
  const int row = cell / 7, column = cell % 7;
  // Seven columns leave six gaps, and three rows leave two. With 28-point faces on a page of 316
  // by 186 the gaps are 20 and 51, so cell 8 (row 1, column 1) starts at (48, 79).
  const double x = column * face.width + column * (page.width - 7 * face.width) / 6;
  const double y = row * face.height + row * (page.height - 3 * face.height) / 2;
  return Rect(x, y, face.width, face.height);
}

std::string wordOfCell(int cell) {
  const auto& table = im::emoticons();
  // Cell 20 is the delete key even if the table has an entry there, and a cell outside the table
  // also reports the delete word. selectedFace() takes either result as its word.
  if (cell >= 0 && cell < static_cast<int>(table.size()) && cell != kDeleteCell) return table[static_cast<size_t>(cell)].name;
  return InputBarState::kDeleteWord;
}

}  // namespace faces

}  // namespace nimbra::chat
