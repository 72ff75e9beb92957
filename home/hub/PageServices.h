#pragma once
// The main screen's native services for pages, made together for one main
// screen (the host): each request goes to the service that serves its
// name, with the item page the host shows now. The router and the title
// bar reach the services they steer (the voice panel before item pages,
// the position while micro-blog items show, the palette's kept state)
// through the typed getters.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/hub/BusyIndicator.h"
#include "home/hub/PageService.h"
#include "home/hub/PaletteService.h"
#include "home/hub/PhotoService.h"
#include "home/hub/PositionService.h"
#include "home/hub/QRCodeService.h"
#include "home/hub/VoiceClipService.h"

namespace nimbra::hub {

class PageServices {
 public:
  // What only the hosting screen draws or makes.
  struct Drawing {
    RecorderPanelMaker recorderPanel;
    PhotoPreparer photo;
    QRResultMaker qrResult;
  };

  PageServices(std::weak_ptr<platform::ViewController> host, Drawing drawing);
  // The services stop with their host.
  ~PageServices();
  PageServices(const PageServices&) = delete;
  PageServices& operator=(const PageServices&) = delete;

  // Whether a service serves `name`.
  bool serves(const std::string& name) const;
  // Hands the request to the service that serves its name (none: nothing).
  void serve(const PageRequest& request);
  // The names every service serves, in the order of the services.
  std::vector<std::string> requests() const;
  // The host's login ends (again when they go).
  void stop();

  BusyIndicator& busy() const { return *busy_; }
  PaletteService& palette() const { return *palette_; }
  VoiceClipService& voiceClip() const { return *voiceClip_; }
  PositionService& position() const { return *position_; }
  QRCodeService& qrCode() const { return *qrCode_; }
  PhotoService& photo() const { return *photo_; }

 private:
  std::shared_ptr<BusyIndicator> busy_;
  std::shared_ptr<PaletteService> palette_;
  std::shared_ptr<VoiceClipService> voiceClip_;
  std::shared_ptr<PositionService> position_;
  std::shared_ptr<QRCodeService> qrCode_;
  std::shared_ptr<PhotoService> photo_;
  std::shared_ptr<AttachmentService> attachments_;
  std::vector<std::shared_ptr<PageService>> all_;
};

}  // namespace nimbra::hub
