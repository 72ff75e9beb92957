#include "home/HubDrawing.h"

#include "home/ScanQRcodeViewController.h"
#include "widgets/PhotoUpload.h"

namespace nimbra {

hub::PageServices::Drawing hubDrawing() {
  hub::PageServices::Drawing drawing;
  drawing.recorderPanel = [] { return std::make_shared<SpeechRecorderPanel>(); };
  drawing.photo = [](const std::shared_ptr<platform::Image>& image, double screenHeight) {
    return photo_upload::jpegData(image, screenHeight);
  };
  drawing.qrResult = [](const std::string& text) {
    auto result = std::make_shared<ScanQRcodeViewController>();
    result->setQRcodeString(text);
    return result;
  };
  return drawing;
}

}  // namespace nimbra
