/*
 * Turns six stacked block heights into frames by plain addition: a block starts at top() plus the
 * heights of the blocks above it, so a height of 0 lets everything below move up. A frame that
 * fills its block leaves out the trailing gap. The static functions place items inside the strip
 * or the documents view, relative to those views.
 */
#include "workflow/opinions/AttachmentLayout.h"

#include <cmath>

namespace nimbra::workflow::opinions {

using platform::Rect;
using platform::Size;

double AttachmentLayout::fullWidthBlock(Size picture) const {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  // Scales the picture to width() in its own proportions: at a width of 300, a 600 × 200 picture
  // gives 300 / 3 + 10 = 110. The check above prevents a division by zero.
  return width() / (picture.width / picture.height) + kGap;
}

Rect AttachmentLayout::signatureFrame() const {
  return Rect(10, top(), width(), a > 0 ? a - kGap : 0);
}

Rect AttachmentLayout::markedUpFrame() const { return Rect(10, top() + a, kMarkedUpSide, kMarkedUpSide); }

Rect AttachmentLayout::handwritingFrame() const {
  return Rect(10, top() + a + b, width(), c > 0 ? c - kGap : 0);
}

Rect AttachmentLayout::playButtonFrame() const { return Rect(10, top() + a + b + c, 28, 28); }

Rect AttachmentLayout::trackFrame() const { return Rect(45, top() + a + b + c + 10, 260, 5); }

Rect AttachmentLayout::stripFrame() const {
  if (e <= 0) return Rect();
  return Rect(10, top() + a + b + c + d, width(), e - kGap);
}

Rect AttachmentLayout::documentsFrame(size_t count) const {
  return Rect(10, top() + a + b + c + d + e, width(), kDocumentRow * static_cast<double>(count));
}

Rect AttachmentLayout::pictureFrame(size_t index) {
  const double column = static_cast<double>(index % kPicturesPerRow);
  const double row = std::floor(static_cast<double>(index / kPicturesPerRow));
  return Rect(column * kPictureStep, row * kPictureStep, kPictureSide, kPictureSide);
}

double AttachmentLayout::picturesBlock(size_t count) {
  if (count == 0) return 0;
  // Rounds up to whole rows: 5 pictures give 1 row, 6 give 2, and 2 rows take 100 + 12.5 + 10 =
  // 122.5. A count of 0 must return earlier, as count - 1 would wrap around.
  const double rows = static_cast<double>((count - 1) / kPicturesPerRow + 1);
  return rows * kPictureSide + (rows - 1) * (kPictureStep - kPictureSide) + kGap;
}

Rect AttachmentLayout::documentNameFrame(size_t index) {
  return Rect(0, kDocumentRow * static_cast<double>(index), 190, kDocumentRow);
}

Rect AttachmentLayout::documentDeleteFrame(size_t index) {
  return Rect(190, kDocumentRow * static_cast<double>(index), 35, kDocumentRow);
}

}  // namespace nimbra::workflow::opinions
