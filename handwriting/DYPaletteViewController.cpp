/*
 * Stacks the writing layers on the screen and turns bar presses into PaletteModel calls, then
 * copies the colour, width and mode the model settles on back to the layers and buttons. A
 * finished word arrives through getPath, is rendered, stored by the model and shown as an image
 * view carrying the word's tag, by which undo and clear find it again. Confirm goes on to send and
 * then close, while Back goes directly to close. The opener's state has to be in the model before
 * viewDidLoad runs, and the press handlers need the views that viewDidLoad creates.
 */
#include "handwriting/DYPaletteViewController.h"

#include "handwriting/StrokePainter.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Image;
using platform::Rect;
using Tool = DYPaletteToolView;

namespace {

const Color kBarBlue = Color::rgb255(1, 122, 253);
constexpr double kStatusBar = 20;

// The one button is the cancel button and no click handler is set, so the alert only informs.
void showAlert(const std::string& title, const std::string& message, const std::string& button) {
  platform::AlertView::make(title, message, {}, button)->show();
}

// Restyles a bottom-bar button: its two pictures and its title.
void restyle(platform::Button& button, const char* normal, const char* highlighted, const char* title) {
  button.setImage(Image::named(normal), platform::ControlState::Normal);
  button.setImage(Image::named(highlighted), platform::ControlState::Highlighted);
  button.setTitle(platform::localizedString(title), platform::ControlState::Normal);
}

// The model compares pixels, while the screen reports points: 320 × 568 points at scale 2 become
// 640 × 1136.
int lastRowOfScreen() {
  const double scale = platform::Screen::scale();
  return PaletteModel::lastRowFor(platform::Size(platform::Screen::width() * scale, platform::Screen::height() * scale));
}

}  // namespace

// The last row is fixed at construction because setWordImgArray, which the opener may call before
// the view loads, checks each word's row against it.
DYPaletteViewController::DYPaletteViewController() : model_(std::make_shared<PaletteModel>(lastRowOfScreen())) {
  // An upload that fails after the palette has closed still says why, and
  // offers to send the drawing again.
  model_->alert = [](const std::string& title, const std::string& message, std::function<void()> retry) {
    auto alert = platform::AlertView::make(title, message, {}, platform::localizedString("Dismiss"),
                                           {platform::localizedString("Try again")});
    // The handler captures only the retry and nothing of the controller, so it still works once
    // the palette is gone. An empty retry is tested for because calling an empty std::function
    // throws.
    alert->onClick = [retry = std::move(retry)](platform::AlertView& shown, int index) {
      if (index != shown.cancelButtonIndex() && retry) retry();
    };
    alert->show();
  };
}

void DYPaletteViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<services::Palette, DYPaletteViewController>(
      services::classname::kDYPaletteViewController);
}

void DYPaletteViewController::setDelegate(std::weak_ptr<services::PaletteDelegate> delegate) {
  model_->delegate = std::move(delegate);
}

// ---------------------------------------------------------------------------
// Layout

void DYPaletteViewController::viewDidLoad() {
  // Has to come before the layers are built: it applies the opener's settings, and the colour,
  // width and words read below come from the result.
  model_->start();
  auto root = view();
  root->setBackgroundColor(Color::clear());
  width_ = root->bounds().width();
  height_ = root->bounds().height();
  // From system version 7 on, everything starts 20 points lower and a blue strip fills the gap;
  // before that, top is 0 and no strip is made.
  const bool statusStrip = platform::Screen::systemMajorVersion() >= 7;
  const double top = statusStrip ? kStatusBar : 0;
  if (statusStrip) {
    auto strip = std::make_shared<platform::View>(Rect(0, 0, width_, kStatusBar));
    strip->setBackgroundColor(kBarBlue);
    root->addSubview(strip);
  }

  // Needs the controller to be held by a shared_ptr already; otherwise shared_from_this throws.
  auto self = std::static_pointer_cast<DYPaletteViewController>(shared_from_this());
  topView_ = Tool::initWithFrame(Rect(0, top, width_, Tool::kTopBarHeight), Tool::kTopBar);
  bottomView_ = Tool::initWithFrame(Rect(0, height_ - Tool::kBottomBarHeight, width_, Tool::kBottomBarHeight),
                                    Tool::kBottomBar);
  topView_->delegate = self;
  bottomView_->delegate = self;
  root->addSubview(topView_);
  root->addSubview(bottomView_);

  // On a 568 point high screen with the strip, the area starts at 20 + 44 = 64 and is 568 − 44 −
  // 55 − 20 = 449 high, which ends exactly at the bottom bar. The backdrop and all three writing
  // layers share this frame.
  const Rect area(0, top + Tool::kTopBarHeight, width_,
                  height_ - Tool::kTopBarHeight - Tool::kBottomBarHeight - top);
  // The root is clear and whiteboard mode hides the white rows view, so this gives the whiteboard
  // its white ground.
  auto backdrop = std::make_shared<platform::View>(area);
  backdrop->setBackgroundColor(Color::white());
  root->addSubview(backdrop);

  paletteView_ = DYLiteView::initWithFrame(area);
  paletteView_->delegate = self;
  paletteView_->LState = DYLiteView::kWhiteboard;
  paletteView_->LColor = model_->whiteboardColor();
  paletteView_->LWidth = model_->liteWidth();
  paletteView_->loadData(model_->keptDrawing());
  root->addSubview(paletteView_);

  // The ruling follows the model's row count, so that the rows drawn agree with the cells in which
  // the model places words.
  liteBgView_ = DYDrawView::initWithFrame(
      area, model_->rowCount() == DYDrawView::kRowsOnMark4 ? DYDrawView::kTallRows : DYDrawView::kRows);
  liteBgView_->setBackgroundColor(Color::white());
  root->addSubview(liteBgView_);

  liteView_ = DYLiteView::initWithFrame(area);
  liteView_->delegate = self;
  liteView_->LState = DYLiteView::kWritingPad;
  liteView_->LColor = model_->liteColor();
  liteView_->LWidth = model_->liteWidth();
  root->addSubview(liteView_);

  // Puts back the words the opener handed over; they become subviews of the rows view, which must
  // exist by now.
  for (const auto& word : model_->words()) addWordView(word);

  // Both pickers start with their top edge at the screen's bottom, out of sight. Being added last,
  // they pass in front of the bottom bar when they slide.
  colorView_ = Tool::initWithFrame(Rect(0, height_, width_, Tool::kPickerHeight), Tool::kColors);
  widthView_ = Tool::initWithFrame(Rect(0, height_, width_, Tool::kPickerHeight), Tool::kWidths);
  colorView_->delegate = self;
  widthView_->delegate = self;
  root->addSubview(colorView_);
  root->addSubview(widthView_);

  // Runs last because the mode switch restyles the bottom bar, and the marking after it walks the
  // pickers' buttons.
  if (model_->isShowPaletteView) turnToPalette();
  else turnToLite();
  showColorOrSizeView();
}

// The frame is in the rows view's coordinates, so rendering that view for the upload takes the
// words along. The tag is what viewWithTag looks for when the word is undone or cleared.
void DYPaletteViewController::addWordView(const PaletteModel::Word& word) {
  auto cell = std::make_shared<platform::ImageView>(word.frame);
  cell->setImage(word.image);
  cell->setBackgroundColor(Color::clear());
  cell->setTag(word.tag);
  liteBgView_->addSubview(cell);
}

// ---------------------------------------------------------------------------
// Modes

void DYPaletteViewController::turnToPalette() {
  // buttonClick and confirm branch on this flag, so it has to change together with the visible
  // layers.
  model_->isShowPaletteView = true;
  paletteView_->setHidden(false);
  liteBgView_->setHidden(true);
  liteView_->setHidden(true);
  topView_->titleLable->setText(platform::localizedString("Whiteboard"));
  restyle(*bottomView_->firstBtn, "btn_icon_baiban_n", "btn_icon_baiban_h", "Whiteboard");
  fourthButton(true);
}

// Shows two layers at once, the rows with their words and the pad above them. The whiteboard is
// hidden but not emptied, so its drawing is still there for confirm and close to read.
void DYPaletteViewController::turnToLite() {
  model_->isShowPaletteView = false;
  paletteView_->setHidden(true);
  liteBgView_->setHidden(false);
  liteView_->setHidden(false);
  topView_->titleLable->setText(platform::localizedString("Handwriting"));
  restyle(*bottomView_->firstBtn, "btn_icon_shouxie_n", "btn_icon_shouxie_h", "Handwriting");
  fourthButton(false);
}

// The fourth bottom button: the whiteboard's rubber (selected while it is
// on), or the writing rows' wrap.
void DYPaletteViewController::fourthButton(bool rubberShown) {
  auto& button = *bottomView_->fourthBtn;
  if (rubberShown) {
    restyle(button, "btn_icon_erase_n", "btn_icon_erase_h", "Rubber");
    button.setImage(Image::named("btn_icon_erase_h"), platform::ControlState::Selected);
    // Taken from the model, because the rubber stays on while the user visits writing mode and
    // comes back.
    button.setSelected(model_->isRubber());
  } else {
    restyle(button, "btn_icon_nextRow_n", "btn_icon_nextRow_h", "Wrap");
    // restyle leaves the Selected picture alone, so the rubber's has to be removed here or it
    // would stay on the wrap button.
    button.setImage(nullptr, platform::ControlState::Selected);
    button.setSelected(false);
  }
}

// A button's tag is its picker's base plus its index, so colour 3 marks the button tagged
// kColorTagBase + 3. Setting the state on each button also unmarks the previous choice; subviews
// that are not buttons are skipped.
void DYPaletteViewController::showColorOrSizeView() {
  for (const auto& sub : colorView_->subviews())
    if (auto button = std::dynamic_pointer_cast<platform::Button>(sub))
      button->setSelected(button->tag() == model_->liteColor() + Tool::kColorTagBase);
  for (const auto& sub : widthView_->subviews())
    if (auto button = std::dynamic_pointer_cast<platform::Button>(sub))
      button->setSelected(button->tag() == model_->liteWidth() + Tool::kWidthTagBase);
}

// ---------------------------------------------------------------------------
// The bars

bool DYPaletteViewController::answersToolOperation(Operation operation) const {
  // Names the three presses that buttonClick, colorBtnClick and widthBtnClick handle; other
  // operations are declined.
  return operation == Operation::Button || operation == Operation::Color || operation == Operation::Width;
}

// The fourth button, undo and clear first put away an open picker, while the pen and colour
// buttons toggle theirs. Undo, clear and the fourth button act on the mode shown and leave the
// other mode's work as it is.
void DYPaletteViewController::buttonClick(platform::Button& sender) {
  switch (sender.tag()) {
    case Tool::kBackTag:
      close(false);
      break;
    case Tool::kConfirmTag:
      confirm();
      break;
    case Tool::kModeTag:
      if (model_->isShowPaletteView) turnToLite();
      else turnToPalette();
      showColorOrSizeView();
      break;
    case Tool::kFourthTag:
      hideSetView();
      if (model_->isShowPaletteView) toggleRubber();
      else model_->wrap();
      break;
    case Tool::kPenTag:
      model_->togglePicker(PaletteModel::Picker::Widths);
      movePickers(true);
      break;
    case Tool::kColorTag:
      // On the whiteboard, asking for a colour means drawing again. With the rubber off first, the
      // colour picked next takes effect at once instead of waiting in lastEditColor.
      if (model_->isShowPaletteView && model_->isRubber()) toggleRubber();
      model_->togglePicker(PaletteModel::Picker::Colors);
      movePickers(true);
      break;
    case Tool::kUndoTag:
      hideSetView();
      if (model_->isShowPaletteView) {
        paletteView_->removeLastPath();
      } else {
        const auto& words = model_->words();
        // The view goes first: revoke drops the word from the model, and with it the tag needed to
        // find the view.
        if (!words.empty())
          if (auto cell = liteBgView_->viewWithTag(words.back().tag)) cell->removeFromSuperview();
        model_->revoke();
      }
      break;
    case Tool::kClearAllTag:
      hideSetView();
      if (model_->isShowPaletteView) {
        paletteView_->clearAllMyPaths();
      } else {
        clearLiteView();
        model_->clearWords();
      }
      break;
    default:
      break;
  }
}

// The layer holds its own copy of the colour, so it is assigned again after the model has swapped
// between rubber and pen.
void DYPaletteViewController::toggleRubber() {
  model_->setRubber(!model_->isRubber());
  paletteView_->LColor = model_->whiteboardColor();
  bottomView_->fourthBtn->setSelected(model_->isRubber());
}

// Both layers are refreshed from the model. While the rubber is on, whiteboardColor() is still the
// rubber's, so the whiteboard goes on erasing and only the pad changes colour.
void DYPaletteViewController::colorBtnClick(platform::Button& sender) {
  model_->pickColor(static_cast<int>(sender.tag()) - Tool::kColorTagBase);
  liteView_->LColor = model_->liteColor();
  paletteView_->LColor = model_->whiteboardColor();
  showColorOrSizeView();
}

// Both layers share one width. It is read back from the model, not from the tag, because pickWidth
// clamps it.
void DYPaletteViewController::widthBtnClick(platform::Button& sender) {
  model_->pickWidth(static_cast<int>(sender.tag()) - Tool::kWidthTagBase);
  liteView_->LWidth = model_->liteWidth();
  paletteView_->LWidth = model_->liteWidth();
  showColorOrSizeView();
}

// With no picker open there is nothing to move, so no animation is started. The writing layers can
// call this too, as their delegate.
void DYPaletteViewController::hideSetView() {
  if (model_->openPicker() == PaletteModel::Picker::None) return;
  model_->closePickers();
  movePickers(true);
}

// Both frames follow from the one open picker. If the widths are up and the colours are asked for,
// a single animation lowers the one and raises the other.
void DYPaletteViewController::movePickers(bool animated) {
  const Rect below(0, height_, width_, Tool::kPickerHeight);
  const Rect shown(0, height_ - Tool::kBottomBarHeight - Tool::kPickerHeight, width_, Tool::kPickerHeight);
  const auto open = model_->openPicker();
  auto place = [this, open, below, shown] {
    colorView_->setFrame(open == PaletteModel::Picker::Colors ? shown : below);
    widthView_->setFrame(open == PaletteModel::Picker::Widths ? shown : below);
  };
  if (!animated) {
    place();
    return;
  }
  platform::Animation::animate(kPickerSeconds, 0, platform::AnimationCurve::EaseOut, place);
}

// ---------------------------------------------------------------------------
// Words

void DYPaletteViewController::getPath(const std::shared_ptr<DYPathModel>&) {
  // The pad as it stands now, at one pixel a point, shrunk into the cell.
  auto picture = platform::renderToImage(*liteView_, 1.0);
  // addWord gives nothing once the cursor has passed the last row. Otherwise it returns the word
  // with the tag and frame of the cell it took.
  if (auto word = model_->addWord(picture)) {
    addWordView(*word);
  } else {
    showAlert(platform::localizedString("The input position has reached the end"), "",
              platform::localizedString("OK"));
  }
  // Emptied whether or not the word found a cell, and only after the rendering, which reads the
  // strokes from the pad.
  liteView_->clearAllMyPaths();
}

// Removes the views alone. It finds them through the model's words, so it must run before
// clearWords empties that list.
void DYPaletteViewController::clearLiteView() {
  for (const auto& word : model_->words())
    if (auto cell = liteBgView_->viewWithTag(word.tag)) cell->removeFromSuperview();
}

// ---------------------------------------------------------------------------
// Confirm and back

Image::Ptr DYPaletteViewController::renderWords() const {
  // The bitmap is only as high as the rows in use, which cuts off the empty rows below the last
  // word. With no words the height is 0 and there is no picture.
  const platform::Size size(liteBgView_->bounds().width(), model_->wordsPictureHeight());
  if (size.height <= 0) return nullptr;
  auto context = platform::Context::bitmap(size, 1.0, true);
  platform::renderInContext(*liteBgView_, *context);
  return context->makeImage();
}

// A whiteboard with strokes but no ink stops here, and work in the other mode leads to a question;
// anything else is sent at once. An untouched whiteboard with no words also goes to send, where
// the model takes it as a wish to clear the opener's picture.
void DYPaletteViewController::confirm() {
  // A word still being written is part of the picture.
  if (!model_->isShowPaletteView) liteView_->finishWord();
  // Read in writing mode too, since leftOut has to know whether a drawing lies hidden under the
  // words.
  const StrokeData drawing = paletteView_->getData();
  const bool drawn = leavesInk(drawing, StrokeFamily::PointLists, paletteView_->bounds().size);
  // Strokes that left nothing (the rubber alone, or everything rubbed out)
  // are no picture: a blank one would go up as the signature.
  if (model_->isShowPaletteView && !drawing.empty() && !drawn) {
    showAlert(platform::localizedString("PaletteNothingDrawn"), platform::localizedString("PaletteNothingDrawnMessage"),
              platform::localizedString("OK"));
    return;
  }
  const auto left = model_->leftOut(drawn);
  if (left == PaletteModel::LeftOut::Nothing) {
    send(drawn);
    return;
  }
  const bool aDrawing = left == PaletteModel::LeftOut::Drawing;
  auto question = platform::AlertView::make(
      platform::localizedString(aDrawing ? "PaletteDrawingLeftOut" : "PaletteWordsLeftOut"),
      platform::localizedString(aDrawing ? "PaletteDrawingLeftOutMessage" : "PaletteWordsLeftOutMessage"), {},
      platform::localizedString("Cancel"), {platform::localizedString("Send")});
  // Held weakly so that the open question does not keep the palette alive; if the palette has gone
  // by the time of the answer, nothing is sent.
  std::weak_ptr<DYPaletteViewController> weak = std::static_pointer_cast<DYPaletteViewController>(shared_from_this());
  // Sent as the drawing stood when asked: whatever mode the person left.
  question->onClick = [weak, drawn](platform::AlertView& alert, int index) {
    auto self = weak.lock();
    if (self && index != alert.cancelButtonIndex()) self->send(drawn);
  };
  question->show();
}

// The order matters: the model's confirm records the busy notice that upload copies, and upload
// sets the new key that close hands to the opener.
void DYPaletteViewController::send(bool drawn) {
  switch (model_->confirm(drawn)) {
    case PaletteModel::Picture::Whiteboard:
      model_->upload(platform::renderToImage(*paletteView_, 1.0));
      break;
    case PaletteModel::Picture::Words:
      model_->upload(renderWords());
      break;
    case PaletteModel::Picture::None:
      break;
  }
  close(true);
}

// Leaves the whiteboard in its drawing colour, hands the state over, then cuts the layers off and
// dismisses.
void DYPaletteViewController::close(bool saved) {
  // Has to precede handOver, which turns the rubber off in the model; after that isRubber() would
  // be false and the layer would keep the rubber's colour.
  paletteView_->LColor = model_->isRubber() ? model_->lastEditColor() : paletteView_->LColor;
  (void)model_->handOver(paletteView_->getData(), saved);
  // An opener may keep the closed palette; a word still under way on its
  // pad (Back within the second) reaches nobody.
  liteView_->delegate.reset();
  paletteView_->delegate.reset();
  dismissViewController(true);
}

}  // namespace nimbra::handwriting
