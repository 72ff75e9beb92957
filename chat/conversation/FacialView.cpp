/*
 * Builds the grid of face buttons, gives the cells their pictures later, and turns a tap into a
 * word for the delegate. The names are copied from the emoticon table at construction.
 * loadFacialView then lays out blank cells, tagging each with its index into those names or with
 * the delete tag, and both showPictures and selected work from that tag. The grid has to be loaded
 * before showPictures, which fills the cells present at that moment and then does nothing until
 * the next load.
 */
#include "chat/conversation/FacialView.h"

#include "chat/conversation/models/InputBarState.h"
#include "im/MessageBody.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"

namespace nimbra::chat {

using platform::Image;

FacialView::FacialView(const platform::Rect& frame) : View(frame) {
  for (const im::Emoticon& face : im::emoticons()) titles_.push_back(face.name);
}

// Cuts one byte off each end, so "[微笑]" gives "微笑.png". A name shorter than two bytes is kept
// whole, because size() - 2 would wrap around to a huge length.
std::string FacialView::pictureOf(const std::string& name) {
  if (name.size() < 2) return name + ".png";
  return name.substr(1, name.size() - 2) + ".png";
}

void FacialView::loadFacialView(int, platform::Size face) {
  for (const auto& cell : cells_) cell->removeFromSuperview();
  cells_.clear();
  actions_.clear();
  // The new cells are blank, so the flag must fall with the old ones or showPictures would return
  // early and leave them so.
  pictured_ = false;
  const platform::Size page = bounds().size;
  for (int n = 0; n < faces::kCells; ++n) {
    auto cell = std::make_shared<platform::Button>(faces::cellFrame(n, face, page));
    cell->setBackgroundColor(platform::Color::clear());
    // Cells past the end of the names act as delete keys too: with 15 names, cells 15 and up all
    // get the delete tag.
    const bool isDelete = n == faces::kDeleteCell || n >= static_cast<int>(titles_.size());
    const int tag = isDelete ? faces::kDeleteTag : n;
    cell->setTag(tag);
    platform::View* self = this;
    actions_.push_back(cell->addTarget(
        [self, tag](platform::Control&) { static_cast<FacialView*>(self)->selected(tag); },
        platform::ControlEvent::TouchUpInside));
    addSubview(cell);
    cells_.push_back(cell);
  }
}

void FacialView::showPictures() {
  if (pictured_) return;
  pictured_ = true;
  for (const auto& cell : cells_) {
    const int tag = cell->tag();
    // The same test as in selected, so a cell that shows the delete picture also sends the delete
    // word.
    if (tag == faces::kDeleteTag || tag < 0 || tag >= static_cast<int>(titles_.size())) {
      cell->setImage(Image::named(kDeletePicture));
      cell->setImage(Image::named(kDeletePressedPicture), platform::ControlState::Highlighted);
    } else {
      cell->setImage(Image::named(pictureOf(titles_[static_cast<size_t>(tag)])));
    }
  }
}

std::vector<std::string> FacialView::pictureNames() {
  std::vector<std::string> names;
  const auto& table = im::emoticons();
  // Stops at the delete cell's index, since a later name in the table has no cell to appear on.
  for (size_t n = 0; n < table.size() && n < static_cast<size_t>(faces::kDeleteCell); ++n)
    names.push_back(pictureOf(table[n].name));
  names.push_back(kDeletePicture);
  names.push_back(kDeletePressedPicture);
  return names;
}

void FacialView::decodePicturesAside() { platform::preloadNamedImages(pictureNames()); }

void FacialView::selected(int tag) {
  auto d = delegate.lock();
  if (!d) return;
  if (tag == faces::kDeleteTag || tag < 0 || tag >= static_cast<int>(titles_.size()))
    d->selectedFacialView(InputBarState::kDeleteWord);
  else
    d->selectedFacialView(titles_[static_cast<size_t>(tag)]);
}

}  // namespace nimbra::chat
