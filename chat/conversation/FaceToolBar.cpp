/*
 * Draws the input bar of a conversation and the panel of tiles and faces that belongs to it. A tap
 * or a host call first changes state_, which works out the frames and returns effects; apply then
 * moves the views to those frames, switches between typing and talking, turns the keyboard on or
 * off and posts the notices. placeBar and closePanels are the shorter roads: they move frames and
 * touch neither keyboard nor notices. Sending, pictures, places and dictation go to the delegate,
 * which is held weakly and looked up at the moment of use.
 */
#include "chat/conversation/FaceToolBar.h"

#include <algorithm>

#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {

// Seconds for the slides that apply starts, the bar's and the dictation panel's.
constexpr double kMove = 0.25;
// With 10.75 points above and below, a round button fills 45 points of height: 10.75 + 23.5 +
// 10.75.
constexpr double kRoundSide = 23.5;
const Color kLine = Color::rgb255(168, 168, 168);

std::string tr(const char* key) { return platform::localizedString(key); }

std::shared_ptr<platform::Button> roundButton(double x, const char* picture) {
  auto button = std::make_shared<platform::Button>(Rect(x, 10.75, kRoundSide, kRoundSide));
  button->setBackgroundImage(Image::named(picture));
  button->layer().cornerRadius = kRoundSide / 2;
  button->setClipsToBounds(true);
  button->layer().borderWidth = 1;
  button->layer().borderColor = kLine;
  return button;
}

}  // namespace

// A row's position is its tile's tag and the number buttonClicked switches on, so the rows and the
// k...Item constants have to be reordered together.
const std::vector<FaceToolBar::Item>& FaceToolBar::items() {
  static const std::vector<Item> table = {
      {"表情.png", "Expression"},    {"拍照.png", "Take photos"},   {"图片.png", "Open photo album"},
      {"voice_input.png", "Voice input"}, {"画板.png", "Drawing board"}, {"message_positon.png", "Location"},
  };
  return table;
}

FaceToolBar::Ptr FaceToolBar::make(const Rect& frame, const platform::View::Ptr& superView, const std::string& style) {
  // Two steps, because build calls shared_from_this, which does not work until a shared_ptr owns
  // the bar.
  Ptr bar(new FaceToolBar(frame, superView, style));
  bar->build();
  return bar;
}

FaceToolBar::FaceToolBar(const Rect& frame, const platform::View::Ptr& superView, const std::string& style)
    : View(frame),
      state_(superView ? superView->bounds().size : frame.size, style),
      theSuperView_(superView) {
  // state_ starts from the host's size, or from the bar's own when there is no host, and learns
  // the bar's frame here, before build reads the panel frames from it.
  state_.bar = frame;
  state_.oldRect = frame;
}

FaceToolBar::~FaceToolBar() {
  // The panel is a subview of the host, not of the bar, so it would stay on screen after the bar
  // is gone unless it is taken out here.
  if (plusView_) plusView_->removeFromSuperview();
}

void FaceToolBar::build() {
  auto self = std::static_pointer_cast<FaceToolBar>(shared_from_this());
  // The handlers below are stored in views the bar itself owns; a strong pointer in them would be
  // a cycle and the bar would never be freed.
  std::weak_ptr<FaceToolBar> weak = self;
  const double W = bounds().width(), H = bounds().height();
  setClipsToBounds(true);
  layer().borderWidth = 0.5;
  layer().borderColor = kLine;
  setBackgroundColor(Color::rgb255(244, 244, 246));

  background_ = std::make_shared<platform::ImageView>(bounds());
  background_->setImage(Image::named(Pictures::kBackground));
  background_->setUserInteractionEnabled(false);
  addSubview(background_);

  voiceButton_ = roundButton(10, Pictures::kVoice);
  voicePicture_ = Pictures::kVoice;
  actions_.push_back(voiceButton_->addTarget([weak](platform::Control&) {
    if (auto bar = weak.lock()) bar->voiceChange();
  }, platform::ControlEvent::TouchUpInside));
  addSubview(voiceButton_);

  // The second button starts at 10 + 23.5 + 10 = 43.5 and ends at 67.
  plusButton_ = roundButton(10 + kRoundSide + 10, Pictures::kPlus);
  actions_.push_back(plusButton_->addTarget([weak](platform::Control&) {
    if (auto bar = weak.lock()) bar->plusAction();
  }, platform::ControlEvent::TouchUpInside));
  addSubview(plusButton_);

  textView_ = platform::ExpandingTextView::make(InputBarState::textFieldFrame({W, H}));
  textView_->setPlaceholder(tr("Enter the text"));
  textView_->setMaxNumberOfLines(4);
  textView_->layer().cornerRadius = 5;
  textView_->layer().borderWidth = 0.5;
  textView_->layer().borderColor = kLine;
  textView_->setDelegate(std::weak_ptr<platform::ExpandingTextViewDelegate>(self));
  addSubview(textView_);

  speechTextView_ = std::make_shared<platform::View>(InputBarState::talkStripFrame({W, H}));
  speechTextView_->layer().cornerRadius = 5;
  speechTextView_->layer().borderWidth = 1;
  speechTextView_->layer().borderColor = Color::rgb255(217, 217, 217);
  speechTextView_->setBackgroundColor(Color::rgb255(250, 250, 250));
  speechTextView_->layer().shadowOffset = platform::Size(1, 1);
  speechTextView_->layer().shadowOpacity = 1;
  speechTextView_->layer().shadowColor = Color::rgb255(217, 217, 217);
  // The bar opens ready for typing; showMode swaps the strip with the field and the send key
  // later.
  speechTextView_->setHidden(true);
  auto stripLabel = std::make_shared<platform::Label>(speechTextView_->bounds());
  stripLabel->setTag(kStripLabelTag);
  stripLabel->setText(tr("Press on to record"));
  stripLabel->setTextAlignment(platform::TextAlignment::Center);
  stripLabel->setFont(Font::systemFont(15));
  stripLabel->setBackgroundColor(Color::clear());
  // Touches have to pass through the label to the strip, where the long press is recognised.
  stripLabel->setUserInteractionEnabled(false);
  speechTextView_->addSubview(stripLabel);
  talkPress_ = platform::LongPressGestureRecognizer::make();
  // Every state of the press is passed on unfiltered, since the delegate needs the start as well
  // as the lift or a cancel.
  actions_.push_back(talkPress_->addTarget([weak](platform::GestureRecognizer& gesture) {
    auto bar = weak.lock();
    if (!bar) return;
    if (auto d = bar->delegate.lock()) d->sendSpeechGes(gesture);
  }));
  platform::addGestureRecognizer(speechTextView_, talkPress_);
  addSubview(speechTextView_);

  sendLab_ = std::make_shared<platform::Label>(InputBarState::sendKeyFrame({W, H}));
  sendLab_->layer().cornerRadius = 5;
  sendLab_->layer().borderWidth = 0.5;
  sendLab_->layer().borderColor = kLine;
  sendLab_->setClipsToBounds(true);
  sendLab_->setBackgroundColor(Color::rgb255(250, 250, 250));
  sendLab_->setTextColor(Color::rgb255(155, 154, 154));
  sendLab_->setFont(Font::named("MicrosoftYaHei", 15));
  sendLab_->setTextAlignment(platform::TextAlignment::Center);
  sendLab_->setText(tr("Send"));
  sendLab_->setUserInteractionEnabled(true);
  // The button covers the whole label and takes the taps, so both get their frames together again
  // in layoutSubviews.
  sendButton_ = std::make_shared<platform::Button>(sendLab_->bounds());
  sendButton_->setShowsTouchWhenHighlighted(true);
  actions_.push_back(sendButton_->addTarget([weak](platform::Control&) {
    if (auto bar = weak.lock()) bar->sendMessages();
  }, platform::ControlEvent::TouchUpInside));
  sendLab_->addSubview(sendButton_);
  addSubview(sendLab_);

  buildPanel();
}

void FaceToolBar::buildPanel() {
  auto self = std::static_pointer_cast<FaceToolBar>(shared_from_this());
  std::weak_ptr<FaceToolBar> weak = self;
  // The bar clips to its bounds, so a panel inside it could not show outside the bar; it goes into
  // the host instead. Without a host it is built all the same, so later frame changes have a view
  // to work on.
  auto host = theSuperView_.lock();
  plusView_ = std::make_shared<platform::View>(state_.panel);
  plusView_->setBackgroundColor(Color::rgb255(250, 250, 250));
  for (int i = 0; i < static_cast<int>(items().size()); ++i) {
    const Item& item = items()[static_cast<size_t>(i)];
    auto tile = std::make_shared<platform::Button>(InputBarState::itemTile(i));
    tile->setTag(i);
    tile->setBackgroundColor(Color::rgb255(243, 243, 243));
    tile->layer().cornerRadius = 4;
    tile->setClipsToBounds(true);
    tile->layer().borderWidth = 0.5;
    tile->layer().borderColor = kLine;
    actions_.push_back(tile->addTarget([weak, i](platform::Control&) {
      if (auto bar = weak.lock()) bar->buttonClicked(i);
    }, platform::ControlEvent::TouchUpInside));
    plusView_->addSubview(tile);
    itemButtons_.push_back(tile);
    auto caption = std::make_shared<platform::Label>(InputBarState::itemCaption(i));
    caption->setFont(Font::boldSystemFont(13.5));
    caption->setTextColor(Color::white(0.5));
    caption->setTextAlignment(platform::TextAlignment::Center);
    caption->setBackgroundColor(Color::clear());
    caption->setText(tr(item.caption));
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumScaleFactor(0.7);
    plusView_->addSubview(caption);
  }
  scrollView_ = std::make_shared<platform::ScrollView>(state_.facePage);
  scrollView_->pagingEnabled = true;
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  scrollView_->setContentSize(platform::Size(320, InputBarState::kPanelHeight));
  // The faces keep one inset on the left and one on the right, hence twice the inset off the
  // page's width.
  fview_ = std::make_shared<FacialView>(
      Rect(faces::kPageInset, faces::kPageInset, state_.facePage.width() - 2 * faces::kPageInset, faces::kPageHeight));
  fview_->setBackgroundColor(Color::clear());
  fview_->loadFacialView(0, platform::Size(faces::kFaceSide, faces::kFaceSide));
  // The panel and the page show their pictures only when raised: decoded
  // aside now, put on then.
  FacialView::decodePicturesAside();
  // These are the names showPanelPictures asks for later; a picture added there belongs in this
  // list too, or it is decoded during the first slide.
  std::vector<std::string> panelPictures{Pictures::kFacesBack};
  for (const Item& item : items()) panelPictures.push_back(item.picture);
  platform::preloadNamedImages(std::move(panelPictures));
  fview_->delegate = std::weak_ptr<FacialViewDelegate>(self);
  scrollView_->addSubview(fview_);
  plusView_->addSubview(scrollView_);
  plusView_->setClipsToBounds(true);
  if (host) host->addSubview(plusView_);
}

void FaceToolBar::showPanelPictures() {
  // The pictures are put on once; later openings find the flag set and return.
  if (panelPictured_) return;
  panelPictured_ = true;
  for (size_t i = 0; i < itemButtons_.size() && i < items().size(); ++i)
    itemButtons_[i]->setBackgroundImage(Image::named(items()[i].picture));
  auto back = Image::named(Pictures::kFacesBack);
  // A missing background picture leaves a plain grey page.
  scrollView_->setBackgroundColor(back ? Color::patternImage(back) : Color::rgb255(236, 237, 240));
}

void FaceToolBar::layoutSubviews() {
  const platform::Size size = bounds().size;
  background_->setFrame(bounds());
  // The round buttons are placed from the bar's lower edge, so they stay at the foot while the
  // text grows: at kBarHeight they stand at 10.75, in a bar 20 points taller at 30.75.
  const double buttonY = size.height - InputBarState::kBarHeight + 10.75;
  voiceButton_->setFrame(Rect(10, buttonY, kRoundSide, kRoundSide));
  plusButton_->setFrame(Rect(10 + kRoundSide + 10, buttonY, kRoundSide, kRoundSide));
  const Rect field = InputBarState::textFieldFrame(size);
  // The field sizes itself as it grows; the bar follows it, not the reverse.
  if (textView_->frame() != field) textView_->setFrame(field);
  speechTextView_->setFrame(InputBarState::talkStripFrame(size));
  if (auto label = speechTextView_->viewWithTag(kStripLabelTag)) label->setFrame(speechTextView_->bounds());
  sendLab_->setFrame(InputBarState::sendKeyFrame(size));
  sendButton_->setFrame(sendLab_->bounds());
}

// ---- transitions ------------------------------------------------------------------

void FaceToolBar::apply(const InputBarState::Effects& effects, bool animated) {
  // state_ already holds the new frames and mode when this runs; effects adds what has to happen
  // once, such as the keyboard and the notices. Calling it again with empty effects just places
  // the views again.
  auto d = delegate.lock();
  if (effects.closeCopyMenu && d) d->showCopyView();
  if (effects.slideDictationAway) {
    // The dictation panel belongs to whoever made it and may be gone by now. It slides to just
    // below the screen, and removing it is not done here.
    if (auto dictation = dictationView_.lock()) {
      const Rect away(0, platform::Screen::height(), plusView_->frame().width(), InputBarState::kPanelHeight);
      platform::Animation::animate(kMove, [dictation, away] { dictation->setFrame(away); });
    }
  }
  // The pictures go on before the slide starts, so that the panel does not come up blank.
  if (state_.faceboadrdshow || state_.scrollboadrdshow) showPanelPictures();
  if (state_.scrollboadrdshow) fview_->showPictures();
  // The strong pointer keeps the bar alive for as long as the animation holds the block.
  auto self = std::static_pointer_cast<FaceToolBar>(shared_from_this());
  auto move = [self] {
    self->setFrame(self->state_.bar);
    self->layoutSubviews();
    self->plusView_->setFrame(self->state_.panel);
    self->scrollView_->setFrame(self->state_.facePage);
  };
  if (animated)
    platform::Animation::animate(kMove, move);
  else
    move();
  // The field must be visible again before it is asked to raise the keyboard, so the mode is shown
  // first. The notices come last, when the views have their new frames.
  showMode();
  if (effects.resignKeyboard) textView_->resignFirstResponder();
  if (effects.raiseKeyboard) (void)textView_->becomeFirstResponder();
  for (const auto& notice : effects.notices) post(notice);
}

void FaceToolBar::post(const InputBarState::Notice& notice) {
  platform::Value info = nullptr;
  // The height travels as text with six decimals, 216 as "216.000000"; a notice without a height
  // carries a null value.
  if (notice.height) info = platform::Value{{"height", std::to_string(*notice.height)}};
  platform::NotificationCenter::defaultCenter().post(notice.name, this, std::move(info));
}

void FaceToolBar::showMode() {
  // Talking and typing exclude each other: the strip shows exactly when the field and the send key
  // are hidden, and the button pictures the mode a tap leads to.
  const bool talking = state_.voiceState == InputBarState::kHoldToTalk;
  setVoicePicture(talking ? Pictures::kKeyboard : Pictures::kVoice);
  speechTextView_->setHidden(!talking);
  textView_->setHidden(talking);
  sendLab_->setHidden(talking);
}

void FaceToolBar::setVoicePicture(const char* picture) {
  if (voicePicture_ == picture) return;
  voicePicture_ = picture;
  voiceButton_->setBackgroundImage(Image::named(picture));
}

// These four share one pattern: state_ makes the change and returns its effects, and apply shows
// them. A call to state_ without apply would leave the views behind the state.
void FaceToolBar::voiceChange() { apply(state_.voiceChange()); }
void FaceToolBar::plusAction() { apply(state_.plusAction()); }
void FaceToolBar::disFaceKeyboard() { apply(state_.disFaceKeyboard()); }
void FaceToolBar::dismissKeyBoard() { apply(state_.dismissKeyBoard()); }

void FaceToolBar::placeBar(const Rect& frame, double duration) {
  // The frame goes into state_ first, so that the next apply does not put the bar back in its
  // former place. The layout runs inside the animation, so the bar's contents move along with it.
  state_.setBar(frame);
  auto self = std::static_pointer_cast<FaceToolBar>(shared_from_this());
  platform::Animation::animate(duration, [self] {
    self->setFrame(self->state_.bar);
    self->layoutSubviews();
  });
}

void FaceToolBar::closePanels(double duration) {
  // Lowers the panel and the face page but leaves the bar where it is; a caller who wants it moved
  // uses placeBar.
  state_.closePanels();
  auto self = std::static_pointer_cast<FaceToolBar>(shared_from_this());
  platform::Animation::animate(duration, [self] {
    self->plusView_->setFrame(self->state_.panel);
    self->scrollView_->setFrame(self->state_.facePage);
  });
}

void FaceToolBar::hostResized() {
  auto host = theSuperView_.lock();
  // An unchanged size ends here, so repeated layout passes of the host cost nothing and do not
  // disturb a slide.
  if (!host || host->bounds().size == state_.host()) return;
  state_.setHost(host->bounds().size);
  // Placed at once, without a slide, a notice or a change of keyboard.
  apply({}, false);
}

void FaceToolBar::sendMessages() {
  auto d = delegate.lock();
  // The copy bubble closes even when there is nothing to send.
  if (d) d->showCopyView();
  const std::string text = textView_->text();
  // Just the empty string is stopped here; a text of spaces goes on to the delegate.
  if (text.empty()) return;
  if (d) d->sendTextAction(text);
  textView_->clearText();
}

void FaceToolBar::buttonClicked(int tag) {
  auto d = delegate.lock();
  switch (tag) {
    case kFacesItem:
      disFaceKeyboard();
      break;
    case kCameraItem:
      if (d) d->showCameraPickerController();
      break;
    case kAlbumItem:
      if (d) d->showPhotothPickerController();
      break;
    case kDictationItem:
      // The view is remembered so that apply can slide it away when another panel or the keyboard
      // moves.
      if (d) dictationView_ = d->showVoiceInput();
      break;
    case kDrawingItem:
      if (d) d->showPintPan();
      break;
    case kPositionItem:
      if (d) d->showMap();
      break;
    default:
      break;
  }
}

// ---- the text ----------------------------------------------------------------------

void FaceToolBar::expandingTextViewWillChangeHeight(platform::ExpandingTextView& view, double height) {
  // The view still has its old height here and the new one comes as the argument; state_ needs
  // both to grow or shrink the bar.
  const auto effects = state_.textHeightChanged(view.frame().height(), height);
  setFrame(state_.bar);
  background_->setFrame(bounds());
  for (const auto& notice : effects.notices) post(notice);
  if (InputBarState::scrollsAfterHeightChange(view.text(), view.selectedRange().location)) {
    auto inner = view.internalTextView();
    // Brings the last line into view: content of 120 points in a field of 80 scrolls to 40, while
    // content of 60 would give -20 and stays at 0.
    inner->setContentOffset(platform::Point(0, std::max(0.0, inner->contentSize().height - height)));
  }
}

void FaceToolBar::expandingTextViewDeleteBackward(platform::ExpandingTextView& view) {
  // deleteWords works out the new text and caret together. The caret is set after the text,
  // because replacing the text may move it, and the length 0 leaves nothing selected.
  const auto edit = InputBarState::deleteWords(view.text(), view.selectedRange().location);
  view.setText(edit.text);
  view.setSelectedRange(platform::TextRange{edit.caret, 0});
}

void FaceToolBar::expandingTextViewDidBeginEditing(platform::ExpandingTextView&) {}

bool FaceToolBar::expandingTextViewShouldSend(platform::ExpandingTextView&) {
  sendMessages();
  // The answer is the same whether or not there was a text to send.
  return true;
}

void FaceToolBar::selectedFacialView(const std::string& word) {
  // The face's word is not simply appended: selectedFace gets the present text too and returns the
  // whole new one.
  textView_->setText(InputBarState::selectedFace(textView_->text(), word));
}

}  // namespace nimbra::chat
