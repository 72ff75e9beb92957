/*
 * Puts up three kinds of passing notice. The alert and the text HUD are static and set their own
 * end when shown; calls from other threads are queued on the main loop, where the alert is made.
 * The popup belongs to an instance: showForView builds it, keeps it in alertView and grows it in,
 * and its buttons lead to hide, whose stop handler takes it off the host and clears alertView.
 * Without a shared owner weak_from_this is empty, so the buttons would do nothing.
 */
#include "widgets/AlertView.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"

namespace nimbra {

using platform::AffineTransform;
using platform::Color;
using platform::Rect;

namespace {

// A caller off the main thread waits for the alert at most this long (real
// time), so a main loop that has stopped turning cannot hang it for ever.
constexpr double kCrossThreadWaitSeconds = 10.0;

platform::AnimationValue scaled(double s) {
  return AffineTransform::scale(s, s);
}

std::shared_ptr<platform::KeyframeAnimation> popupAnimation(std::vector<platform::AnimationValue> values,
                                                            std::vector<double> keyTimes) {
  auto anim = platform::KeyframeAnimation::make("transform");
  anim->duration = AlertView::kPopupAnimationSeconds;
  anim->values = std::move(values);
  anim->keyTimes = std::move(keyTimes);
  // One easing per gap between neighbouring values: four values give three, three give two. The
  // size test keeps an empty list from wrapping the unsigned subtraction to a huge count.
  anim->timingFunctions.assign(anim->values.size() > 1 ? anim->values.size() - 1 : 0,
                               platform::MediaTiming::EaseInEaseOut);
  return anim;
}

}  // namespace

void AlertView::alertWithMessage(const std::string& message) {
  // The main thread must not wait below: it would block the very loop that has to run the queued
  // block.
  if (platform::isMainThread()) {
    (void)alert(message);  // the alert closes itself; nothing to keep
    return;
  }
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the queued block, because the caller may time out and return first; a Wait on its
  // stack would then be gone when the block locks it.
  auto wait = std::make_shared<Wait>();
  platform::dispatchMain([message, wait] {
    (void)alert(message);
    std::lock_guard lock(wait->mutex);
    wait->done = true;
    wait->cv.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  // The predicate covers a block that finished before the wait began, as well as spurious
  // wake-ups. A time-out returns just like success, and the queued alert can still appear later.
  wait->cv.wait_for(lock, std::chrono::duration<double>(kCrossThreadWaitSeconds), [&] { return wait->done; });
}

std::shared_ptr<platform::AlertView> AlertView::alert(const std::string& message) {
  platform::assertMainThread("AlertView::alert");
  auto shown = platform::AlertView::make("", message);
  shown->show();
  std::weak_ptr<platform::AlertView> weak = shown;
  platform::dispatchAfter(kAlertSeconds, [weak] {
    if (auto a = weak.lock()) dismiss(a);
  });
  return shown;
}

void AlertView::dismiss(const std::shared_ptr<platform::AlertView>& alert) {
  // The timer may fire after the user has closed the alert, so one no longer visible is left
  // alone.
  if (alert && alert->isVisible()) alert->dismissWithClickedButtonIndex(0, true);
}

void AlertView::alertHUDWithMessage(const std::string& message, const platform::View::Ptr& view,
                                    const std::string& details) {
  if (!view) return;
  auto hud = platform::ProgressHUD::showHUDAddedTo(view, true);
  hud->removeFromSuperViewOnHide = true;
  hud->mode = platform::ProgressHUDMode::Text;
  hud->labelText = message;
  hud->detailsLabelText = details;
  hud->color = Color::rgba(59.0 / 255, 59.0 / 255, 59.0 / 255, 0.8);
  hud->cornerRadius = 3.0;
  hud->setNeedsLayout();
  hud->hide(true, kHUDSeconds);
}

platform::View::Ptr AlertView::createAlertViewForUpdate(const std::string& urlString) {
  double sw = platform::Screen::width(), sh = platform::Screen::height();
  auto popup = std::make_shared<platform::View>(Rect(0, 0, sw - 40, sh - 40));
  popup->setBackgroundColor(Color::white());
  double w = popup->bounds().width(), h = popup->bounds().height();

  titleLabel = std::make_shared<platform::Label>(Rect(0, 0, w, 60));
  titleLabel->setTextAlignment(platform::TextAlignment::Center);
  titleLabel->setText(platform::localizedString("UpdateVersion"));
  popup->addSubview(titleLabel);

  // The page takes what the 60-point title and 70-point buttons leave. On a 320 by 568 screen the
  // popup is 280 by 528, the page runs from 60 to 458 and the buttons from there to 528.
  webView = std::make_shared<platform::WebView>(Rect(0, titleLabel->frame().maxY(), w, h - 60 - 70));
  webView->setBackgroundColor(Color::white());
  webView->loadURL(urlString);
  popup->addSubview(webView);

  double buttonsY = webView->frame().maxY();
  auto makeButton = [&](const Rect& frame, const std::string& key) {
    auto button = std::make_shared<platform::Button>(frame, platform::ButtonType::Custom);
    button->setTitle(platform::localizedString(key));
    // A custom button's title is white by default, which would vanish on
    // the white popup.
    button->setTitleColor(Color::rgb255(1, 122, 253));
    button->setTitleColor(Color::rgb255(31, 67, 106), platform::ControlState::Highlighted);
    popup->addSubview(button);
    return button;
  };
  cancelButton = makeButton(Rect(0, buttonsY, w / 2, 70), "Cancel");
  updateButton = makeButton(Rect(w / 2, buttonsY, w / 2, 70), "Update");
  // Nothing offers an update yet: both buttons just close the notice.
  std::weak_ptr<AlertView> weak = weak_from_this();
  buttonActions_.clear();
  for (auto& button : {cancelButton, updateButton}) {
    buttonActions_.push_back(button->addTarget(
        [weak](platform::Control&) {
          if (auto self = weak.lock()) self->hide();
        },
        platform::ControlEvent::TouchUpInside));
  }
  return popup;
}

void AlertView::showForView(const platform::View::Ptr& view, const std::string& urlString) {
  if (!view) return;
  // An earlier popup goes at once, without shrinking, before its pointer is overwritten; a null
  // view returns sooner and leaves it up.
  if (alertView) alertView->removeFromSuperview();
  alertView = createAlertViewForUpdate(urlString);
  alertView->setCenter(view->bounds().center());
  view->addSubview(alertView);
  // Grows past full size, dips under it and settles: over 0.4 s the key times fall at 0.08, 0.2,
  // 0.3 and 0.4 s.
  platform::LayerAnimations::add(
      alertView,
      popupAnimation({scaled(0.01), scaled(1.1), scaled(0.9), AffineTransform()}, {0.2, 0.5, 0.75, 1.0}),
      "show");
}

void AlertView::hide() {
  if (!alertView) return;
  auto anim = popupAnimation({scaled(1.1), scaled(1.0), AffineTransform::scale(0, 0)}, {0.2, 0.5, 0.75});
  // The popup leaves when the shrinking has run; a newer popup shown
  // meanwhile is not the one taken away.
  std::weak_ptr<AlertView> weak = weak_from_this();
  std::weak_ptr<platform::View> popup = alertView;
  anim->onStop = [weak, popup](platform::LayerAnimation&, bool) {
    // This strong reference keeps the view alive while its superview and alertView, perhaps its
    // last owners, let go of it.
    auto view = popup.lock();
    if (!view) return;
    view->removeFromSuperview();
    if (auto self = weak.lock(); self && self->alertView == view) self->alertView = nullptr;
  };
  platform::LayerAnimations::add(alertView, anim, "hide");
}

}  // namespace nimbra
