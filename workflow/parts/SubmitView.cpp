/*
 * Turns the form's operations into a strip of buttons and reports each tap by its tag.
 * showOperationItem reads the entries from operationDic, lays a fresh background and has
 * buildOperationButtons fill it. The dictionary and the delegate therefore have to be set before
 * that call.
 */
#include "workflow/parts/SubmitView.h"

#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;

// Adds the buttons to `host` and also returns them in bar order. The tap subscriptions go into
// `controls`, which the caller keeps.
std::vector<std::shared_ptr<platform::Button>> buildOperationButtons(const std::shared_ptr<platform::View>& host,
                                                                     const std::vector<OperationEntry>& entries,
                                                                     std::function<void(int tag)> pressed,
                                                                     platform::SubscriptionSet& controls) {
  std::vector<std::shared_ptr<platform::Button>> made;
  for (const BarButton& spec : OperationBar::buttonsFor(entries)) {
    auto button = std::make_shared<platform::Button>(spec.frame);
    button->setTag(spec.tag);
    if (!spec.image.empty()) {
      button->setBackgroundImage(platform::Image::named(spec.image));
      button->setBackgroundImage(platform::Image::named(spec.highlighted), platform::ControlState::Highlighted);
    }
    // The tap handler runs long after this loop, so it holds the tag and `pressed` by copy.
    const int tag = spec.tag;
    controls += button->addTarget(
        [pressed, tag](platform::Control&) {
          if (pressed) pressed(tag);
        },
        platform::ControlEvent::TouchUpInside);
    auto label = std::make_shared<platform::Label>(Rect(0, 21, OperationBar::kButtonWidth, 20));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::black());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::named("MicrosoftYaHei", 11));
    // Only the "more" button's title is a key to translate; other names are shown as they came.
    label->setText(spec.more ? platform::localizedString(spec.title) : spec.title);
    button->addSubview(label);
    host->addSubview(button);
    made.push_back(button);
  }
  return made;
}

SubmitView::SubmitView(const Rect& frame) : platform::View(frame) { setBackgroundColor(Color::white()); }

void SubmitView::showOperationItem() {
  // Removing the old background takes its buttons off the screen with it.
  if (background) background->removeFromSuperview();
  background = std::make_shared<platform::ImageView>(bounds());
  // The buttons are subviews of this picture, so taps reach them through it.
  background->setUserInteractionEnabled(true);
  background->setImage(platform::Image::named("bottom-bg.png"));
  addSubview(background);
  operationArray = OperationBar::entriesOf(operationDic);
  // Copied now: a delegate set later is not seen by these buttons, and one that has gone makes a
  // tap do nothing.
  std::weak_ptr<SubmitDelegate> delegate = delegate_;
  buttons = buildOperationButtons(
      background, operationArray,
      [delegate](int tag) {
        if (auto d = delegate.lock()) d->submitBtnClick(tag);
      },
      controls_);
}

}  // namespace nimbra::workflow
