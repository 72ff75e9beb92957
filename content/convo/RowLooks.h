#pragma once
// What the item conversation's rows show that a row does not say by
// itself, decided without views (MessageChatRows fills its cells with it):
// which rows carry a time line and what it reads, and where a received
// picture is fetched from.
//
// A row shows its time when it is the first, or when it lies more than
// kTimeGap seconds (counted to the minute) from the row after it; the last
// row is compared with now. The user's own rows read their time to the
// minute, the other person's to the second as the server wrote it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "content/MessageChatStore.h"

namespace nimbra::convo {

// Two rows further apart than this (in seconds, to the minute) each show
// their time.
inline constexpr double kTimeGap = 180;

// Whether row `index` of `rows` shows its time line.
bool showsTimeLabel(const std::vector<MessageChatRow>& rows, size_t index);
// The time line of `row` ("" when its time cannot be read).
std::string timeLabelText(const MessageChatRow& row);
// The address of a picture the server refers to (an address of its own, or
// a reference fetched through the server with the session's key); nullopt
// for no reference.
std::optional<std::string> pictureAddress(const std::string& reference, bool thumbnail);

}  // namespace nimbra::convo
