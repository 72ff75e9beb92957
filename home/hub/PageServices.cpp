/*
 * Makes the services for one main screen and routes requests to them by name. Each service lists
 * the names it serves; the first one in all_ that lists a name gets the request, so the order of
 * all_ decides when two share a name.
 */
#include "home/hub/PageServices.h"

#include <algorithm>

namespace nimbra::hub {

// Members initialise in the order the header declares them, so busy_ must stay ahead of position_,
// which takes it, and all_ must stay last.
PageServices::PageServices(std::weak_ptr<platform::ViewController> host, Drawing drawing)
    : busy_(std::make_shared<BusyIndicator>(host)),
      palette_(std::make_shared<PaletteService>(host)),
      voiceClip_(std::make_shared<VoiceClipService>(host, std::move(drawing.recorderPanel))),
      position_(std::make_shared<PositionService>(busy_)),
      qrCode_(std::make_shared<QRCodeService>(host, std::move(drawing.qrResult))),
      photo_(std::make_shared<PhotoService>(host, std::move(drawing.photo))),
      attachments_(std::make_shared<AttachmentService>(host)),
      all_{busy_, palette_, voiceClip_, position_, qrCode_, photo_, attachments_} {}

// stop() can already have run at the login's end, so each service must bear a second call.
PageServices::~PageServices() { stop(); }

bool PageServices::serves(const std::string& name) const {
  for (const auto& service : all_) {
    const auto names = service->requests();
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  }
  return false;
}

void PageServices::serve(const PageRequest& request) {
  for (const auto& service : all_) {
    const auto names = service->requests();
    if (std::find(names.begin(), names.end(), request.name) == names.end()) continue;
    service->serve(request);
    return;
  }
}

std::vector<std::string> PageServices::requests() const {
  std::vector<std::string> names;
  for (const auto& service : all_)
    for (auto& name : service->requests()) names.push_back(std::move(name));
  return names;
}

void PageServices::stop() {
  for (const auto& service : all_) service->stop();
}

}  // namespace nimbra::hub
