#pragma once
// What a conversation's rows need of their records' bytes that is too slow
// for the main thread: the pictures decoded (for their thumbnails and
// their sizes) and the clips' lengths. Each is worked out once per record
// in the background (pictures on the server pictures' queue, within its
// decode bounds; clips on a queue of their own) and kept; when one
// arrives, `changed` is called on the main thread so that the screen lays
// its rows out again.
//
// A record is known by its id, its time and the length of its bytes. A
// picture that does not decode or passes the budget stays failed: its row
// shows the placeholder, and the stored record is left as it is.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "im/ChatTypes.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"

namespace nimbra::chat {

class MessageMedia {
 public:
  explicit MessageMedia(std::function<void()> changed);
  ~MessageMedia();

  struct Picture {
    enum class State { Pending, Ready, Failed } state = State::Pending;
    platform::Image::Ptr image;  // reduced to what a thumbnail shows
    platform::Size size;         // the picture's own size (points)
  };
  // The picture of a picture record; the first ask starts its decode.
  const Picture& picture(const im::MessageRecord& record);
  // The picture's size once decoded; nullopt while pending or failed.
  std::optional<platform::Size> pictureSize(const im::MessageRecord& record);
  // Whole seconds of a voice record's clip (0 until known, or when it is
  // no clip); the first ask starts its measuring.
  int clipSeconds(const im::MessageRecord& record);

  // Waits until the decodes and measures handed to the background are done
  // (tests; their answers then wait on the main queue). The limit only
  // guards against a hang: a loaded machine under a sanitizer needs tens
  // of seconds for a clip and a few photos.
  static bool waitForBackground(double timeout = 120.0);

 private:
  static std::string keyOf(const im::MessageRecord& record, const std::optional<std::string>& bytes);
  std::function<void()> changed_;
  std::map<std::string, Picture> pictures_;
  std::map<std::string, platform::Subscription> decodes_;
  std::map<std::string, std::optional<int>> seconds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::chat
