// Copy and forward: a long press on a text raises the copy bubble above
// it; copy puts the text on the pasteboard, forward slides the person
// picker in over the screen, which sends the text to each colleague chosen
// and closes itself through removePopoveController. What the bubble holds
// and where it stands is CopyBubbleModel's; the sliding layer is the
// PickerLayer's.
#include "chat/MessageCell.h"
#include "chat/MessageView.h"
#include "contacts/BrowserView.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Pasteboard.h"

namespace nimbra::chat {

using platform::Rect;

namespace {
constexpr const char* kCopyPicture = "copy.png";
}  // namespace

void MessageView::buildCopyView() {
  copyView_ = std::make_shared<platform::ImageView>(
      Rect(0, 0, CopyBubbleModel::kWidth, CopyBubbleModel::kHeight));
  copyView_->setImage(platform::Image::named(kCopyPicture));
  copyView_->setUserInteractionEnabled(true);
  copyView_->setHidden(true);
  auto half = [&](double x, double width, const char* title, void (MessageView::*action)()) {
    // The picture's arrow takes its lowest 7 points.
    auto button = std::make_shared<platform::Button>(Rect(x, 0, width, CopyBubbleModel::kHeight - 7));
    button->setTitle(platform::localizedString(title));
    button->setTitleColor(platform::Color::white());
    button->titleLabel()->setFont(platform::Font::systemFont(13));
    std::weak_ptr<MessageView> weak = self();
    observers_ += button->addTarget(
        [weak, action](platform::Control&) {
          if (auto s = weak.lock()) ((*s).*action)();
        },
        platform::ControlEvent::TouchUpInside);
    copyView_->addSubview(button);
    return button;
  };
  copyButton_ = half(0, CopyBubbleModel::kHalf, "Copy", &MessageView::handleCopy);
  forwardButton_ = half(CopyBubbleModel::kHalf, CopyBubbleModel::kWidth - CopyBubbleModel::kHalf, "Forward",
                        &MessageView::handleForward);
  view()->addSubview(copyView_);
}

void MessageView::longPressAccept(MessageCell& cell) {
  const int row = std::atoi(cell.voiceButton->row.c_str());
  if (row < 0 || row >= static_cast<int>(chat_->msgListArr.size())) return;
  const Rect bubble = cell.bubble->convertRect(cell.bubble->bounds(), view().get());
  const auto frame = copy_.pressed(chat_->msgListArr[static_cast<size_t>(row)], bubble);
  if (!frame) return;
  copyView_->setFrame(*frame);
  copyView_->setHidden(false);
  view()->bringSubviewToFront(copyView_);
}

void MessageView::showCopyView() {
  if (!copy_.close() && copyView_->isHidden()) return;
  copyView_->setHidden(true);
}

void MessageView::handleCopy() {
  copy_.copied();
  copyView_->setHidden(true);
  platform::Pasteboard::general().setString(copy_.pasteWord());
}

void MessageView::handleForward() {
  showCopyView();
  if (keyboardVisible_ && barView_) {
    isBarviewUp_ = false;
    barView_->state().faceboadrdshow = false;
    barView_->state().scrollboadrdshow = false;
    barView_->dismissKeyBoard();
  }
  auto picker = std::make_shared<contacts::BrowserView>();
  picker->setSelectStyle(std::string("forward"));
  picker->opener().messageVC = std::static_pointer_cast<contacts::ConversationScreen>(self());
  addPopover(picker);
}

void MessageView::addPopover(const std::shared_ptr<platform::ViewController>& screen) { layer_->addPopover(screen); }

void MessageView::removePopoveController(bool animated) {
  if (layer_) layer_->removePopoveController(animated);
}

}  // namespace nimbra::chat
