#pragma once
// The popup over the photo button of an item's conversation page
// (MessageChatViewController): the camera and the photo album, each a
// button with its icon and its title over the popup's picture. The page
// shows and hides it; `chosen` hears which button was pressed (true for
// the camera), for as long as `actions` holds the presses.
#include <functional>

#include "platform/base/Subscription.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace nimbra {

platform::View::Ptr makeMessageChatPhotoPopup(const platform::Rect& frame, std::function<void(bool camera)> chosen,
                                              platform::SubscriptionSet& actions);

}  // namespace nimbra
