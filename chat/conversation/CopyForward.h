#pragma once
// Copy and forward in the conversation screen: a long press on a text
// raises the copy bubble above it; copy puts the text on the pasteboard,
// forward slides the person picker into the screen's sliding layer, which
// sends the text to each colleague chosen (each to his own conversation)
// and closes itself through removePopoveController. What the bubble holds
// and where it stands is CopyBubbleModel's; the sliding layer is the
// PickerLayer's. The rows it copies from are the screen's conversation's.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "chat/conversation/models/CopyBubbleModel.h"
#include "chat/parts/PickerLayer.h"
#include "contacts/ContactsServices.h"
#include "im/ChatTypes.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace nimbra::chat {

class CopyForward : public contacts::ConversationScreen, public std::enable_shared_from_this<CopyForward> {
 public:
  // `layer` hosts the picker (it lives as long as this); `beforeForward`
  // puts the keyboard away before the picker slides in.
  CopyForward(PickerLayer& layer, std::function<void()> beforeForward);
  // Builds the bubble hidden in `root`.
  void install(const platform::View::Ptr& root);

  // A long press on the bubble of `record`, framed at `bubble` in the
  // root's coordinates: the copy bubble over it for a text.
  void pressed(const im::MessageRecord& record, const platform::Rect& bubble);
  // Closes the copy bubble (most touches elsewhere).
  void close();
  // The bubble's halves.
  void handleCopy();
  void handleForward();

  // ---- contacts::ConversationScreen (the forward picker) -----------------------------
  std::string pasteWord() const override { return bubble_.pasteWord(); }
  std::string getSendMsg(const std::string& text) const override;
  void removePopoveController(bool animated) override { layer_.removePopoveController(animated); }

  const CopyBubbleModel& bubble() const { return bubble_; }
  const std::shared_ptr<platform::ImageView>& copyView() const { return copyView_; }
  const std::shared_ptr<platform::Button>& copyButton() const { return copyButton_; }
  const std::shared_ptr<platform::Button>& forwardButton() const { return forwardButton_; }

 private:
  PickerLayer& layer_;
  std::function<void()> beforeForward_;
  CopyBubbleModel bubble_;
  platform::View::Ptr root_;
  std::shared_ptr<platform::ImageView> copyView_;
  std::shared_ptr<platform::Button> copyButton_, forwardButton_;
  platform::SubscriptionSet actions_;
};

}  // namespace nimbra::chat
