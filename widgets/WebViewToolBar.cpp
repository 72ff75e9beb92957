/*
 * Lays out two half-width buttons, a spinner and a hairline once, in the constructor, and
 * afterwards only relays taps. A tap runs the handler held by a subscription, the handler calls
 * the bar's own click method, and that method hands the button to the delegate. The delegate is
 * held weakly, so a tap after it has gone does nothing.
 */
#include "widgets/WebViewToolBar.h"

#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Color;
namespace ControlState = platform::ControlState;
using platform::EdgeInsets;
using platform::Image;
using platform::Rect;

WebViewToolBar::WebViewToolBar(const Rect& frame) : platform::View(frame) {
  // The halves come from the screen's width and only the hairline from the frame's, so the buttons
  // meet in the middle of the bar only when the frame spans the screen.
  double sw = platform::Screen::width();
  double w = bounds().width(), h = bounds().height();
  setBackgroundColor(Color::rgb255(246, 246, 246));

  // Each image sits in the 30 points between 35 and 65 from its own outer
  // screen edge, 5 points from the top and the bottom.
  backbutton = std::make_shared<platform::Button>(Rect(0, 0, sw / 2, h), platform::ButtonType::Custom);
  backbutton->setImage(Image::named("webback"), ControlState::Normal);
  backbutton->setImage(Image::named("webbackhl"), ControlState::Highlighted);
  // On a screen 320 wide the button is 160 wide and the right inset is 160 - 65 = 95, which leaves
  // 160 - 35 - 95 = 30 points for the image.
  backbutton->setImageEdgeInsets(EdgeInsets(5, 35, 5, sw / 2 - 65));
  addSubview(backbutton);

  refreshButton = std::make_shared<platform::Button>(Rect(sw / 2, 0, sw / 2, h), platform::ButtonType::Custom);
  refreshButton->setImageEdgeInsets(EdgeInsets(5, sw / 2 - 65, 5, 35));
  refreshButton->setImage(Image::named("webrefresh"), ControlState::Normal);
  refreshButton->setImage(Image::named("webrefreshhl"), ControlState::Highlighted);
  addSubview(refreshButton);

  spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setTag(kSpinnerTag);
  // Half its width left of the middle, so it straddles the line where the buttons meet.
  spinner->setFrame(Rect(sw / 2 - 20, 0, 40, 40));
  spinner->stopAnimating();
  addSubview(spinner);

  hairline = std::make_shared<platform::View>(Rect(0, 0, w, 0.5));
  hairline->setBackgroundColor(Color::rgba(0.89, 0.89, 0.89, 1));
  addSubview(hairline);

  // The bar owns its buttons; the actions reach it only while it lives.
  auto* self = this;
  backAction_ = backbutton->addTarget(
      [self](platform::Control& c) { self->webBackClick(static_cast<platform::Button&>(c)); },
      platform::ControlEvent::TouchUpInside);
  refreshAction_ = refreshButton->addTarget(
      [self](platform::Control& c) { self->webRefreshClick(static_cast<platform::Button&>(c)); },
      platform::ControlEvent::TouchUpInside);
}

void WebViewToolBar::webBackClick(platform::Button& sender) {
  if (auto d = delegate.lock()) d->webBackClick(sender);
}

void WebViewToolBar::webRefreshClick(platform::Button& sender) {
  if (auto d = delegate.lock()) d->webRefreshClick(sender);
}

}  // namespace nimbra
