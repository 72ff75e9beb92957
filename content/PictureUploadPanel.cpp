/*
 * Puts the shared upload strip into a host's view and translates its buttons into the upload
 * flow's choices. The strip has to be built before it can be shown; until then showing and hiding
 * do nothing.
 */
#include "content/PictureUploadPanel.h"

#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "widgets/PhotoUpload.h"

namespace nimbra {

using platform::Rect;
using platform::Screen;

namespace {

double panelX() { return (Screen::width() - page::kUploadPanelWidth) / 2; }

}  // namespace

void PictureUploadPanel::build(const std::shared_ptr<platform::View>& parent) {
  // A second call keeps the first strip and its parent; a null parent builds nothing.
  if (view_ || !parent) return;
  view_ = DYPaletteToolView::initWithFrame(Rect(panelX(), kRestingY, page::kUploadPanelWidth, page::kUploadPanelHeight),
                                           DYPaletteToolView::kUpload);
  view_->setBackgroundColor(platform::Color::clear());
  view_->setHidden(true);
  parent->addSubview(view_);
}

void PictureUploadPanel::showAt(double y) {
  if (!view_) return;
  // The x position is worked out anew on each showing, so it follows the screen's current width.
  view_->setFrame(Rect(panelX(), y, page::kUploadPanelWidth, page::kUploadPanelHeight));
  view_->setHidden(false);
  if (auto parent = view_->superview()) parent->bringSubviewToFront(view_);
}

void PictureUploadPanel::hide() {
  if (view_) view_->setHidden(true);
}

bool PictureUploadPanel::isShown() const { return view_ && !view_->isHidden(); }

page::UploadPanel::Choice PictureUploadPanel::choiceOf(const platform::Button& button) const {
  // A tag outside the four known ones gives None.
  switch (button.tag()) {
    case DYPaletteToolView::kTakePhotosTag: return Choice::TakePhoto;
    case DYPaletteToolView::kPhotoAlbumTag: return Choice::Album;
    case DYPaletteToolView::kClearTag: return Choice::Clear;
    case DYPaletteToolView::kCancelTag: return Choice::Cancel;
    default: return Choice::None;
  }
}

std::function<std::string(const std::shared_ptr<platform::Image>&)> PictureUploadPanel::photoPreparer() const {
  // The screen's height is read here, on the main thread.
  return [screenHeight = Screen::height()](const std::shared_ptr<platform::Image>& image) {
    return photo_upload::jpegData(image, screenHeight);
  };
}

// The flow every page screen makes comes with this panel.
std::shared_ptr<page::PictureUpload> page::PictureUpload::make(std::weak_ptr<PictureUploadHost> host) {
  // Resolves to the overload that also takes a panel, and gives it ownership of a new one.
  return make(std::move(host), std::make_unique<PictureUploadPanel>());
}

}  // namespace nimbra
