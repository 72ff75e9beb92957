#pragma once
// The voice-clip panel of pages: one recorder panel on a clear mask over
// the host's view, made before the first item page (prepare()) and kept.
// "showSpeech" starts a recording for the page's "function" with the
// page's "uploadkey", "playSpeech" plays a clip ("data" or "uploadkey"),
// "hideSpeech" hides the mask. The recorder's result ("processSpeech")
// answers the page that asked to record: after a deletion ("from" "clear")
// the panel stays for a new recording, after an upload the page closes it.
#include <memory>

#include "home/hub/PageService.h"
#include "platform/ui/View.h"
#include "widgets/SpeechView.h"

namespace nimbra::hub {

class VoiceClipService : public PageService {
 public:
  explicit VoiceClipService(std::weak_ptr<platform::ViewController> host) : host_(std::move(host)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

  // Makes the panel when missing and shows it; its mask stays hidden
  // unless a recording or playback is showing.
  void prepare();
  bool isShowing() const { return isShowing_; }
  const std::shared_ptr<SpeechView>& panel() const { return panel_; }
  const platform::View::Ptr& mask() const { return mask_; }

 private:
  void showMask();

  std::weak_ptr<platform::ViewController> host_;
  PageAsk ask_;
  std::shared_ptr<SpeechView> panel_;
  platform::View::Ptr mask_;
  bool isShowing_ = false;
};

}  // namespace nimbra::hub
