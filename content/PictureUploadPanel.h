#pragma once
// The standard panel of the pages' picture upload: the photo upload strip
// (DYPaletteToolView, mark 5) centred in the host's view, and a picture
// made ready to send as the client sends photos (widgets/PhotoUpload.h:
// scaled to the screen's height, JPEG at quality 0.5).
#include <memory>

#include "content/page/PictureUpload.h"
#include "widgets/DYPaletteToolView.h"

namespace nimbra {

class PictureUploadPanel : public page::UploadPanel {
 public:
  // Where the panel lies until a command places it.
  static constexpr double kRestingY = 300;

  void build(const std::shared_ptr<platform::View>& parent) override;
  bool isBuilt() const override { return view_ != nullptr; }
  void showAt(double y) override;
  void hide() override;
  bool isShown() const override;
  std::shared_ptr<DYPaletteToolView> view() const override { return view_; }
  Choice choiceOf(const platform::Button& button) const override;
  std::function<std::string(const std::shared_ptr<platform::Image>&)> photoPreparer() const override;

 private:
  std::shared_ptr<DYPaletteToolView> view_;
};

}  // namespace nimbra
