#include "home/HubDrawing.h"

#include "widgets/PhotoUpload.h"

namespace nimbra {

hub::PageServices::Drawing hubDrawing() {
  hub::PageServices::Drawing drawing;
  drawing.recorderPanel = [] { return std::make_shared<SpeechRecorderPanel>(); };
  drawing.photo = [](const std::shared_ptr<platform::Image>& image, double screenHeight) {
    return photo_upload::jpegData(image, screenHeight);
  };
  return drawing;
}

}  // namespace nimbra
