#include "chat/conversation/MessageMedia.h"

#include <cmath>

#include "platform/device/Audio.h"
#include "widgets/ServerImage.h"

namespace nimbra::chat {

namespace {

// Pictures decode to at most what a thumbnail shows at two pixels a point:
// 110 points wide, 90 high for a narrow one.
constexpr platform::Size kThumbnailPixels{220, 180};

platform::SerialQueue& clipQueue() {
  // Process-long, as the pictures' queue; one clip at a time.
  static auto* queue = new platform::SerialQueue("chat clip lengths", platform::QueuePriority::Background);
  return *queue;
}

}  // namespace

MessageMedia::MessageMedia(std::function<void()> changed) : changed_(std::move(changed)) {}

MessageMedia::~MessageMedia() { *alive_ = false; }

std::string MessageMedia::keyOf(const im::MessageRecord& record, const std::optional<std::string>& bytes) {
  return "chat-record:" + record.id + "|" + record.receiveTime + "|" + std::to_string(bytes ? bytes->size() : 0);
}

const MessageMedia::Picture& MessageMedia::picture(const im::MessageRecord& record) {
  const std::string key = keyOf(record, record.imageData);
  auto [it, fresh] = pictures_.try_emplace(key);
  if (!fresh) return it->second;
  if (!record.imageData || record.imageData->empty()) {
    it->second.state = Picture::State::Failed;
    return it->second;
  }
  // The answer may come at once (kept in memory) or on a later turn;
  // only a later one changes what the rows showed.
  auto alive = alive_;
  auto atOnce = std::make_shared<bool>(true);
  auto sub = ServerImageManager::shared().decode(
      *record.imageData, key, kThumbnailPixels, [this, alive, atOnce, key](const platform::Image::Ptr& image) {
        if (!*alive) return;
        Picture& p = pictures_[key];
        p.state = image ? Picture::State::Ready : Picture::State::Failed;
        p.image = image;
        if (image) p.size = image->size();
        decodes_.erase(key);
        if (!*atOnce && changed_) changed_();
      });
  *atOnce = false;
  if (pictures_[key].state == Picture::State::Pending) decodes_[key] = std::move(sub);
  return pictures_[key];
}

std::optional<platform::Size> MessageMedia::pictureSize(const im::MessageRecord& record) {
  const Picture& p = picture(record);
  if (p.state != Picture::State::Ready) return std::nullopt;
  return p.size;
}

int MessageMedia::clipSeconds(const im::MessageRecord& record) {
  const std::string key = keyOf(record, record.speechData);
  auto [it, fresh] = seconds_.try_emplace(key);
  if (!fresh) return it->second.value_or(0);
  if (!record.speechData || record.speechData->empty()) {
    it->second = 0;
    return 0;
  }
  auto alive = alive_;
  platform::postTaskAndReply(
      &clipQueue(),
      [bytes = *record.speechData]() {
        auto audio = platform::decodeMp3(bytes);
        // Whole seconds, cut towards zero; a clip that does not decode is 0.
        return audio ? static_cast<int>(std::trunc(audio->duration())) : 0;
      },
      [this, alive, key](int seconds) {
        if (!*alive) return;
        seconds_[key] = seconds;
        if (seconds > 0 && changed_) changed_();
      });
  return 0;
}

bool MessageMedia::waitForBackground(double timeout) {
  return clipQueue().waitIdle(timeout) && ServerImageManager::waitForBackground(timeout);
}

}  // namespace nimbra::chat
