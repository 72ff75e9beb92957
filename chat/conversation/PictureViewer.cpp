/*
 * Decodes a chat's stored pictures on a serial queue and opens a viewer at the tapped one. open()
 * takes the stored bytes and the index on the calling thread; the reply wraps the decoded images
 * as photos and passes the viewer to show_. The counter opening_ ties a reply to its tap, so a
 * slow decode for an older tap is dropped when it lands. The reply holds only a weak pointer, so a
 * shared_ptr must own the object before open() is called.
 */
#include "chat/conversation/PictureViewer.h"

#include "chat/conversation/models/MessageRowLayout.h"
#include "content/PicturesViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBudget.h"
#include "platform/ui/Photo.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

namespace {

platform::SerialQueue& viewerQueue() {
  // Never deleted, so no static destructor takes the queue away while a decode is still on it.
  static auto* queue = new platform::SerialQueue("chat picture viewer");
  return *queue;
}

}  // namespace

size_t PictureViewer::viewerIndex(const std::vector<std::string>& stored, const std::string& tapped) {
  // The last equal picture wins; a picture the store lacks opens the first.
  size_t index = 0;
  for (size_t i = 0; i < stored.size(); ++i)
    if (stored[i] == tapped) index = i;
  return index;
}

void PictureViewer::open(im::Conversation& conversation, const im::MessageRecord& record) {
  if (cells::kindOf(record) != cells::Kind::Picture) return;
  std::vector<std::string> stored = conversation.pictures();
  if (stored.empty()) return;
  const size_t index = viewerIndex(stored, record.imageData.value_or(""));
  platform::DecodeLimits limits;
  limits.fit = platform::Size(platform::Screen::width() * 2, platform::Screen::height() * 2);
  limits.shared = &platform::PixelBudget::pictures();
  const uint64_t opening = ++opening_;
  std::weak_ptr<PictureViewer> weak = weak_from_this();
  struct Decoded {
    std::vector<platform::Image::Ptr> pictures;
    size_t index = 0;
  };
  platform::postTaskAndReply(
      &viewerQueue(),
      [stored = std::move(stored), index, limits]() {
        Decoded out;
        for (size_t i = 0; i < stored.size(); ++i) {
          auto picture = platform::Image::decode(stored[i], limits);
          // A picture that does not decode or passes the budget is left out.
          if (!picture.ok()) continue;
          // The index shifts by the pictures left out before it: with three stored, the first
          // undecodable and the third tapped, 2 becomes 1. If the tapped one is itself left out,
          // the index stays 0.
          if (i == index) out.index = out.pictures.size();
          out.pictures.push_back(*picture);
        }
        return out;
      },
      [weak, opening](Decoded decoded) {
        auto s = weak.lock();
        // Only the newest tap opens the viewer.
        if (!s || opening != s->opening_ || decoded.pictures.empty()) return;
        std::vector<platform::Photo::Ptr> photos;
        for (const auto& picture : decoded.pictures) photos.push_back(platform::Photo::photoWithImage(picture));
        if (s->show_) s->show_(PicturesViewController::initWithPhotos(std::move(photos), decoded.index));
      });
}

bool PictureViewer::waitForViewer(double timeout) { return viewerQueue().waitIdle(timeout); }

}  // namespace nimbra::chat
