#pragma once
// The voice-clip panel of pages: one recorder panel on a clear mask over
// the host's view, made before the first item page (prepare()) and kept.
// "showSpeech" starts a recording for the page's "function" with the
// page's "uploadkey", "playSpeech" plays a clip ("data" or "uploadkey"),
// "hideSpeech" hides the mask. The recorder's result ("processSpeech")
// answers the page that asked to record: after a deletion ("from" "clear")
// the panel stays for a new recording, after an upload the page closes it.
//
// The panel itself is drawn by the screen that hosts the service (the main
// screen makes it: home/HubDrawing.h); the service only decides when it
// shows and whom it answers. Without a maker there is no panel.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "home/hub/PageService.h"

namespace platform {
class View;
}  // namespace platform

namespace nimbra::hub {

// The recorder panel as the service steers it.
class RecorderPanel {
 public:
  virtual ~RecorderPanel() = default;
  virtual std::shared_ptr<platform::View> view() = 0;
  // Brings the panel to its resting state.
  virtual void showView() = 0;
  // Starts a recording for a page, with the page's "uploadkey".
  virtual void start(const std::optional<std::string>& modeOrKey) = 0;
  // Plays a clip: its bytes in base64, or its key on the server.
  virtual void play(const std::optional<std::string>& base64, const std::optional<std::string>& key,
                    const std::string& mode) = 0;
};
using RecorderPanelMaker = std::function<std::shared_ptr<RecorderPanel>()>;

class VoiceClipService : public PageService {
 public:
  VoiceClipService(std::weak_ptr<platform::ViewController> host, RecorderPanelMaker makePanel)
      : host_(std::move(host)), makePanel_(std::move(makePanel)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

  // Makes the panel when missing and shows it; its mask stays hidden
  // unless a recording or playback is showing.
  void prepare();
  bool isShowing() const { return isShowing_; }
  const std::shared_ptr<RecorderPanel>& panel() const { return panel_; }
  const std::shared_ptr<platform::View>& mask() const { return mask_; }

 private:
  void showMask();

  std::weak_ptr<platform::ViewController> host_;
  RecorderPanelMaker makePanel_;
  PageAsk ask_;
  std::shared_ptr<RecorderPanel> panel_;
  std::shared_ptr<platform::View> mask_;
  bool isShowing_ = false;
};

}  // namespace nimbra::hub
