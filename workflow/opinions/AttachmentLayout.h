#pragma once
// Where the opinion panel's attachments lie, without views: under the text
// view, in the fixed order signature, marked-up picture, handwriting, voice
// row, pictures, documents, each kind a block whose height includes a gap
// of 10 below it (0 while the kind is absent). HandleProcessViewController
// moves its views to these frames after every change; tests drive it with
// tables.
//
// All coordinates are inside the panel's scrolling sheet, in points.
#include <cstddef>

#include "platform/graphics/Geometry.h"

namespace nimbra::workflow::opinions {

class AttachmentLayout {
 public:
  static constexpr double kPictureSide = 50;
  static constexpr double kPictureStep = 62.5;
  static constexpr size_t kPicturesPerRow = 5;
  static constexpr double kDocumentRow = 20;
  static constexpr double kMarkedUpSide = 100;
  static constexpr double kVoiceRow = 38;
  static constexpr double kGap = 10;

  // `screenWidth` the main screen's width, `textHeight` the text view's
  // height, `sheetHeight` the white sheet's height.
  AttachmentLayout(double screenWidth, double textHeight, double sheetHeight)
      : screenWidth_(screenWidth), textHeight_(textHeight), sheetHeight_(sheetHeight) {}

  // Width of the full-width items.
  double width() const { return screenWidth_ - 20; }
  // Top of the first block: the text view's top (44) plus its height and 10.
  double top() const { return textHeight_ + 54; }

  // ---- The blocks (a picture size of zero width or height: no block) ----
  void setSignature(platform::Size picture) { a = fullWidthBlock(picture); }
  void clearSignature() { a = 0; }
  void setMarkedUp(bool shown) { b = shown ? kMarkedUpSide + kGap : 0; }
  void setHandwriting(platform::Size picture) { c = fullWidthBlock(picture); }
  void clearHandwriting() { c = 0; }
  void setVoice(bool shown) { d = shown ? kVoiceRow : 0; }
  void setPictures(size_t count) { e = picturesBlock(count); }
  void setDocuments(size_t count) { f = count ? kDocumentRow * static_cast<double>(count) + kGap : 0; }

  // ---- Frames of the items ----
  platform::Rect signatureFrame() const;
  platform::Rect markedUpFrame() const;
  platform::Rect handwritingFrame() const;
  platform::Rect playButtonFrame() const;
  platform::Rect trackFrame() const;
  // The strip of pictures (a zero frame without pictures).
  platform::Rect stripFrame() const;
  platform::Rect documentsFrame(size_t count) const;

  // The sheet's content height, and the offset that shows its bottom (may
  // be negative when the content is shorter than the sheet).
  double contentHeight() const { return textHeight_ + 44 + a + b + c + d + e + f; }
  double bottomOffset() const { return contentHeight() - (sheetHeight_ - 97); }
  // The offset that puts the signature at the top.
  double signatureOffset() const { return top(); }

  // Picture i inside the strip: five a row.
  static platform::Rect pictureFrame(size_t index);
  static double picturesBlock(size_t count);
  // Document row i inside the documents view: its name and "Delete".
  static platform::Rect documentNameFrame(size_t index);
  static platform::Rect documentDeleteFrame(size_t index);

  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;

 private:
  double fullWidthBlock(platform::Size picture) const;

  double screenWidth_;
  double textHeight_;
  double sheetHeight_;
};

}  // namespace nimbra::workflow::opinions
