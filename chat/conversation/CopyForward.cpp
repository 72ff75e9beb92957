/*
 * Lays a two-button picture over a pressed text and acts on the half that is tapped. bubble_
 * decides the frame and holds the text, while copyView_ follows it, so the two change together in
 * pressed, close and handleCopy. install has to run first, because pressed and close use root_ and
 * copyView_ without a check. Forward closes the bubble and then hands this object to the picker,
 * which reads the text back through pasteWord.
 */
#include "chat/conversation/CopyForward.h"

#include "chat/conversation/models/ConversationModel.h"
#include "contacts/picker/BrowserView.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"
#include "platform/ui/Pasteboard.h"

namespace nimbra::chat {

using platform::Rect;

namespace {
constexpr const char* kCopyPicture = "copy.png";
}  // namespace

CopyForward::CopyForward(PickerLayer& layer, std::function<void()> beforeForward)
    : layer_(layer), beforeForward_(std::move(beforeForward)) {}

void CopyForward::install(const platform::View::Ptr& root) {
  root_ = root;
  copyView_ = std::make_shared<platform::ImageView>(Rect(0, 0, CopyBubbleModel::kWidth, CopyBubbleModel::kHeight));
  // Shown only on a long press: the picture is decoded aside and put on then.
  platform::preloadNamedImages({kCopyPicture});
  copyView_->setUserInteractionEnabled(true);
  copyView_->setHidden(true);
  std::weak_ptr<CopyForward> weak = weak_from_this();
  // The tap handler outlives install, so it takes a weak pointer and its own copy of the action,
  // nothing by reference.
  auto half = [&](double x, double width, const char* title, void (CopyForward::*action)()) {
    // The picture's arrow takes its lowest 7 points.
    auto button = std::make_shared<platform::Button>(Rect(x, 0, width, CopyBubbleModel::kHeight - 7));
    button->setTitle(platform::localizedString(title));
    button->setTitleColor(platform::Color::white());
    button->titleLabel()->setFont(platform::Font::systemFont(13));
    actions_ += button->addTarget(
        [weak, action](platform::Control&) {
          if (auto s = weak.lock()) ((*s).*action)();
        },
        platform::ControlEvent::TouchUpInside);
    copyView_->addSubview(button);
    return button;
  };
  copyButton_ = half(0, CopyBubbleModel::kHalf, "Copy", &CopyForward::handleCopy);
  // The right half takes the width left over, so the two meet at kHalf without a gap.
  forwardButton_ = half(CopyBubbleModel::kHalf, CopyBubbleModel::kWidth - CopyBubbleModel::kHalf, "Forward",
                        &CopyForward::handleForward);
  root->addSubview(copyView_);
}

void CopyForward::pressed(const im::MessageRecord& record, const Rect& bubble) {
  const auto frame = bubble_.pressed(record, bubble, root_->bounds().y());
  // Without a frame the view stays as it was.
  if (!frame) return;
  copyView_->setFrame(*frame);
  if (!copyView_->image()) copyView_->setImage(platform::Image::named(kCopyPicture));
  copyView_->setHidden(false);
  root_->bringSubviewToFront(copyView_);
}

void CopyForward::close() {
  // Either one still open, the model or the view, is enough to go on and hide the view.
  if (!bubble_.close() && copyView_->isHidden()) return;
  copyView_->setHidden(true);
}

void CopyForward::handleCopy() {
  bubble_.copied();
  copyView_->setHidden(true);
  platform::Pasteboard::general().setString(bubble_.pasteWord());
}

void CopyForward::handleForward() {
  close();
  if (beforeForward_) beforeForward_();
  auto picker = std::make_shared<contacts::BrowserView>();
  picker->setSelectStyle(std::string("forward"));
  picker->opener().messageVC = std::static_pointer_cast<contacts::ConversationScreen>(shared_from_this());
  layer_.addPopover(picker);
}

std::string CopyForward::getSendMsg(const std::string& text) const { return ConversationModel::getSendMsg(text); }

}  // namespace nimbra::chat
