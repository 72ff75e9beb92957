/*
 * Stateless helpers that turn a row's stored text, the clock and the current session into a time
 * line or a picture address. Times are compared by whole minutes, and unreadable ones yield no
 * label text rather than an error.
 */
#include "content/convo/RowLooks.h"

#include <cmath>

#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"

namespace nimbra::convo {

namespace {

const char* kMinuteFormat = "yyyy-MM-dd HH:mm";
const char* kSecondFormat = "yyyy-MM-dd HH:mm:ss";

// A receive time to the minute ("yyyy-MM-dd HH:mm", seconds ignored).
std::optional<double> minuteOf(const std::string& receiveTime) {
  // Sixteen characters reach just through the minutes; anything shorter counts as unreadable.
  if (receiveTime.size() < 16) return std::nullopt;
  return platform::dates::parse(receiveTime.substr(0, 16), kMinuteFormat);
}

}  // namespace

bool showsTimeLabel(const std::vector<MessageChatRow>& rows, size_t index) {
  // Answered before the bounds check, so index 0 gives true even for an empty list.
  if (index == 0) return true;
  if (index >= rows.size()) return false;
  const auto time = minuteOf(MessageChatRow::text(rows[index].receiveTime));
  std::optional<double> reference;
  if (index + 1 < rows.size()) {
    reference = minuteOf(MessageChatRow::text(rows[index + 1].receiveTime));
  } else {
    // The last row is compared with now, to the minute as well.
    reference = minuteOf(platform::dates::format(platform::Clock::now(), kMinuteFormat));
  }
  if (!time || !reference) return false;
  // Strictly more: 10:00:59 against 10:03:00 counts as 180 and shows nothing, against 10:04:00 as
  // 240 and shows. The absolute value also covers a row later than its successor.
  return std::fabs(*reference - *time) > kTimeGap;
}

std::string timeLabelText(const MessageChatRow& row) {
  const std::string receiveTime = MessageChatRow::text(row.receiveTime);
  if (row.isOwn()) {
    // Dropping the seconds makes 10:05:42 read 10:05:00.
    const auto minute = minuteOf(receiveTime);
    return minute ? platform::dates::format(*minute, kSecondFormat) : "";
  }
  const auto time = platform::dates::parse(receiveTime, kSecondFormat);
  return time ? platform::dates::format(*time, kSecondFormat) : "";
}

std::optional<std::string> pictureAddress(const std::string& reference, bool thumbnail) {
  if (reference.empty()) return std::nullopt;
  // Matches only at the start, so a path with "http" further in still goes through the server.
  if (reference.rfind("http", 0) == 0) return reference;
  const Session& data = Session::current();
  return ServerUrl(data.getBaseServerURL() + "downloadpic.do")
      .addSessionKey()
      .add("url", reference)
      .add("from", "orlith")
      .add("thumbnail", thumbnail ? "1" : "0")
      .render(data.login().resultServerSessionKey());
}

}  // namespace nimbra::convo
