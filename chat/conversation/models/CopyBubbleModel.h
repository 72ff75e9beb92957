#pragma once
// The copy / forward bubble of the conversation screen, without its views:
// a long press on a text message raises it above the message's bubble with
// the message's text (emoticons by their bracketed names) ready to copy or
// forward; most other touches close it again. Only a record whose kind is
// exactly "text" raises it: a picture, a clip, a position or a record of no
// kind has no text to copy.
//
// Main thread only.
#include <limits>
#include <optional>
#include <string>

#include "im/ChatTypes.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::chat {

class CopyBubbleModel {
 public:
  static constexpr double kWidth = 115;
  static constexpr double kHeight = 45;
  // Each half is one button: copy on the left, forward from here on.
  static constexpr double kHalf = 57;
  // The bubble stands this far above the pressed message's top.
  static constexpr double kAbove = 65;

  // A long press on the bubble of `record`, framed at `bubble` (in the
  // coordinates the copy bubble is placed in): the copy bubble's frame,
  // with its text kept (the whole text, also of a bubble that shows it
  // cut); none, and nothing changed, for a record that is no text. The
  // frame's top is `highest` at least: above a bubble taller than the
  // screen, whose top is scrolled away, it stays in sight.
  std::optional<platform::Rect> pressed(const im::MessageRecord& record, const platform::Rect& bubble,
                                        double highest = -std::numeric_limits<double>::infinity());
  // Closes the bubble; whether it was open.
  bool close();
  // Copy hides the bubble but keeps it raised until the next closing.
  void copied() { shown_ = false; }

  // Raised by a long press and not closed since.
  bool isLongPress() const { return isLongPress_; }
  // Drawn now.
  bool shown() const { return shown_; }
  // The text of the message pressed last.
  const std::string& pasteWord() const { return pasteWord_; }
  const platform::Rect& frame() const { return frame_; }

 private:
  bool isLongPress_ = false;
  bool shown_ = false;
  std::string pasteWord_;
  platform::Rect frame_;
};

}  // namespace nimbra::chat
