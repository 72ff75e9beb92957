/*
 * Raises a small bubble over a pressed text message, keeping its words and frame, and lowers it
 * again on closing.
 */
#include "chat/conversation/models/CopyBubbleModel.h"

#include <algorithm>

namespace nimbra::chat {

std::optional<platform::Rect> CopyBubbleModel::pressed(const im::MessageRecord& record, const platform::Rect& bubble,
                                                       double highest) {
  if (record.msgType.value_or("") != "text") return std::nullopt;
  pasteWord_ = record.msg.value_or("");
  isLongPress_ = true;
  shown_ = true;
  frame_ = platform::Rect(bubble.midX() - kHalf, std::max(bubble.y() - kAbove, highest), kWidth, kHeight);
  return frame_;
}

bool CopyBubbleModel::close() {
  // Either flag counts: after copied() only isLongPress_ is still set, and that bubble still has
  // to be closed.
  const bool wasOpen = isLongPress_ || shown_;
  isLongPress_ = false;
  shown_ = false;
  return wasOpen;
}

}  // namespace nimbra::chat
