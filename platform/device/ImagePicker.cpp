/*
 * Stands in for a phone's camera and photo library with image files from disk. One process-wide
 * Settings object holds the folder, the camera switch and the camera's picture, while each
 * picker's sourceType selects the screen loadView() builds. Thumbnail taps and a file chooser's
 * answer go through pickImageAtPath(), the shutter through takePicture(); both end in report(),
 * which hands the delegate the result. Cancelling takes the separate path to didCancel().
 */
#include "platform/device/ImagePicker.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {

struct Settings {
  bool camera = false;
  std::optional<std::string> folder;  // unset: from the environment or the default
  std::string cameraPicture;
};

// An unset variable and an empty one both come back as "", so callers treat either as not
// configured.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Assigning a fresh Settings first also drops a folder given by setLibraryFolder(), so
// libraryFolder() looks at the environment again. Only the exact text "on" enables the camera;
// "ON" or "1" leaves it off.
void loadFromEnvironment(Settings& s) {
  s = Settings();
  s.camera = env("NIMBRA_CAMERA") == "on";
  s.cameraPicture = env("NIMBRA_CAMERA_PICTURE");
}

// Built on first use and never deleted, so the pointer held by the reset hook stays valid for the
// life of the process. The hook refills the same object rather than replacing it.
Settings& settings() {
  static Settings* s = [] {
    auto* made = new Settings;
    loadFromEnvironment(*made);
    registerResetHook([made] { loadFromEnvironment(*made); });
    return made;
  }();
  return *s;
}

// Goes by the name alone, in any letter case ("A.JPG" passes). The content may still fail to
// decode, so whoever loads the file must handle a null image.
bool isImageFile(const std::string& name) {
  const std::string ext = toLower(fs::extension(name));
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

// What the camera sees when no picture is configured: a sky over a field,
// 640 × 480 pixels, as a phone's camera would deliver at least.
Image::Ptr drawnScenery() {
  auto c = Context::bitmap(Size(640, 480), 1.0, true);
  c->setFillColor(Color::rgb255(135, 190, 235));
  c->fillRect(Rect(0, 0, 640, 300));
  c->setFillColor(Color::rgb255(90, 150, 70));
  c->fillRect(Rect(0, 300, 640, 180));
  c->setFillColor(Color::rgb255(250, 220, 90));
  c->fillEllipseIn(Rect(480, 50, 90, 90));
  return c->makeImage();
}

constexpr double kBarHeight = 64;
constexpr int kColumns = 4;
constexpr double kGap = 1;

}  // namespace

ImagePickerController::ImagePickerController(ImagePickerSourceType source) : sourceType(source) {}

// The two library sources count as available even when the folder holds no images; the grid then
// says so.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source) {
  if (source == ImagePickerSourceType::Camera) return settings().camera;
  return true;
}

void ImagePickerController::showNoCameraAlert() {
  assertMainThread("ImagePickerController::showNoCameraAlert");
  AlertView::make(localizedString("No camera"), localizedString("No camera on this computer"), {},
                  localizedString("OK"))
      ->show();
}

void ImagePickerController::setCameraAvailable(bool available) { settings().camera = available; }

std::string ImagePickerController::libraryFolder() {
  // An override wins even when it is "", because the optional is then set. Without one the
  // environment is read on every call, not remembered.
  if (settings().folder) return *settings().folder;
  const std::string configured = env("NIMBRA_PHOTOS");
  if (!configured.empty()) return configured;
  return fs::join(fs::join(fs::home(), "Media"), "Photos");
}

void ImagePickerController::setLibraryFolder(const std::string& folder) { settings().folder = folder; }

void ImagePickerController::setCameraPicture(const std::string& path) { settings().cameraPicture = path; }

// Keeps the order fs::list gives, and skips a directory that happens to be named like an image.
std::vector<std::string> ImagePickerController::libraryImages() const {
  std::vector<std::string> paths;
  const std::string folder = libraryFolder();
  for (const auto& name : fs::list(folder))
    if (isImageFile(name) && !fs::isDirectory(fs::join(folder, name))) paths.push_back(fs::join(folder, name));
  return paths;
}

bool ImagePickerController::pickImageAtPath(const std::string& path) {
  assertMainThread("ImagePickerController::pickImageAtPath");
  auto image = Image::fromFile(path);
  if (!image) return false;
  report(std::move(image), path);
  return true;
}

bool ImagePickerController::takePicture() {
  assertMainThread("ImagePickerController::takePicture");
  // A camera picker can be constructed while the camera setting is off, so both conditions are
  // checked here.
  if (sourceType != ImagePickerSourceType::Camera || !isSourceTypeAvailable(sourceType)) return false;
  Image::Ptr shot;
  if (!settings().cameraPicture.empty()) shot = Image::fromFile(settings().cameraPicture);
  // A configured picture that does not load falls back to the scenery, just as an empty path does,
  // so the shutter still delivers an image.
  if (!shot) shot = drawnScenery();
  // A new photo: it has no file of its own.
  report(std::move(shot), "");
  return true;
}

void ImagePickerController::cancel() {
  assertMainThread("ImagePickerController::cancel");
  // The delegate is held weakly; locking it keeps it alive for the length of the call, and if it
  // is gone the event is dropped.
  if (auto d = delegate()) d->didCancel(*this);
}

void ImagePickerController::report(Image::Ptr image, const std::string& path) {
  PickedMedia media;
  media.originalImage = image;
  media.editedImage = image;
  media.mediaURL = path;
  if (auto d = delegate()) d->didFinishPickingMedia(*this, media);
}

// ---------------------------------------------------------------------------
// The screens
// ---------------------------------------------------------------------------

void ImagePickerController::loadView() {
  auto root = std::make_shared<View>(Screen::bounds());
  setView(root);
  // Clears what an earlier load left, so that thumbnails() describes only the grid now being
  // built.
  thumbnails_.clear();
  actions_.clear();
  if (sourceType == ImagePickerSourceType::Camera) buildCamera(*root);
  else buildLibrary(*root);
}

View::Ptr ImagePickerController::buildBar(View& root, const std::string& title) {
  const double w = root.bounds().width();
  auto bar = std::make_shared<View>(Rect(0, 0, w, kBarHeight));
  bar->setBackgroundColor(Color::rgb255(247, 247, 247));
  // Insets of 80 on both sides keep the title centred and clear of Cancel: at w = 320 the label
  // spans 80 to 240 and the button 250 to 314.
  auto label = std::make_shared<Label>(Rect(80, 20, w - 160, 44));
  label->setText(title);
  label->setFont(Font::boldSystemFont(17));
  label->setTextAlignment(TextAlignment::Center);
  bar->addSubview(label);
  auto line = std::make_shared<View>(Rect(0, kBarHeight - 0.5, w, 0.5));
  line->setBackgroundColor(Color::white(0.7));
  bar->addSubview(line);

  auto cancelButton = std::make_shared<Button>(Rect(w - 70, 20, 64, 44));
  cancelButton->setTitle(localizedString("Cancel", "Cancel"));
  cancelButton->setTitleColor(Color::rgb255(0, 122, 255));
  cancelButton->titleLabel()->setFont(Font::systemFont(17));
  actions_.push_back(cancelButton->addTarget([this](Control&) { cancel(); }, ControlEvent::TouchUpInside));
  bar->addSubview(cancelButton);
  cancel_ = cancelButton;
  root.addSubview(bar);
  return bar;
}

void ImagePickerController::buildLibrary(View& root) {
  root.setBackgroundColor(Color::white());
  const double w = root.bounds().width();
  buildBar(root, sourceType == ImagePickerSourceType::SavedPhotosAlbum ? "Camera Roll" : "Photos");
  // Four columns have three gaps between them: at w = 320 a side is (320 - 3) / 4 = 79.25, and the
  // last column ends exactly at 320.
  const double side = (w - kGap * (kColumns - 1)) / kColumns;
  const auto files = libraryImages();
  if (files.empty()) {
    auto none = std::make_shared<Label>(Rect(0, kBarHeight + 120, w, 30));
    none->setText("No Photos");
    none->setTextColor(Color::white(0.6));
    none->setFont(Font::boldSystemFont(22));
    none->setTextAlignment(TextAlignment::Center);
    root.addSubview(none);
    return;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Remainder gives the column, quotient the row: with a side of 79.25, i = 5 lands in column 1,
    // row 1, at x = 80.25, y = 145.25.
    const double x = (i % kColumns) * (side + kGap);
    const double y = kBarHeight + kGap + (i / kColumns) * (side + kGap);
    auto cell = std::make_shared<Button>(Rect(x, y, side, side));
    // Aspect fill lets a picture that is not square spill past its cell; clipping cuts it to the
    // square.
    cell->setClipsToBounds(true);
    cell->setBackgroundColor(Color::white(0.9));
    cell->setAccessibilityLabel(fs::lastComponent(files[i]));
    auto thumb = std::make_shared<ImageView>(Rect(0, 0, side, side));
    thumb->setContentMode(ContentMode::ScaleAspectFill);
    // The image view covers the whole button, so it must not take the touches meant for the cell
    // beneath.
    thumb->setUserInteractionEnabled(false);
    // A file that does not decode still gets its grey cell, which keeps thumbnails_ in step with
    // the file list.
    if (auto image = Image::fromFile(files[i])) {
      // A small copy: the grid never needs the full picture.
      const double scale = std::min(1.0, 2 * side / std::max(1.0, std::max(image->size().width, image->size().height)));
      // The longer side is held to twice the cell: for a side of 79.25, 1600 × 1200 becomes 158.5
      // × 118.875. Smaller pictures are used as they are, and the inner max with 1.0 prevents a
      // division by zero.
      thumb->setImage(scale < 1 ? image->scaledTo(Size(image->size().width * scale, image->size().height * scale))
                                : image);
    }
    cell->addSubview(thumb);
    // Copied into the handler because `files` ends with this function. A tap loads the file again,
    // so the delegate gets the full picture and not the thumbnail.
    const std::string path = files[i];
    actions_.push_back(cell->addTarget([this, path](Control&) { (void)pickImageAtPath(path); },
                                       ControlEvent::TouchUpInside));
    // (A file that is no picture after all picks nothing; the grid stays.)
    root.addSubview(cell);
    thumbnails_.push_back(cell);
  }
}

void ImagePickerController::buildCamera(View& root) {
  root.setBackgroundColor(Color::black());
  const double w = root.bounds().width(), h = root.bounds().height();
  // Leaves 40 above and a strip of 96 below. The shutter and Cancel are both centred on h - 48,
  // the middle of that strip.
  auto preview = std::make_shared<ImageView>(Rect(0, 40, w, h - 40 - 96));
  preview->setContentMode(ContentMode::ScaleAspectFit);
  Image::Ptr scene;
  // Chosen once, when the screen is built; takePicture() reads the setting again, so a picture
  // configured later is the one taken.
  if (!settings().cameraPicture.empty()) scene = Image::fromFile(settings().cameraPicture);
  preview->setImage(scene ? scene : drawnScenery());
  root.addSubview(preview);

  auto shutter = std::make_shared<Button>(Rect((w - 66) / 2, h - 48 - 33, 66, 66));
  shutter->setBackgroundColor(Color::white());
  shutter->layer().cornerRadius = 33;
  shutter->layer().borderWidth = 4;
  shutter->layer().borderColor = Color::white(0.6);
  actions_.push_back(shutter->addTarget([this](Control&) { (void)takePicture(); }, ControlEvent::TouchUpInside));
  root.addSubview(shutter);
  shutter_ = shutter;

  auto cancelButton = std::make_shared<Button>(Rect(10, h - 48 - 22, 70, 44));
  cancelButton->setTitle(localizedString("Cancel", "Cancel"));
  cancelButton->setTitleColor(Color::white());
  actions_.push_back(cancelButton->addTarget([this](Control&) { cancel(); }, ControlEvent::TouchUpInside));
  root.addSubview(cancelButton);
  cancel_ = cancelButton;
}

void ImagePickerController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (sourceType == ImagePickerSourceType::Camera || askedChooser_ || !ImageFileChooser::isInstalled()) return;
  // Set before asking, so the screen appearing again, for instance after another one covered it,
  // does not open a second chooser.
  askedChooser_ = true;
  // The chooser may answer after the picker is gone. A weak pointer neither prolongs the picker's
  // life nor dangles, and a late answer is then ignored.
  std::weak_ptr<ViewController> weak = weak_from_this();
  (void)ImageFileChooser::choose([weak](std::optional<std::string> path) {
    auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
    if (!self) return;
    // Returning after a successful pick keeps one answer from reporting both a picture and a
    // cancel.
    if (path && self->pickImageAtPath(*path)) return;
    // A cancelled chooser, or a file that is no picture.
    self->cancel();
  });
  // (choose() answers false only without a chooser, checked above.)
}

}  // namespace platform
