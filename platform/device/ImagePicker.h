#pragma once
// Taking a photo or choosing one from the photo library, as a screen the
// client presents modally.
//
// There is no camera or photo library here:
// - the photo library and the saved-photos album are the image files (PNG,
//   JPEG, GIF) of a configured folder, shown as a grid of thumbnails; a tap
//   on one picks it. Where the desktop host installed a file chooser
//   (ImageFileChooser), the chooser is asked instead when the screen
//   appears;
// - whether the device has a camera is a setting (off unless
//   NIMBRA_CAMERA=on); the camera "sees" a configured picture (drawn
//   scenery when none is set) and the shutter button takes it.
// The folder starts from $NIMBRA_PHOTOS (default <home>/Media/Photos), the
// camera's picture from $NIMBRA_CAMERA_PICTURE; both go back to the
// environment between tests.
//
// A picked picture is reported as both the original and the edited image
// (the picker does not crop); a library pick carries the file's path as its
// media address, a camera shot none. The picker stays on screen until its
// presenter dismisses it, as on the phone.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// What a pick hands to the delegate.
struct PickedMedia {
  Image::Ptr originalImage;
  Image::Ptr editedImage;
  // The picked file's path; "" for a camera shot.
  std::string mediaURL;
  std::string mediaType = "public.image";
};

class ImagePickerController;

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMedia(ImagePickerController& picker, const PickedMedia& media) = 0;
  virtual void didCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
 public:
  using Ptr = std::shared_ptr<ImagePickerController>;
  explicit ImagePickerController(ImagePickerSourceType source = ImagePickerSourceType::PhotoLibrary);
  std::string className() const override { return "ImagePickerController"; }

  // ---- The device ----
  static bool isSourceTypeAvailable(ImagePickerSourceType source);
  // Tells the user, in an alert, that this computer has no camera and how
  // to start the client with one. Every road to the camera shows it rather
  // than leave a tap unanswered when isSourceTypeAvailable(Camera) is false.
  static void showNoCameraAlert();
  static void setCameraAvailable(bool available);
  static std::string libraryFolder();
  static void setLibraryFolder(const std::string& folder);
  // The picture the camera sees; "" for the drawn scenery.
  static void setCameraPicture(const std::string& path);

  // ---- Settings of this picker ----
  ImagePickerSourceType sourceType;
  bool allowsEditing = false;
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

  // ---- What the person does ----
  // The library's image files (full paths, by name).
  std::vector<std::string> libraryImages() const;
  // Picks the picture in the file at `path`; false (nothing reported) when
  // it is no picture.
  bool pickImageAtPath(const std::string& path);
  // The camera's shutter; false for a picker of the library.
  bool takePicture();
  void cancel();

  // ---- The screen ----
  void loadView() override;
  void viewDidAppear(bool animated) override;
  // The thumbnails of the library screen, in file order (taps pick).
  const std::vector<View::Ptr>& thumbnails() const { return thumbnails_; }
  // The camera screen's shutter button, and the Cancel button of either.
  View::Ptr shutterButton() const { return shutter_; }
  View::Ptr cancelButton() const { return cancel_; }

 private:
  void buildLibrary(View& root);
  void buildCamera(View& root);
  View::Ptr buildBar(View& root, const std::string& title);
  void report(Image::Ptr image, const std::string& path);

  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
  std::vector<View::Ptr> thumbnails_;
  View::Ptr shutter_, cancel_;
  std::vector<Subscription> actions_;
  bool askedChooser_ = false;
};

}  // namespace platform
