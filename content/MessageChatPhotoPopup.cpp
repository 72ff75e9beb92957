/*
 * Builds a hidden popup with two buttons and reports a press on either through one callback,
 * telling them apart by a flag. Building and dressing are separate: the factory lays out the views
 * and starts preloading the pictures, while showPictures assigns them later. The link between the
 * two is the list of choices, which keeps each button and icon with the name of its picture.
 * showPictures therefore has to run before the popup is shown, or it appears with titles only.
 */
#include "content/MessageChatPhotoPopup.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra {

using platform::Color;
using platform::Image;
using platform::Rect;

namespace {

// Texts of the localisation table.
constexpr const char* kTakePhotosText = "Take photos";
constexpr const char* kOpenAlbumText = "Open photo album";

}  // namespace

void MessageChatPhotoPopup::showPictures() {
  // Later calls return at once, so this can be called at each showing without assigning the
  // pictures again.
  if (pictured_) return;
  pictured_ = true;
  background_->setImage(Image::named(Pictures::kPhotoPopup));
  for (const Choice& choice : choices_) {
    choice.button->setBackgroundImage(Image::named(Pictures::kPressed), platform::ControlState::Highlighted);
    choice.icon->setImage(Image::named(choice.picture));
  }
}

std::vector<std::string> MessageChatPhotoPopup::pictureNames() {
  // Has to name what showPictures puts on; a picture left out here would not be preloaded.
  return {Pictures::kPhotoPopup, Pictures::kPressed, Pictures::kCamera, Pictures::kAlbum};
}

std::shared_ptr<MessageChatPhotoPopup> makeMessageChatPhotoPopup(const Rect& frame,
                                                                std::function<void(bool camera)> chosen,
                                                                platform::SubscriptionSet& actions) {
  platform::preloadNamedImages(MessageChatPhotoPopup::pictureNames());
  auto popup = std::make_shared<MessageChatPhotoPopup>(frame);
  popup->setBackgroundColor(Color::clear());
  popup->background_ = std::make_shared<platform::ImageView>(Rect(0, 0, frame.width(), frame.height()));
  popup->addSubview(popup->background_);
  struct Choice {
    int tag;
    double x;
    const char* icon;
    Rect iconFrame;
    const char* title;
  };
  using Popup = MessageChatPhotoPopup;
  const Choice choices[] = {{Popup::kCameraTag, 15, Popup::Pictures::kCamera, Rect(10, 10, 44, 32), kTakePhotosText},
                            {Popup::kAlbumTag, 82, Popup::Pictures::kAlbum, Rect(10, 10, 41, 32), kOpenAlbumText}};
  for (const Choice& choice : choices) {
    // The buttons are 62 wide and start at 15 and 82, so the first ends at 77 and leaves a gap of
    // 5. Inside, the icon ends at 42, where the title begins.
    auto button = std::make_shared<platform::Button>(Rect(choice.x, 4, 62, 62));
    button->setTag(choice.tag);
    auto icon = std::make_shared<platform::ImageView>(choice.iconFrame);
    // Icon and title take no touches, so a press on them reaches the button below.
    icon->setUserInteractionEnabled(false);
    popup->choices_.push_back({button, icon, choice.icon});
    button->addSubview(icon);
    auto label = std::make_shared<platform::Label>(Rect(0, 42, 62, 20));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::named("Helvetica", 11));
    label->setTextColor(Color::white());
    label->setShadowColor(Color::black().withAlpha(0.15));
    label->setShadowOffset(platform::Size(1, 1));
    label->setText(platform::localizedString(choice.title));
    // Longer translations shrink a little rather than lose their end.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.75);
    label->setUserInteractionEnabled(false);
    button->addSubview(label);
    const bool camera = choice.tag == Popup::kCameraTag;
    // Each button keeps its own copy of the callback and of the flag. The caller has to hold on to
    // the actions for as long as presses should be heard.
    actions += button->addTarget([chosen, camera](platform::Control&) { chosen(camera); },
                                 platform::ControlEvent::TouchUpInside);
    popup->addSubview(button);
  }
  popup->setHidden(true);
  return popup;
}

}  // namespace nimbra
