#include "widgets/DYPaletteToolView.h"

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::Rect;
using Operation = DYPaletteToolViewDelegate::Operation;

namespace {

struct UploadButton {
  int tag;
  const char* icon;
  Rect iconFrame;
  const char* title;
};

constexpr UploadButton kUploadButtons[] = {
    {DYPaletteToolView::kTakePhotosTag, "upload_camera", Rect(9, 10, 44, 32), "Take photos"},
    {DYPaletteToolView::kPhotoAlbumTag, "upload_album", Rect(10, 10, 41, 32), "Open photo album"},
    {DYPaletteToolView::kClearTag, "upload_clear", Rect(15, 10, 33, 32), "Clear"},
    {DYPaletteToolView::kCancelTag, "upload_cancel", Rect(15, 10, 32, 32), "Cancel"},
};

constexpr double kUploadButtonSide = 62;
constexpr double kUploadButtonStep = 72;
constexpr double kUploadFirstX = 10;

}  // namespace

DYPaletteToolView::Ptr DYPaletteToolView::initWithFrame(const Rect& frame, int mark) {
  return std::make_shared<DYPaletteToolView>(frame, mark);
}

DYPaletteToolView::DYPaletteToolView(const Rect& frame, int mark) : View(frame), mark_(mark) { initView(mark); }

void DYPaletteToolView::initView(int mark) {
  switch (mark) {
    case kUpload:
      showUploadView();
      break;
    default:
      // The palette's bars and pickers belong to the handwriting screens;
      // any other mark is an empty view.
      break;
  }
}

void DYPaletteToolView::showUploadView() {
  auto background = std::make_shared<platform::ImageView>(bounds());
  background->setImage(Image::named("upload_bg"));
  addSubview(background);

  const auto selected = Image::named("upload_selected");
  double x = kUploadFirstX;
  for (const auto& b : kUploadButtons) {
    auto button = std::make_shared<Button>(Rect(x, 0, kUploadButtonSide, kUploadButtonSide));
    button->setTag(b.tag);
    button->setBackgroundColor(Color::clear());
    button->setBackgroundImage(selected, platform::ControlState::Highlighted);

    auto icon = std::make_shared<platform::ImageView>(b.iconFrame);
    icon->setImage(Image::named(b.icon));
    icon->setUserInteractionEnabled(false);
    button->addSubview(icon);

    auto label = std::make_shared<platform::Label>(Rect(0, 42, kUploadButtonSide, 20));
    label->setText(platform::localizedString(b.title));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    label->setFont(platform::Font::named("Helvetica", 11));
    label->setShadowColor(Color::rgba(0, 0, 0, 0.15));
    label->setShadowOffset(platform::Size(1, 1));
    label->setUserInteractionEnabled(false);
    button->addSubview(label);

    routeTaps(button, Operation::Upload);
    addSubview(button);
    x += kUploadButtonStep;
  }
}

void DYPaletteToolView::routeTaps(const std::shared_ptr<Button>& button, Operation operation) {
  taps_.push_back(button->addTarget(
      [operation](platform::Control& sender) { (void)route(static_cast<Button&>(sender), operation); },
      platform::ControlEvent::TouchUpInside));
  // (A press nobody takes ends there, as on the phone.)
}

bool DYPaletteToolView::route(Button& button, Operation operation) {
  platform::assertMainThread("DYPaletteToolView::route");
  for (auto responder = button.nextResponder(); responder; responder = responder->nextResponder()) {
    auto* taker = dynamic_cast<DYPaletteToolViewDelegate*>(responder.get());
    if (!taker || !taker->answersToolOperation(operation)) continue;
    switch (operation) {
      case Operation::Button: taker->buttonClick(button); break;
      case Operation::Color: taker->colorBtnClick(button); break;
      case Operation::Width: taker->widthBtnClick(button); break;
      case Operation::Size: taker->sizeBtnClick(button); break;
      case Operation::Upload: taker->uploadBtnClick(button); break;
    }
    return true;
  }
  return false;
}

Image::Ptr DYPaletteToolView::scaleImage(const Image::Ptr& image, double factor) {
  if (!image) return nullptr;
  const platform::Size size(image->size().width * factor, image->size().height * factor);
  auto context = platform::Context::bitmap(size, platform::Screen::scale());
  image->draw(*context, Rect(0, 0, size.width, size.height));
  return context->makeImage();
}

}  // namespace nimbra
