#pragma once
// What the hub's page services need drawn, from the widgets and the home's
// screens: the speech view as the voice-clip panel, a picked photo made
// ready to send as every screen sends photos (widgets/PhotoUpload.h), and
// the QR result screen for a text read without a function. The main screen
// hands them to its services (hub::PageServices), which draw nothing
// themselves.
#include <memory>
#include <optional>
#include <string>

#include "home/hub/PageServices.h"
#include "widgets/SpeechView.h"

namespace nimbra {

// The voice-clip panel: a speech view.
class SpeechRecorderPanel : public hub::RecorderPanel {
 public:
  SpeechRecorderPanel() : speech_(SpeechView::create()) {}

  std::shared_ptr<platform::View> view() override { return speech_->view(); }
  void showView() override { speech_->showView(); }
  void start(const std::optional<std::string>& modeOrKey) override { speech_->start(modeOrKey); }
  void play(const std::optional<std::string>& base64, const std::optional<std::string>& key,
            const std::string& mode) override {
    speech_->play(base64, key, mode);
  }

  const std::shared_ptr<SpeechView>& speech() const { return speech_; }

 private:
  std::shared_ptr<SpeechView> speech_;
};

// The panel, the photo and the QR result screen, for a main screen's services.
hub::PageServices::Drawing hubDrawing();

}  // namespace nimbra
