/*
 * Builds one of six tool strips, picked by the mark given at construction, and reports taps on its
 * buttons to whoever takes them further up the responder chain. The constructor runs initView,
 * which calls the one show method for the mark; that method creates the subviews, gives each
 * button a tag and passes it to routeTaps with the kind of operation it stands for. On a tap,
 * route climbs from the button to the first responder that accepts this operation and hands it the
 * button, whose tag then tells which one was pressed. The strip itself therefore holds no pointer
 * to its receiver.
 */
#include "widgets/DYPaletteToolView.h"

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "widgets/Branding.h"
#include "widgets/MyBackButton.h"
#include "core/PenTables.h"

namespace nimbra {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::Rect;
using Operation = DYPaletteToolViewDelegate::Operation;

namespace {

// One entry of the upload strip. The icon frame is in the button's own coordinates, and the title
// is a localization key, translated when the button is built.
struct UploadButton {
  int tag;
  const char* icon;
  Rect iconFrame;
  const char* title;
};

// Each icon ends at y 42 (10 + 32), exactly where the title label begins, and is centred on the
// 62-point button to within half a point: the camera at 9 + 44 / 2 = 31, the album at 10 + 41 / 2
// = 30.5. A picture of another size needs its x adjusted the same way.
constexpr UploadButton kUploadButtons[] = {
    {DYPaletteToolView::kTakePhotosTag, "upload_camera", Rect(9, 10, 44, 32), "Take photos"},
    {DYPaletteToolView::kPhotoAlbumTag, "upload_album", Rect(10, 10, 41, 32), "Open photo album"},
    {DYPaletteToolView::kClearTag, "upload_clear", Rect(15, 10, 33, 32), "Clear"},
    {DYPaletteToolView::kCancelTag, "upload_cancel", Rect(15, 10, 32, 32), "Cancel"},
};

constexpr double kUploadButtonSide = 62;
// Measured from left edge to left edge, so 72 - 62 leaves a gap of 10. The four buttons start at x
// 10, 82, 154 and 226, and the last ends at 288.
constexpr double kUploadButtonStep = 72;
constexpr double kUploadFirstX = 10;

const Color kBarBlue = Color::rgb255(1, 122, 253);
constexpr double kTopButtonWidth = 54;
constexpr const char* kTitleFont = "MicrosoftYaHei";

// Holds only what differs between the bottom bar's buttons; their y, size, insets and fonts are
// shared and set in showBottomView. The title is a localization key.
struct BottomButton {
  double x;
  int tag;
  const char* normal;
  const char* highlighted;
  const char* title;
};

// The x values are 53 apart for buttons 50 wide, which leaves 3 points between them; the last one
// ends at 268 + 50 = 318. They are fixed, so a wider bar stretches only its background, not the
// spacing.
constexpr BottomButton kBottomButtons[] = {
    {3, DYPaletteToolView::kModeTag, "btn_icon_shouxie_n", "btn_icon_shouxie_h", "Handwriting"},
    {56, DYPaletteToolView::kPenTag, "btn_icon_width_n", "btn_icon_width_h", "Pen"},
    {109, DYPaletteToolView::kColorTag, "btn_icon_color_n", "btn_icon_color_h", "Color"},
    {162, DYPaletteToolView::kFourthTag, "btn_icon_nextRow_n", "btn_icon_nextRow_h", "Wrap"},
    {215, DYPaletteToolView::kUndoTag, "btn_icon_undo_n", "btn_icon_undo_h", "Revoke"},
    {268, DYPaletteToolView::kClearAllTag, "btn_icon_clear_n", "btn_icon_clear_h", "Clear"},
};

// The pickers' squares and dots: six at y 5, 41 points apart.
constexpr double kPickerFirstX = 64;
// With squares 25 wide this leaves 16 points between neighbours. The sixth starts at 64 + 41 * 5 =
// 269 and ends at 294.
constexpr double kPickerStep = 41;
constexpr double kPickerSide = 25;

struct SizeButton {
  double x;
  const char* title;
  double fontSize;
  double insetTop;
};

// The position in this table decides the tag: the first entry gets kSizeTagBase + 1, the second +
// 2, the third + 3. Reordering the entries changes what a receiver reads from the tag, and also
// which button gets the outline.
constexpr SizeButton kSizeButtons[] = {{80, "Small", 9, 0}, {162, "Medium", 14, 4}, {244, "Large", 20, 6}};

// The caption at the left of the colour and pen pickers.
std::shared_ptr<platform::Label> caption(const char* key) {
  // The label ends at x 40, clear of the first picker button at 64.
  auto label = std::make_shared<platform::Label>(Rect(0, 0, 40, 35));
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setText(platform::localizedString(key));
  label->setTextColor(Color::black());
  label->setFont(platform::Font::named("Helvetica", 11));
  label->setShadowColor(Color::rgba(0, 0, 0, 0.1));
  label->setShadowOffset(platform::Size(1, 1));
  return label;
}

}  // namespace

DYPaletteToolView::Ptr DYPaletteToolView::initWithFrame(const Rect& frame, int mark) {
  return std::make_shared<DYPaletteToolView>(frame, mark);
}

// The base class receives the frame first, and this order matters: the show methods called from
// here read bounds() to lay out their subviews.
DYPaletteToolView::DYPaletteToolView(const Rect& frame, int mark) : View(frame), mark_(mark) { initView(mark); }

void DYPaletteToolView::initView(int mark) {
  switch (mark) {
    case kTopBar: showTopView(); break;
    case kBottomBar: showBottomView(); break;
    case kColors: showColorView(); break;
    case kWidths: showWidthView(); break;
    case kSizes: showSizeView(); break;
    case kUpload: showUploadView(); break;
    default: break;  // an empty view
  }
}

// The layout is computed once from the width at construction, and the autoresizing masks carry it
// through later changes. At a width of 320 the title spans x 60 to 260 and the confirm button
// starts at 266.
void DYPaletteToolView::showTopView() {
  using namespace platform::Autoresizing;
  setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
  setBackgroundColor(kBarBlue);
  const double width = bounds().width();

  auto back = std::make_shared<MyBackButton>(Rect(0, 0, kTopButtonWidth, kTopBarHeight));
  back->setTag(kBackTag);
  routeTaps(back, Operation::Button);
  addSubview(back);

  titleLable = std::make_shared<platform::Label>(Rect(60, 7, width - 120, 30));
  titleLable->setTag(kConfirmTag);
  titleLable->setAutoresizingMask(FlexibleWidth);
  titleLable->setBackgroundColor(Color::clear());
  titleLable->setTextAlignment(platform::TextAlignment::Center);
  titleLable->setText(platform::localizedString("Handwriting"));
  titleLable->setTextColor(Color::white());
  titleLable->setFont(platform::Font::named(kTitleFont, 19));
  addSubview(titleLable);

  auto confirm = std::make_shared<Button>(Rect(width - kTopButtonWidth, 0, kTopButtonWidth, kTopBarHeight));
  confirm->setTag(kConfirmTag);
  // A flexible left margin keeps the button at the right edge when the bar is widened, while the
  // title takes up the extra width.
  confirm->setAutoresizingMask(FlexibleLeftMargin);
  confirm->setImage(scaleImage(Image::named("sure_normal"), 0.5), platform::ControlState::Normal);
  confirm->setImage(scaleImage(Image::named("sure_pressed"), 0.5), platform::ControlState::Highlighted);
  routeTaps(confirm, Operation::Button);
  addSubview(confirm);
}

void DYPaletteToolView::showBottomView() {
  using namespace platform::Autoresizing;
  setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
  setBackgroundColor(Color::white());
  // The background goes in before the buttons so that they lie over it, and it has interaction
  // switched off so that it takes no touches itself.
  auto background = std::make_shared<platform::ImageView>(bounds());
  background->setImage(Image::named("bottom-bg"));
  background->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  background->setUserInteractionEnabled(false);
  addSubview(background);

  for (const BottomButton& b : kBottomButtons) {
    auto button = std::make_shared<Button>(Rect(b.x, 8, 50, 44));
    button->setTag(b.tag);
    button->setImage(Image::named(b.normal), platform::ControlState::Normal);
    button->setImage(Image::named(b.highlighted), platform::ControlState::Highlighted);
    // The icon in the upper part (15, 4, 20, 20), the title centred under
    // it across the whole button. Image and title are laid side by side,
    // so the title's area starts an icon's width to the left.
    button->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Fill);
    // On a button of 50 by 44 these insets leave 50 - 15 - 15 = 20 by 44 - 4 - 20 = 20 for the
    // icon. The title's left inset of -20 below is this same icon width, so the two must change
    // together.
    button->setImageEdgeInsets(platform::EdgeInsets(4, 15, 20, 15));
    button->setTitle(platform::localizedString(b.title), platform::ControlState::Normal);
    button->setTitleEdgeInsets(platform::EdgeInsets(20, -20, 0, 0));
    button->titleLabel()->setFont(platform::Font::named(kTitleFont, 12));
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    // A longer title ("Whiteboard") shrinks a little rather than being cut.
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->titleLabel()->setMinimumScaleFactor(0.7);
    button->setTitleColor(Color::black(), platform::ControlState::Normal);
    button->setTitleColor(Color::rgb255(0, 109, 255), platform::ControlState::Highlighted);
    button->setTitleColor(Color::rgb255(153, 153, 153), platform::ControlState::Disabled);
    routeTaps(button, Operation::Button);
    addSubview(button);
    // Four of the buttons are also kept in members for direct access. The colour and clear-all
    // buttons are not, and can be found only by their tag.
    switch (b.tag) {
      case kModeTag: firstBtn = button; break;
      case kPenTag: secondBtn = button; break;
      case kFourthTag: fourthBtn = button; break;
      case kUndoTag: fifthBtn = button; break;
      default: break;
    }
  }
}

void DYPaletteToolView::showColorView() {
  setBackgroundColor(Color::white(0.9, 0.7));
  addSubview(caption("Color"));
  const Rect square(0, 0, kPickerSide, kPickerSide);
  // Counts from 1 because the same index goes to pen::colorOf and into the tag. A receiver gets
  // the colour index back as the tag minus kColorTagBase.
  for (int index = 1; index <= pen::kPickableColors; ++index) {
    const Color color = pen::colorOf(index);
    auto button = std::make_shared<Button>(
        Rect(kPickerFirstX + kPickerStep * (index - 1), 5, kPickerSide, kPickerSide));
    button->setTag(kColorTagBase + index);
    // With a border of 0 this is a plain square. The selected picture below is the same square
    // with a white edge one unit wide, so its coloured part shrinks to 23 by 23.
    button->setImage(Branding::getImageFromColor(color, square, 0, color), platform::ControlState::Normal);
    button->setImage(Branding::getImageFromColor(color, square, 1, Color::white()),
                     platform::ControlState::Selected);
    button->setShowsTouchWhenHighlighted(true);
    routeTaps(button, Operation::Color);
    addSubview(button);
  }
}

void DYPaletteToolView::showWidthView() {
  setBackgroundColor(Color::white(0.9, 0.7));
  addSubview(caption("Pen"));
  for (int index = 1; index <= pen::kWidthCount; ++index) {
    auto button = std::make_shared<Button>(
        Rect(kPickerFirstX + kPickerStep * (index - 1), 5, kPickerSide, kPickerSide));
    // As with the colours, the tag minus kWidthTagBase gives the index, starting at 1.
    button->setTag(kWidthTagBase + index);
    button->setTitle(std::string("•"), platform::ControlState::Normal);
    // The larger dots' lines are taller and wider than the button: their
    // title may stand out of it, centred, as the dot itself fits.
    button->setContentEdgeInsets(platform::EdgeInsets(-20, -10, -20, -10));
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    button->titleLabel()->setLineBreakMode(platform::LineBreakMode::Clip);
    // The dot is a bullet character, so its size comes from the font: index 1 gives 12 points,
    // index 2 gives 18, and each further index adds 6.
    button->titleLabel()->setFont(platform::Font::named("Helvetica-Bold", 6.0 + 6.0 * index));
    button->setTitleColor(Color::rgb255(51, 102, 153), platform::ControlState::Normal);
    button->setTitleColor(Color::black(), platform::ControlState::Selected);
    button->setTitleShadowColor(Color::white(1, 0.3), platform::ControlState::Normal);
    button->titleLabel()->setShadowOffset(platform::Size(1, 1));
    button->setShowsTouchWhenHighlighted(true);
    routeTaps(button, Operation::Width);
    addSubview(button);
  }
}

void DYPaletteToolView::showSizeView() {
  setBackgroundColor(Color::white(0.9, 0.7));
  auto label = std::make_shared<platform::Label>(Rect(0, 5, 60, 30));
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setText(platform::localizedString("Font size"));
  label->setFont(platform::Font::named(kTitleFont, 14));
  addSubview(label);
  for (size_t i = 0; i < std::size(kSizeButtons); ++i) {
    const SizeButton& b = kSizeButtons[i];
    auto button = std::make_shared<Button>(Rect(b.x, 1, 32, 32));
    button->setTag(kSizeTagBase + static_cast<int>(i) + 1);
    button->layer().cornerRadius = 3;
    button->setShowsTouchWhenHighlighted(true);
    button->setTitle(platform::localizedString(b.title), platform::ControlState::Normal);
    button->setTitleColor(Color::black(), platform::ControlState::Normal);
    button->titleLabel()->setFont(platform::Font::named(kTitleFont, b.fontSize));
    button->setTitleEdgeInsets(platform::EdgeInsets(b.insetTop, 0, 0, 0));
    // Only the first button, "Small", starts with an outline. It is drawn on the layer and not
    // tied to a control state, so selecting another size does not move it by itself.
    if (i == 0) {
      button->layer().borderWidth = 1;
      button->layer().borderColor = Color::black();
    }
    routeTaps(button, Operation::Size);
    addSubview(button);
  }
}

void DYPaletteToolView::showUploadView() {
  auto background = std::make_shared<platform::ImageView>(bounds());
  background->setImage(Image::named("upload_bg"));
  addSubview(background);

  // Loaded once and shared by all the buttons as their highlighted background.
  const auto selected = Image::named("upload_selected");
  double x = kUploadFirstX;
  for (const auto& b : kUploadButtons) {
    auto button = std::make_shared<Button>(Rect(x, 0, kUploadButtonSide, kUploadButtonSide));
    button->setTag(b.tag);
    button->setBackgroundColor(Color::clear());
    button->setBackgroundImage(selected, platform::ControlState::Highlighted);

    auto icon = std::make_shared<platform::ImageView>(b.iconFrame);
    icon->setImage(Image::named(b.icon));
    // The icon, like the title label below, lets touches pass, so that a tap on either reaches the
    // button they sit on.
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
    // Advances by the step and not by the button's width, so the gap is already included.
    x += kUploadButtonStep;
  }
}

// The handler captures only the operation, not the view, which works because route is static and
// finds the receiver anew at each tap. The cast to Button holds because the target is added only
// to a Button here. What addTarget returns is kept in taps_ along with the view.
void DYPaletteToolView::routeTaps(const std::shared_ptr<Button>& button, Operation operation) {
  taps_.push_back(button->addTarget(
      [operation](platform::Control& sender) { (void)route(static_cast<Button&>(sender), operation); },
      platform::ControlEvent::TouchUpInside));
  // (A press nobody takes ends there, as on the phone.)
}

// Starts at the button's next responder, so the button itself is never asked, and climbs until a
// responder both is a DYPaletteToolViewDelegate and accepts the operation. Only that first one is
// called, and the result is true; false means that the chain ended without a taker. The chain is
// read at tap time, so moving the strip to another parent changes the receiver without any
// rewiring.
bool DYPaletteToolView::route(Button& button, Operation operation) {
  platform::assertMainThread("DYPaletteToolView::route");
  for (auto responder = button.nextResponder(); responder; responder = responder->nextResponder()) {
    auto* taker = dynamic_cast<DYPaletteToolViewDelegate*>(responder.get());
    // A delegate that declines this operation does not stop the walk. An inner one may take
    // colours, for example, and leave uploads to one further out.
    if (!taker || !taker->answersToolOperation(operation)) continue;
    // Each operation needs its own case here: one without a case would call nothing, yet still end
    // the walk and return true.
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

// Redraws the picture into a new bitmap of the scaled size; the source is left untouched. A null
// picture gives null back, so a name that finds no image does not fail here. The size is in points
// and the bitmap uses the screen's scale, so 44 by 44 at a factor of 0.5 becomes 22 by 22 points,
// which is still 44 by 44 pixels on a screen of scale 2.
Image::Ptr DYPaletteToolView::scaleImage(const Image::Ptr& image, double factor) {
  if (!image) return nullptr;
  const platform::Size size(image->size().width * factor, image->size().height * factor);
  auto context = platform::Context::bitmap(size, platform::Screen::scale());
  image->draw(*context, Rect(0, 0, size.width, size.height));
  return context->makeImage();
}

}  // namespace nimbra
