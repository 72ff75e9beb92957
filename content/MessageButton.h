#pragma once
// A button that carries the data of one message bubble, so that the handler
// of a tap acts on the message without looking it up again. The module-item
// conversation and the chat conversation fill the fields when they build a
// table cell and read them in their tap handlers; the button itself does
// nothing with them.
//
// Every field is empty after creation: texts "", no picture, no bytes, a
// null dictionary and speechIndex 0.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace nimbra {

class MessageButton : public platform::Button {
 public:
  using Ptr = std::shared_ptr<MessageButton>;

  explicit MessageButton(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "MessageButton"; }

  // The picture of a picture message: for an own message the picture
  // itself, for a received one without an address a placeholder.
  platform::Image::Ptr img;
  // The download address of a received picture.
  std::string imgurl;
  // What the tap handler needs: the clip key of a voice message, the text of
  // a text message on a resend button, the person id on an avatar button.
  std::string speechID;
  // On an avatar button: the name handed to the person card.
  std::string speechDataStr;
  // "1" for a message of the current user, "0" for a received one.
  std::string isFromMe;
  // A payload a tap handler hands on unchanged.
  platform::Value dataDict;
  // On a resend button: "0" text, "1" picture, "2" voice.
  std::string mesType;
  // The message's id.
  std::string row;
  // The message's receive time, its key in the conversation's store and list.
  std::string receiveTime;
  // The bytes of a voice clip held on the device; nullopt when none.
  std::optional<std::string> multiData;
  // The module address of the conversation the bubble belongs to.
  std::string group;
  std::string module;
  std::string scope;
  // The view in a voice bubble that shows, and animates, the voice symbol.
  std::shared_ptr<platform::ImageView> voiceIcon;
  // Position of a voice message in the chat screen's table plus one (0 means
  // no clip is playing).
  long speechIndex = 0;
  // A voice button's play action: it goes with the button from cell to
  // cell as its row scrolls away and back, and ends with it.
  platform::Subscription playAction;
};

}  // namespace nimbra
