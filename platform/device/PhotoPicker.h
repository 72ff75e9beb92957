#pragma once
// Choosing several photos of the photo library at once, up to a maximum,
// as a screen the client presents modally.
//
// The library is the configured photo folder of ImagePickerController
// ($NIMBRA_PHOTOS): its photos (PNG and JPEG files; nothing else is a
// photo) are a grid of thumbnails, by name. A tap selects a photo (a check
// mark and its number in the picking order) or takes it out again; at the
// maximum a further tap selects nothing. "Done" reports the selection in
// picking order, each file decoded then: a file that does not decode is
// reported without an image, so the receiver can say so. Where the desktop
// host installed a file chooser (ImageFileChooser), the chooser is asked
// once when the screen appears and its file is reported alone.
//
// The picker stays on screen until its presenter dismisses it.
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace platform {

struct PickedPhoto {
  std::string path;
  Image::Ptr image;  // null: the file is no picture
};

class PhotoPickerController : public ViewController {
 public:
  using Ptr = std::shared_ptr<PhotoPickerController>;
  using Finished = std::function<void(PhotoPickerController&, std::vector<PickedPhoto>)>;
  using Cancelled = std::function<void(PhotoPickerController&)>;

  explicit PhotoPickerController(size_t maximumNumberOfSelection);
  std::string className() const override { return "PhotoPickerController"; }

  size_t maximumNumberOfSelection() const { return maximum_; }
  Finished onFinish;
  Cancelled onCancel;

  // The library's photos (full paths, by name).
  static std::vector<std::string> libraryPhotos();

  // ---- What the person does ----
  // Selects photo `index` of the library or takes it out again; false
  // when nothing changed (at the maximum, or no such photo).
  bool toggle(size_t index);
  // Indexes of the selected photos, in picking order.
  const std::vector<size_t>& selection() const { return selection_; }
  // Reports the selection (see the top of this file).
  void finish();
  void cancel();

  // ---- The screen ----
  void loadView() override;
  void viewDidAppear(bool animated) override;
  const std::vector<std::shared_ptr<Button>>& thumbnails() const { return thumbnails_; }
  const std::shared_ptr<Button>& doneButton() const { return done_; }
  const std::shared_ptr<Button>& cancelButton() const { return cancel_; }
  // "2/9": selected of the maximum.
  const std::shared_ptr<Label>& countLabel() const { return count_; }

 private:
  void showSelection();

  size_t maximum_;
  std::vector<std::string> photos_;
  std::vector<size_t> selection_;
  std::vector<std::shared_ptr<Button>> thumbnails_;
  std::vector<std::shared_ptr<Label>> marks_;
  std::shared_ptr<Button> done_, cancel_;
  std::shared_ptr<Label> count_;
  std::vector<Subscription> actions_;
  bool askedChooser_ = false;
};

}  // namespace platform
