#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/parts/ScreenParts.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

void NoStatusViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  prepareRoot(root);
  page_ = std::make_unique<NoStatusPage>(status, userid, username);

  std::weak_ptr<NoStatusViewController> weak = std::static_pointer_cast<NoStatusViewController>(shared_from_this());
  navBar = addBackBar(root, page_->title(), weak);

  imageview = std::make_shared<platform::ImageView>(Rect(136, 70, 48, 48));
  imageview->setImage(platform::Image::named(kNoticeImage));
  root->addSubview(imageview);

  noticeLabel = std::make_shared<platform::Label>(Rect(50, 130, 220, 50));
  noticeLabel->setTextAlignment(platform::TextAlignment::Center);
  noticeLabel->setNumberOfLines(0);
  noticeLabel->setFont(platform::Font::named("MicrosoftYaHei", 12));
  noticeLabel->setText(page_->notice());
  root->addSubview(noticeLabel);

  applyButton = std::make_shared<platform::Button>(
      page_->offersApplication() ? Rect(89, 200, 142, 33) : Rect(), platform::ButtonType::Custom);
  // The button's pictures are its ground; its words are a title, so they
  // follow the language.
  applyButton->setBackgroundImage(platform::Image::named("blog_apply_attention_normal.png"));
  applyButton->setBackgroundImage(platform::Image::named("blog_apply_attention_press.png"),
                                  platform::ControlState::Highlighted);
  applyButton->setTitle(platform::localizedString("Apply for attention"));
  applyButton->setTitleColor(Color::white());
  applyButton->titleLabel()->setFont(platform::Font::named("MicrosoftYaHei", 14));
  if (page_->offersApplication()) {
    applyAction_ = applyButton->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->buttonClick();
        },
        platform::ControlEvent::TouchUpInside);
    root->addSubview(applyButton);
  }
}

void NoStatusViewController::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void NoStatusViewController::backClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

void NoStatusViewController::buttonClick() {
  if (!page_) return;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  page_->apply([weak](const platform::Result<void>& result) {
    auto me = std::static_pointer_cast<NoStatusViewController>(weak.lock());
    if (!me) return;
    if (!result && result.error().code() == platform::Error::Code::Cancelled) return;
    if (result) me->imageview->setImage(platform::Image::named(kSentImage));
    const std::string message =
        result ? platform::localizedString("Send application succes") : result.error().message();
    auto alert = platform::AlertView::make(platform::localizedString("Notification"), message, {},
                                           platform::localizedString("OK"));
    alert->show();
  });
}

}  // namespace nimbra::microblog
