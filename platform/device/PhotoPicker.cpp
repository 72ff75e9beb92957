/*
 * Shows the library's pictures as a grid of tappable cells and keeps the picks as indexes into a
 * path list read once at construction. A tap goes through toggle(), which edits the pick list and
 * lets showSelection() redraw the badges, the counter and the Done button from it; finish() then
 * turns the indexes into paths and freshly decoded images for onFinish. A file from the host's
 * chooser reaches onFinish directly, past the pick list and its maximum.
 */
#include "platform/device/PhotoPicker.h"

#include <algorithm>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {

constexpr double kBarHeight = 64;
constexpr int kColumns = 4;
constexpr double kGap = 1;

// The name must be longer than the ending: "A.PNG" passes, while a file called just ".png" does
// not.
bool isPhoto(const std::string& name) {
  std::string lower = name;
  // std::tolower is undefined for most negative values, so the high bytes of a UTF-8 name must
  // arrive as unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ending : {".png", ".jpg", ".jpeg"})
    if (lower.size() > std::string(ending).size() && lower.ends_with(ending)) return true;
  return false;
}

std::shared_ptr<Button> barButton(const Rect& frame, const std::string& title) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title);
  button->setTitleColor(Color::rgb255(0, 122, 255));
  button->setTitleColor(Color::white(0.7), ControlState::Disabled);
  button->titleLabel()->setFont(Font::systemFont(17));
  return button;
}

}  // namespace

PhotoPickerController::PhotoPickerController(size_t maximumNumberOfSelection)
    : maximum_(maximumNumberOfSelection), photos_(libraryPhotos()) {}

std::vector<std::string> PhotoPickerController::libraryPhotos() {
  std::vector<std::string> paths;
  const std::string folder = ImagePickerController::libraryFolder();
  std::vector<std::string> names = fs::list(folder);
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    if (isPhoto(name) && !fs::isDirectory(fs::join(folder, name))) paths.push_back(fs::join(folder, name));
  return paths;
}

// A pick's number is its place in selection_, so taking one out renumbers those after it: from {4,
// 7, 2}, tapping 7 leaves {4, 2}, and photo 2 goes from number 3 to number 2.
bool PhotoPickerController::toggle(size_t index) {
  assertMainThread("PhotoPickerController::toggle");
  if (index >= photos_.size()) return false;
  auto at = std::find(selection_.begin(), selection_.end(), index);
  if (at != selection_.end()) {
    selection_.erase(at);
  } else {
    // Tested only when adding, so at the maximum a picked photo can still be taken out.
    if (selection_.size() >= maximum_) return false;
    selection_.push_back(index);
  }
  showSelection();
  return true;
}

void PhotoPickerController::finish() {
  assertMainThread("PhotoPickerController::finish");
  std::vector<PickedPhoto> picked;
  // Decoded again from the file, because the grid may hold only a reduced copy.
  for (size_t index : selection_) picked.push_back(PickedPhoto{photos_[index], Image::fromFile(photos_[index])});
  if (onFinish) onFinish(*this, std::move(picked));
}

void PhotoPickerController::cancel() {
  assertMainThread("PhotoPickerController::cancel");
  if (onCancel) onCancel(*this);
}

// Also works before loadView(): marks_ is then empty and the controls are null, so toggle()
// changes only the list and loadView() shows it later.
void PhotoPickerController::showSelection() {
  for (size_t i = 0; i < marks_.size(); ++i) {
    auto at = std::find(selection_.begin(), selection_.end(), i);
    marks_[i]->setHidden(at == selection_.end());
    if (at != selection_.end()) marks_[i]->setText(std::to_string(at - selection_.begin() + 1));
  }
  if (count_) count_->setText(std::to_string(selection_.size()) + "/" + std::to_string(maximum_));
  if (done_) done_->setEnabled(!selection_.empty());
}

void PhotoPickerController::loadView() {
  auto root = std::make_shared<View>(Screen::bounds());
  root->setBackgroundColor(Color::white());
  setView(root);
  // A repeated load starts these lists afresh; otherwise marks_[i] would still mean a cell of the
  // old view.
  thumbnails_.clear();
  marks_.clear();
  actions_.clear();
  const double w = root->bounds().width();

  auto bar = std::make_shared<View>(Rect(0, 0, w, kBarHeight));
  bar->setBackgroundColor(Color::rgb255(247, 247, 247));
  count_ = std::make_shared<Label>(Rect(80, 20, w - 160, 44));
  count_->setFont(Font::boldSystemFont(17));
  count_->setTextAlignment(TextAlignment::Center);
  bar->addSubview(count_);
  cancel_ = barButton(Rect(6, 20, 70, 44), localizedString("Cancel", "Cancel"));
  actions_.push_back(cancel_->addTarget([this](Control&) { cancel(); }, ControlEvent::TouchUpInside));
  bar->addSubview(cancel_);
  done_ = barButton(Rect(w - 70, 20, 64, 44), localizedString("Done", "Done"));
  actions_.push_back(done_->addTarget([this](Control&) { finish(); }, ControlEvent::TouchUpInside));
  bar->addSubview(done_);
  auto line = std::make_shared<View>(Rect(0, kBarHeight - 0.5, w, 0.5));
  line->setBackgroundColor(Color::white(0.7));
  bar->addSubview(line);
  root->addSubview(bar);

  // Four columns have three gaps: at w = 320 a side is (320 - 3) / 4 = 79.25. Photo 5 then falls
  // in column 1, row 1, at x = 80.25 and y = 64 + 1 + 80.25 = 145.25.
  const double side = (w - kGap * (kColumns - 1)) / kColumns;
  if (photos_.empty()) {
    auto none = std::make_shared<Label>(Rect(0, kBarHeight + 120, w, 30));
    none->setText("No Photos");
    none->setTextColor(Color::white(0.6));
    none->setFont(Font::boldSystemFont(22));
    none->setTextAlignment(TextAlignment::Center);
    root->addSubview(none);
  }
  for (size_t i = 0; i < photos_.size(); ++i) {
    const double x = static_cast<double>(i % kColumns) * (side + kGap);
    const double y = kBarHeight + kGap + static_cast<double>(i / kColumns) * (side + kGap);
    auto cell = std::make_shared<Button>(Rect(x, y, side, side));
    cell->setClipsToBounds(true);
    cell->setBackgroundColor(Color::white(0.9));
    cell->setAccessibilityLabel(fs::lastComponent(photos_[i]));
    auto thumb = std::make_shared<ImageView>(Rect(0, 0, side, side));
    thumb->setContentMode(ContentMode::ScaleAspectFill);
    // The picture covers the whole button; with interaction on it could take the tap meant for the
    // cell.
    thumb->setUserInteractionEnabled(false);
    if (auto image = Image::fromFile(photos_[i])) {
      // A small copy: the grid never needs the whole picture.
      const double scale = std::min(1.0, 2 * side / std::max(1.0, std::max(image->size().width, image->size().height)));
      // With side 79.25 the longer edge is limited to 158.5: a 1585 x 1000 picture gets scale 0.1
      // and becomes 158.5 x 100.
      thumb->setImage(scale < 1 ? image->scaledTo(Size(image->size().width * scale, image->size().height * scale))
                                : image);
    }
    cell->addSubview(thumb);
    auto mark = std::make_shared<Label>(Rect(side - 26, 4, 22, 22));
    mark->setBackgroundColor(Color::rgb255(0, 122, 255));
    mark->setTextColor(Color::white());
    mark->setFont(Font::boldSystemFont(13));
    mark->setTextAlignment(TextAlignment::Center);
    mark->layer().cornerRadius = 11;
    mark->setClipsToBounds(true);
    mark->setUserInteractionEnabled(false);
    cell->addSubview(mark);
    actions_.push_back(cell->addTarget([this, i](Control&) { (void)toggle(i); }, ControlEvent::TouchUpInside));
    root->addSubview(cell);
    thumbnails_.push_back(cell);
    // One mark per photo, even for a file that did not decode, keeps marks_[i], thumbnails_[i] and
    // photos_[i] on the same photo.
    marks_.push_back(mark);
  }
  showSelection();
}

void PhotoPickerController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (askedChooser_ || !ImageFileChooser::isInstalled()) return;
  // Set before asking and not cleared afterwards, so returning to this screen does not open the
  // chooser again.
  askedChooser_ = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  (void)ImageFileChooser::choose([weak](std::optional<std::string> path) {
    auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock());
    if (!self) return;
    if (!path) return self->cancel();
    if (self->onFinish) self->onFinish(*self, {PickedPhoto{*path, Image::fromFile(*path)}});
  });
}

}  // namespace platform
