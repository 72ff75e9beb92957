/*
 * Steers one recorder panel, held inside a mask view, through four page requests. The showing flag
 * and the mask's hidden state change together, and the panel is made on demand if prepare() has
 * not run yet.
 */
#include "home/hub/VoiceClipService.h"

#include "core/Services.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nimbra::hub {

std::vector<std::string> VoiceClipService::requests() const {
  namespace n = services::notification;
  return {n::kShowSpeech, n::kPlaySpeech, n::kHideSpeech, n::kProcessSpeech};
}

void VoiceClipService::serve(const PageRequest& request) {
  namespace n = services::notification;
  if (request.name == n::kShowSpeech) {
    // Kept until the next recording request; playing or hiding leaves it, so a result still finds
    // its page.
    ask_ = PageAsk::of(request, "function");
    showMask();
    if (panel_) panel_->start(optionalTextIn(request.info, "uploadkey"));
  } else if (request.name == n::kPlaySpeech) {
    showMask();
    if (panel_) panel_->play(optionalTextIn(request.info, "data"), optionalTextIn(request.info, "uploadkey"), "play");
  } else if (request.name == n::kHideSpeech) {
    isShowing_ = false;
    if (mask_) mask_->setHidden(true);
  } else if (auto page = ask_.page.lock()) {
    // Only "clear" passes false.
    page->processSpeech(textIn(request.info, "uploadkey"), ask_.function, textIn(request.info, "from") != "clear");
  }
}

void VoiceClipService::prepare() {
  auto host = host_.lock();
  if (!host) return;
  if (!panel_) {
    auto panel = makePanel_ ? makePanel_() : nullptr;
    // Leaves before the mask is made: mask and panel exist together, so a check of the panel
    // covers both.
    if (!panel) return;
    const double W = platform::Screen::width(), H = platform::Screen::height();
    mask_ = std::make_shared<platform::View>(host->view()->frame());
    mask_->setBackgroundColor(platform::Color::clear());
    host->view()->addSubview(mask_);
    panel_ = std::move(panel);
    // On a 320 by 568 screen: x 10, y 124, width 300, height about 242.8.
    panel_->view()->setFrame(platform::Rect(10, (H - 20 - 300) / 2, W - 20, (W - 20) / 320 * 259));
    mask_->addSubview(panel_->view());
  }
  panel_->showView();
  // Follows the flag, so a repeated call does not hide a mask in use.
  mask_->setHidden(!isShowing_);
  if (isShowing_) host->view()->bringSubviewToFront(mask_);
}

void VoiceClipService::showMask() {
  if (!panel_) prepare();
  auto host = host_.lock();
  if (!panel_ || !host) return;
  isShowing_ = true;
  mask_->setHidden(false);
  host->view()->bringSubviewToFront(mask_);
}

}  // namespace nimbra::hub
