#pragma once
// The popup over the photo button of an item's conversation page
// (MessageChatViewController): the camera and the photo album, each a
// button with its icon and its title over the popup's picture. The page
// shows and hides it; `chosen` hears which button was pressed (true for
// the camera), for as long as `actions` holds the presses. The popup knows
// nothing of the page: its tags and pictures are its own.
//
// Most visits never open the popup: it is built bare, its pictures decoded
// aside meanwhile, and dressed when first shown.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace nimbra {

class MessageChatPhotoPopup : public platform::View {
 public:
  // The tags of the two buttons.
  static constexpr int kCameraTag = 1;
  static constexpr int kAlbumTag = 2;
  // Its pictures (our own artwork in the bundle).
  struct Pictures {
    static constexpr const char* kPhotoPopup = "convo_photo_popup.png";
    static constexpr const char* kCamera = "convo_camera.png";
    static constexpr const char* kAlbum = "convo_album.png";
    static constexpr const char* kPressed = "convo_pressed.png";
  };

  using View::View;
  std::string className() const override { return "MessageChatPhotoPopup"; }
  // Puts the pictures on (once): the popup is about to show.
  void showPictures();
  bool showsPictures() const { return pictured_; }
  // Every picture the popup shows.
  static std::vector<std::string> pictureNames();

 private:
  friend std::shared_ptr<MessageChatPhotoPopup> makeMessageChatPhotoPopup(const platform::Rect&,
                                                                          std::function<void(bool)>,
                                                                          platform::SubscriptionSet&);
  std::shared_ptr<platform::ImageView> background_;
  struct Choice {
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::ImageView> icon;
    const char* picture;
  };
  std::vector<Choice> choices_;
  bool pictured_ = false;
};

// The popup, hidden and bare; its pictures start decoding aside.
std::shared_ptr<MessageChatPhotoPopup> makeMessageChatPhotoPopup(const platform::Rect& frame,
                                                                std::function<void(bool camera)> chosen,
                                                                platform::SubscriptionSet& actions);

}  // namespace nimbra
