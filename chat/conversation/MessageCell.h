#pragma once
// One row of the conversation drawn as a bubble: a fixed tree of views made
// once per kind and side (the reuse identifier names both), found again by
// their members (and by their tags, which the views carry as well), and
// placed anew at every display from the row's layout (MessageRowLayout).
// The cell loads nothing itself: the screen hands it the avatar, the
// picture and the voice button.
#include <memory>
#include <string>
#include <vector>

#include "chat/conversation/models/MessageRowLayout.h"
#include "content/MessageButton.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace nimbra::chat {

namespace celltag {
inline constexpr int kContainer = 1001;
inline constexpr int kAvatar = 1002;
inline constexpr int kAvatarButton = 1003;
inline constexpr int kName = 1004;
inline constexpr int kBubble = 1005;
inline constexpr int kTail = 1006;
inline constexpr int kTime = 1007;
inline constexpr int kContent = 1008;
inline constexpr int kPicture = 1009;
inline constexpr int kPictureButton = 2001;
inline constexpr int kDuration = 2002;
inline constexpr int kVoiceIcon = 2003;
inline constexpr int kAddress = 2005;
inline constexpr int kMapButton = 2006;
inline constexpr int kVoiceButton = 2007;
inline constexpr int kFailMark = 2008;
// Over a text cut at the bubble's bounds: a tap opens the whole text.
inline constexpr int kWholeText = 2009;
}  // namespace celltag

// Pictures of the bubbles (our own artwork in the bundle).
namespace cellpictures {
inline constexpr const char* kAvatar = "main_user_avatar.png";
inline constexpr const char* kOwnTail = "bulle222.png";
inline constexpr const char* kPeerTail = "bulle111.png";
inline constexpr const char* kFailMark = "MessageSendFail_ios7.png";
inline constexpr const char* kMap = "map_located.png";
inline constexpr const char* kPicturePlaceholder = "chat_picture_placeholder.png";
}  // namespace cellpictures

class MessageCell : public platform::TableViewCell {
 public:
  using Ptr = std::shared_ptr<MessageCell>;
  MessageCell(const std::string& reuseIdentifier, cells::Kind kind, bool own, double width);
  std::string className() const override { return "MessageCell"; }

  cells::Kind kind() const { return kind_; }
  bool own() const { return own_; }

  // Places every view where `layout` says and shows its texts; the text
  // bubble's characters and faces are built again; the failure mark is
  // taken away and, for a row not sent, put back.
  void place(const cells::RowLayout& layout);
  // The faces of the text drawn last, in order (an empty slot has no picture).
  const std::vector<std::shared_ptr<platform::ImageView>>& faces() const { return faces_; }
  // The failure mark now (null when the row was sent).
  std::shared_ptr<platform::Button> failMark() const;

  platform::View::Ptr container, bubble, content;
  std::shared_ptr<platform::ImageView> avatar, tail;
  std::shared_ptr<platform::Button> avatarButton;
  std::shared_ptr<platform::Label> name, time;
  // Pictures and positions.
  std::shared_ptr<platform::ImageView> picture;
  std::shared_ptr<platform::Button> pictureButton, mapButton;
  std::shared_ptr<platform::Label> address;
  // Voice clips; the voice button may move to another cell while it plays.
  std::shared_ptr<platform::Label> duration;
  std::shared_ptr<platform::ImageView> voiceIcon;
  MessageButton::Ptr voiceButton;
  // Texts: covers a bubble whose text is cut (empty and hidden otherwise).
  std::shared_ptr<platform::Button> wholeTextButton;

  // Actions of this display (replaced at every display).
  platform::Subscription avatarAction, failAction, pressAction, wholeTextAction;

 private:
  void buildText(const cells::TextLayout& text);
  cells::Kind kind_;
  bool own_;
  std::vector<std::shared_ptr<platform::ImageView>> faces_;
};

}  // namespace nimbra::chat
