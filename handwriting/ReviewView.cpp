/*
 * Joins the review screen's views to a ReviewModel: input handlers change the model, then
 * refresh() copies its answers onto the views, with apply() settling a text left open on the page
 * in between. init() makes what outlives a rebuild, while build() makes the tools and a new model.
 * Pictures are shown directly; documents are read and drawn through tasks whose replies carry a
 * serial, `opening_` or `pageSerial_`, and are dropped once it is out of date. Turning a page
 * hands the marks on screen to `pager_` before the layer is cleared.
 */
#include "handwriting/ReviewView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include "handwriting/PdfPages.h"
#include "handwriting/PdfQueues.h"
#include "handwriting/ReviewCapture.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;
using Tool = DYPaletteToolView;
using Panel = ReviewModel::Panel;

namespace {

const Color kRegionBlue = Color::rgb255(135, 206, 250);

ReviewModel makeModel(Size view) {
  return ReviewModel(view, Size(platform::Screen::width(), platform::Screen::height()));
}

// A number a page script answers ("" or text: 0).
double numberOf(const std::string& answer) { return std::strtod(answer.c_str(), nullptr); }

}  // namespace

std::shared_ptr<ReviewView> ReviewView::initWithFrame(const Rect& frame) {
  auto view = std::make_shared<ReviewView>(frame);
  view->init();
  return view;
}

ReviewView::ReviewView(const Rect& frame) : View(frame) {}

ReviewView::~ReviewView() = default;

// Makes the parts that build() keeps: the observers, the catalogue and the page's scroll view. It
// needs the shared_ptr made by initWithFrame(), because the callbacks hold weak references to the
// view; strong ones would let the view's own members keep it alive.
void ReviewView::init() {
  model_ = std::make_unique<ReviewModel>(makeModel(bounds().size));
  std::weak_ptr<ReviewView> weak = std::static_pointer_cast<ReviewView>(shared_from_this());
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_ += center.observeOnMainThread(platform::kKeyboardWillShowNotification,
                                           [weak](const platform::Notification& n) {
                                             if (auto self = weak.lock())
                                               self->keyboardDidShow(platform::Keyboard::frameEnd(n).height());
                                           });
  observers_ += center.observeOnMainThread(platform::kKeyboardWillHideNotification,
                                           [weak](const platform::Notification&) {
                                             if (auto self = weak.lock()) self->keyboardDidHide();
                                           });
  catalogue_ = PdfCatalogue::make(PdfCatalogue::Actions{
      [weak] {
        if (auto s = weak.lock()) s->catalogBtnPressed();
      },
      [weak](platform::GestureRecognizer& r) {
        if (auto s = weak.lock()) s->catalogDidDragged(r);
      },
      [weak](int tag) {
        if (auto s = weak.lock()) s->PDFPageBtnPressed(tag);
      }});
  // The frame is empty for now; build() gives it the space between the title bar and the bottom
  // bar.
  reviewSV_ = ReviewScrollView::initWithFrame(Rect());
  reviewSV_->review->delegate = std::static_pointer_cast<ReviewView>(shared_from_this());
  reviewSV_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  addSubview(reviewSV_);
  // The scroll view is passed as the sender, so that a drag in another review's page area does not
  // turn this one's page.
  observers_ += center.observeOnMainThread(
      kDragToBottomNotification,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->dragToBottom();
      },
      reviewSV_.get());
}

// ---------------------------------------------------------------------------
// Building

void ReviewView::showView() { build(); }

// Can run again on a view already built: the tools are replaced, while the title view and the
// scroll view with its page stay. The model is replaced too, so the state, the pens and the strip
// go back to their starting values. `m` refers to the new model, which must not be replaced again
// before the end of this method.
void ReviewView::build() {
  model_ = std::make_unique<ReviewModel>(makeModel(bounds().size));
  const ReviewModel& m = *model_;
  const double W = m.W(), H = m.H(), SW = m.SW();
  auto self = std::static_pointer_cast<ReviewView>(shared_from_this());

  // The host is asked for its title view only while there is none, so a rebuild just sets the
  // frame of the one it gave.
  if (!titleView_)
    if (auto host = delegate_.lock()) {
      titleView_ = host->titleViewForReviewView();
      if (titleView_) addSubview(titleView_);
    }
  if (titleView_) titleView_->setFrame(Rect(0, 0, SW, ReviewModel::kTitleHeight));

  reviewSV_->setFrame(Rect(0, ReviewModel::kTitleHeight, W, H - ReviewModel::kTitleHeight - ReviewModel::kBarHeight));
  if (!originalImage_ && pageProblem_.empty()) reviewSV_->setContentSize(Size(W + 1, H + 1));

  // Rebuilding replaces the tools.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           liteBgView_, liteView_, slider_, leftDrawView_, rightDrawView_, textFieldDrawView_, focusLine_,
           editImgView_, editButton_, bottomView_, colorView_, widthView_, sizeView_})
    if (v) v->removeFromSuperview();
  // Ends the subscriptions of the tools just removed, before the new tools add theirs to the same
  // set.
  controls_.cancelAll();

  const Rect pad(0, m.padTop(), W, ReviewModel::kPadHeight);
  liteBgView_ = std::make_shared<platform::View>(pad);
  liteBgView_->setBackgroundColor(kRegionBlue.withAlpha(0.5));
  // Later subviews lie above earlier ones, so the order of the addSubview calls matters: the
  // tinted background has to come before the pad that is drawn over it.
  addSubview(liteBgView_);
  liteView_ = DYLiteView::initWithFrame(pad);
  liteView_->LState = DYLiteView::kRegionPad;
  liteView_->delegate = self;
  // The pad must let the blue background behind it show through.
  liteView_->setOpaque(false);
  addSubview(liteView_);

  // The slider's range and starting value come from the model's strip constants, so the thumb
  // agrees with the strip of a new model.
  slider_ = std::make_shared<platform::Slider>(Rect(50, m.padTop(), 220, 20));
  slider_->setMinimumValue(ReviewModel::kStripMinHeight);
  slider_->setMaximumValue(ReviewModel::kStripMaxHeight);
  slider_->setValue(ReviewModel::kStripStartHeight);
  std::weak_ptr<ReviewView> weak = self;
  controls_ += slider_->addTarget(
      [weak](platform::Control& c) {
        if (auto s = weak.lock()) {
          s->model_->setStripHeight(static_cast<platform::Slider&>(c).value());
          s->refresh();
        }
      },
      platform::ControlEvent::ValueChanged);
  addSubview(slider_);

  leftDrawView_ = DYDrawView::initWithFrame(m.leftHandleFrame(), DYDrawView::kLeftLine);
  rightDrawView_ = DYDrawView::initWithFrame(m.rightHandleFrame(), DYDrawView::kRightLine);
  for (const auto& handle : {leftDrawView_, rightDrawView_}) {
    handle->setBackgroundColor(kRegionBlue.withAlpha(0.3));
    addSubview(handle);
  }
  textFieldDrawView_ = DYDrawView::initWithFrame(m.stripFrame(), DYDrawView::kFrameToo);
  textFieldDrawView_->setBackgroundColor(Color::clear());
  addSubview(textFieldDrawView_);
  // The strip follows the finger in both directions, whereas the two handles pass on only x. The
  // model applies the limits, and the refresh() in addPan() shows the result.
  addPan(textFieldDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragStrip(p);
  });
  addPan(leftDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragLeftHandle(p.x);
  });
  addPan(rightDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragRightHandle(p.x);
  });
  // The caret is a label without text, used as a plain red bar.
  focusLine_ = std::make_shared<platform::Label>(m.caretFrame());
  focusLine_->setBackgroundColor(Color::red());
  addSubview(focusLine_);

  editImgView_ = std::make_shared<platform::ImageView>(m.modeButtonFrame());
  editImgView_->setImage(Image::named(m.modeButtonImage()));
  editImgView_->setContentMode(platform::ContentMode::ScaleAspectFill);
  editImgView_->setTag(1);
  editImgView_->setUserInteractionEnabled(true);
  addSubview(editImgView_);
  // This pan does not go through addPan(), because the button moves by the distance the finger
  // travelled and not to the finger's position.
  auto movePan = platform::PanGestureRecognizer::make();
  controls_ += movePan->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto s = weak.lock()) s->directionDidDragged(r);
  });
  platform::addGestureRecognizer(editImgView_, movePan);
  // The button fills the picture and is its subview, so dragging the picture takes the button
  // along and a tap still reaches it.
  editButton_ = std::make_shared<platform::Button>(editImgView_->bounds());
  editButton_->setTag(2);
  editButton_->setShowsTouchWhenHighlighted(true);
  controls_ += editButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->editBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  editImgView_->addSubview(editButton_);
  // The button says which state the review is in: reading (the finger
  // scrolls the page) or editing (it marks it).
  modeLabel_ = std::make_shared<platform::Label>(Rect(-4, ReviewModel::kModeButtonSize + 1, ReviewModel::kModeButtonSize + 8, 13));
  modeLabel_->setFont(platform::Font::systemFont(10));
  modeLabel_->setTextColor(Color::white());
  modeLabel_->setBackgroundColor(Color::black().withAlpha(0.55));
  modeLabel_->setTextAlignment(platform::TextAlignment::Center);
  modeLabel_->layer().cornerRadius = 3;
  modeLabel_->setClipsToBounds(true);
  // The words hang below the button and take no touches themselves.
  modeLabel_->setUserInteractionEnabled(false);
  editImgView_->addSubview(modeLabel_);

  bottomView_ = Tool::initWithFrame(Rect(0, H - ReviewModel::kBarHeight, SW, ReviewModel::kBarHeight), Tool::kBottomBar);
  bottomView_->delegate = self;
  bottomView_->fourthBtn->setImage(Image::named("btn_icon_erase_n.png"), platform::ControlState::Normal);
  bottomView_->fourthBtn->setImage(Image::named("btn_icon_erase_h.png"), platform::ControlState::Highlighted);
  bottomView_->fourthBtn->setImage(Image::named("btn_icon_erase_h.png"), platform::ControlState::Selected);
  bottomView_->fourthBtn->setTitle(platform::localizedString("Rubber"), platform::ControlState::Normal);
  addSubview(bottomView_);
  colorView_ = Tool::initWithFrame(m.panelFrame(Panel::Colors), Tool::kColors);
  widthView_ = Tool::initWithFrame(m.panelFrame(Panel::Widths), Tool::kWidths);
  sizeView_ = Tool::initWithFrame(m.panelFrame(Panel::Sizes), Tool::kSizes);
  for (const auto& panel : {colorView_, widthView_, sizeView_}) {
    panel->delegate = self;
    addSubview(panel);
  }
  // The model is new at this point and has forgotten whether a document is open, so it is told
  // again from `reviewType_` before the catalogue is built from it.
  model_->setCatalogButtonShown(reviewType_ == static_cast<int>(Type::Pdf));
  catalogue_->build(*this, *model_);
  // A panel slides in over the catalogue's strip, which rests above the bar
  // too: under it, the widths and colours could not be picked while the
  // pages were listed. Closed, the panels wait below the view.
  for (const auto& panel : {colorView_, widthView_, sizeView_}) bringSubviewToFront(panel);
  // Has to be set before the next two calls, as both return at once while it is false.
  built_ = true;
  showColorOrSizeView();
  refresh();
}

// Connects a drag on `view` to the model. The position is taken in the review view's coordinates,
// which the model works in; the dragged view's own would shift as it moves under the finger. The
// caller's `moved` changes the model, and the refresh() after it moves the views.
void ReviewView::addPan(const std::shared_ptr<platform::View>& view, std::function<void(Point)> moved) {
  auto pan = platform::PanGestureRecognizer::make();
  std::weak_ptr<ReviewView> weak = std::static_pointer_cast<ReviewView>(shared_from_this());
  controls_ += pan->addTarget([weak, moved](platform::GestureRecognizer& r) {
    auto s = weak.lock();
    if (!s) return;
    moved(r.locationInView(s.get()));
    s->refresh();
  });
  platform::addGestureRecognizer(view, pan);
}

// Shows what the model says.
void ReviewView::refresh(bool animated) {
  // The views used below exist only after build(), yet callers such as setRPState() or a loaded
  // picture may come earlier. What they changed in the model before then is not shown here, and
  // build() starts from a new model.
  if (!built_) return;
  const ReviewModel& m = *model_;
  auto page = reviewSV_->review;
  // Before a first state is set the layer keeps the state it has, since kNone is not handed on to
  // it.
  if (m.state() != ReviewModel::kNone) page->LState = m.state();
  page->LColor = m.pageColor();
  page->LWidth = m.pageWidth();
  page->LSize = m.pageSize();
  liteView_->LColor = m.padColor();
  liteView_->LWidth = m.padWidth();
  // The layer gets the finger only if the model allows it and the layer is not in its reading
  // state. This reads the `LState` set just above, so it has to come after it.
  reviewSV_->setTouchRouting(m.pageTakesTouches() && page->LState != DYLiteView::kRead, m.pageScrolls());

  editImgView_->setImage(Image::named(m.modeButtonImage()));
  editImgView_->setFrame(m.modeButtonFrame());
  // The host's title names the mode too: told when it shows and whenever
  // the mode changes.
  if (toldEditing_ != m.editing()) {
    // Noted before the host is called, so that a host which calls back into refresh() is not told
    // the same mode twice.
    toldEditing_ = m.editing();
    if (auto host = delegate_.lock()) host->reviewViewModeChanged(m.editing());
  }
  modeLabel_->setText(platform::localizedString(m.modeButtonTitle()));
  editButton_->setEnabled(m.modeButtonEnabled());
  // The bar may hold other subviews than buttons; the cast passes over those.
  for (const auto& sub : bottomView_->subviews())
    if (auto button = std::dynamic_pointer_cast<platform::Button>(sub)) button->setEnabled(m.barEnabled());
  const auto look = m.firstButton();
  bottomView_->firstBtn->setImage(Image::named(look.normal), platform::ControlState::Normal);
  bottomView_->firstBtn->setImage(Image::named(look.highlighted), platform::ControlState::Highlighted);
  bottomView_->firstBtn->setTitle(platform::localizedString(look.title), platform::ControlState::Normal);
  bottomView_->secondBtn->setTitle(platform::localizedString(m.secondButtonTitle()), platform::ControlState::Normal);
  bottomView_->fourthBtn->setSelected(m.rubber());

  const bool region = m.regionShown();
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           liteBgView_, liteView_, leftDrawView_, rightDrawView_, textFieldDrawView_})
    v->setHidden(!region);
  focusLine_->setHidden(!m.caretVisible());
  textFieldDrawView_->setFrame(m.stripFrame());
  focusLine_->setFrame(m.caretFrame());
  leftDrawView_->setFrame(m.leftHandleFrame());
  rightDrawView_->setFrame(m.rightHandleFrame());
  // refresh() runs on each drag step, so a timer is started only if none is active. Restarting it
  // each time would keep putting off the next blink.
  if (m.caretTimerRunning() && !caretTimer_.active()) startCaretTimer();
  if (!m.caretTimerRunning()) caretTimer_.cancel();

  // The same changes are made with or without animation; `animated` only decides whether the
  // panels take 0.2 s to reach their frames.
  auto slide = [this, &m] {
    slider_->setHidden(!m.sliderShown());
    colorView_->setFrame(m.panelFrame(Panel::Colors));
    widthView_->setFrame(m.panelFrame(Panel::Widths));
    sizeView_->setFrame(m.panelFrame(Panel::Sizes));
  };
  if (animated) platform::Animation::animate(ReviewModel::kPanelSeconds, 0, platform::AnimationCurve::EaseOut, slide);
  else slide();
  catalogue_->show(m, animated);
}

// The repeating timer changes only the caret's visibility and leaves out the full refresh(). It is
// wrapped in a subscription, so cancelling `caretTimer_` invalidates it, which refresh() does once
// the model no longer wants a caret.
void ReviewView::startCaretTimer() {
  std::weak_ptr<ReviewView> weak = std::static_pointer_cast<ReviewView>(shared_from_this());
  auto timer = platform::Timer::scheduled(ReviewModel::kCaretSeconds, true, [weak](platform::Timer&) {
    if (auto s = weak.lock()) {
      s->model_->blinkCaret();
      s->focusLine_->setHidden(!s->model_->caretVisible());
    }
  });
  caretTimer_ = platform::Subscription([timer] { timer->invalidate(); });
}

// Marks the picked button in each panel by comparing tags: a pick's tag is the panel's base plus
// its index, so size index 2 marks the button tagged kSizeTagBase + 2. The other buttons are
// unmarked in the same pass, which leaves one pick per panel. Sizes also get a border around the
// pick.
void ReviewView::showColorOrSizeView() {
  if (!built_) return;
  auto mark = [](const std::shared_ptr<Tool>& panel, int tag, bool framed) {
    for (const auto& sub : panel->subviews())
      if (auto button = std::dynamic_pointer_cast<platform::Button>(sub)) {
        button->setSelected(button->tag() == tag);
        if (framed) {
          button->layer().borderWidth = button->tag() == tag ? 1 : 0;
          button->layer().borderColor = Color::black();
        }
      }
  };
  mark(colorView_, model_->liteColor() + Tool::kColorTagBase, false);
  mark(widthView_, model_->liteWidth() + Tool::kWidthTagBase, false);
  mark(sizeView_, model_->liteSize() + Tool::kSizeTagBase, true);
}

// ---------------------------------------------------------------------------
// States

void ReviewView::apply(ReviewModel::TextFate fate) {
  auto page = reviewSV_->review;
  const auto& field = page->textField();
  // Without a visible text field there is nothing to settle, whatever the fate. Commit takes the
  // same path as the return key, while Drop empties and hides the field. Keep matches neither
  // branch and leaves the text open.
  if (field && !field->isHidden()) {
    if (fate == ReviewModel::TextFate::Commit) {
      (void)page->textFieldShouldReturn(*field);
    } else if (fate == ReviewModel::TextFate::Drop) {
      (void)field->resignFirstResponder();
      field->setText("");
      field->setHidden(true);
    }
  }
}

// The pattern shared by the state changes: the model moves first and returns the fate of an open
// text, apply() settles that text, and refresh() then hands the new state to the layer. The text
// is thus settled while the layer still has its old `LState`.
void ReviewView::setRPState(int state) {
  apply(model_->setState(state));
  refresh(true);
}

void ReviewView::setCanEdit(bool canEdit) {
  apply(model_->setCanEdit(canEdit));
  refresh(true);
}

void ReviewView::editBtnPressed() {
  apply(model_->pressModeButton());
  refresh(true);
}

// Setting the translation back to zero after each step makes the next one report only the new
// movement: a finger 5 and then 12 points from its start moves the button by 5 and then by 7.
// Without it the second step would add the full 12.
void ReviewView::directionDidDragged(platform::GestureRecognizer& r) {
  if (r.state() != platform::GestureState::Changed && r.state() != platform::GestureState::Ended) return;
  auto& pan = static_cast<platform::PanGestureRecognizer&>(r);
  model_->dragModeButton(pan.translationInView(this));
  pan.setTranslation(Point(), this);
  refresh();
}

// ---------------------------------------------------------------------------
// Bars and panels

bool ReviewView::answersToolOperation(Operation operation) const {
  // These four have handlers below: buttonClick, colorBtnClick, widthBtnClick and sizeBtnClick.
  // Other operations are answered with no.
  return operation == Operation::Button || operation == Operation::Color || operation == Operation::Width ||
         operation == Operation::Size;
}

// Undo and clear change the stroke layer, which the model knows nothing about, so they are done
// here. The tag goes to the model in either case, as it decides about the panels, the tool and the
// state.
void ReviewView::buttonClick(platform::Button& sender) {
  const int tag = static_cast<int>(sender.tag());
  if (!model_->barEnabled()) return;
  // The page's own operations come after the panel is closed.
  if (tag == Tool::kUndoTag) reviewSV_->review->removeLastPath();
  if (tag == Tool::kClearAllTag) reviewSV_->review->clearView();
  apply(model_->pressBar(tag));
  refresh(true);
}

// Takes the panel's base off the tag to get the index, the reverse of the sum in
// showColorOrSizeView(). The marks need that separate call, because refresh() passes the new
// colour to the layers but does not touch the panels' selection.
void ReviewView::colorBtnClick(platform::Button& sender) {
  model_->pickColor(static_cast<int>(sender.tag()) - Tool::kColorTagBase);
  showColorOrSizeView();
  refresh();
}

void ReviewView::widthBtnClick(platform::Button& sender) {
  model_->pickWidth(static_cast<int>(sender.tag()) - Tool::kWidthTagBase);
  showColorOrSizeView();
  refresh();
}

void ReviewView::sizeBtnClick(platform::Button& sender) {
  model_->pickSize(static_cast<int>(sender.tag()) - Tool::kSizeTagBase);
  showColorOrSizeView();
  refresh();
}

void ReviewView::hideSetView() {
  // Returns early when there is nothing to slide out, which spares an animated refresh on touches
  // that find the panels closed. The slider counts too, since it can show without a panel.
  if (!model_->isShowSetView() && !model_->sliderShown()) return;
  model_->hideSetView();
  refresh(true);
}

// ---------------------------------------------------------------------------
// Words from the pad

void ReviewView::getPath(const std::shared_ptr<DYPathModel>& word) {
  // Moves a word from the pad to the page. The zoom and scroll offset are read at this moment,
  // because the model needs them to turn the caret's place on screen into page coordinates.
  if (!word) return;
  const auto placement = model_->placeWord(
      word->pathRect, word->pathWidth, ReviewModel::PageView{reviewSV_->zoomScale(), reviewSV_->contentOffset()});
  // A refused word is not added to the page. The refresh() is still needed, as placeWord() can
  // change the model even when it places nothing.
  if (placement.endAlert) {
    platform::AlertView::make(platform::localizedString("The input position has reached the end"), "", {},
                              platform::localizedString("OK"))
        ->show();
    refresh();
    return;
  }
  // The box is overwritten in the shared word itself: from here on it is in page coordinates and
  // no longer in the pad's, so the same word must not be placed a second time.
  word->pathRect = placement.rect;
  word->pathScale = placement.scale;
  reviewSV_->review->clearPointsArrayAndDisplay(word);
  refresh();
}

// ---------------------------------------------------------------------------
// Keyboard

void ReviewView::keyboardDidShow(double keyboardHeight) {
  // The view is made smaller first, and the scroll view follows through its autoresizing mask.
  // Only then can scrollToText() judge which part of the page is still visible above the keyboard.
  setFrame(model_->keyboardShows(frame(), keyboardHeight));
  reviewSV_->scrollToText();
}

// A hide notice without an earlier show yields no frame, and the view keeps the one it has.
void ReviewView::keyboardDidHide() {
  if (auto full = model_->keyboardHides()) setFrame(*full);
}

// ---------------------------------------------------------------------------
// Pictures

void ReviewView::showPicture(const Image::Ptr& picture, const std::string& problem) {
  // These two are kept together as the record of what is shown: build() reads both to decide on
  // the content size, and clear() and capture() use the picture. With no picture, a blank page
  // takes its place, so the scroll view has a page to lay out either way.
  originalImage_ = picture;
  pageProblem_ = problem;
  std::shared_ptr<platform::View> page;
  if (picture) {
    auto imageView = std::make_shared<platform::ImageView>(Rect(Point(), picture->size()));
    imageView->setImage(picture);
    page = imageView;
  } else {
    // An empty page the size of the page area, saying why.
    const Size area = reviewSV_->bounds().size;
    page = std::make_shared<platform::View>(Rect(Point(), area));
    page->setBackgroundColor(Color::white());
    if (!problem.empty()) {
      // Leaves 20 points on each side. An area narrower than 40 would give a negative width, so
      // the width stops at 0.
      auto words = std::make_shared<platform::Label>(Rect(20, 40, std::max(0.0, area.width - 40), 60));
      words->setNumberOfLines(0);
      words->setTextAlignment(platform::TextAlignment::Center);
      words->setTextColor(Color::gray());
      words->setText(problem);
      page->addSubview(words);
    }
  }
  reviewSV_->setBGView(page);
}

// The document is forgotten before the picture is set: this raises both serials, so a page still
// being drawn cannot replace the picture later.
void ReviewView::showLoadedPicture(const Image::Ptr& picture, const std::string& problem) {
  forgetDocument();
  reviewType_ = static_cast<int>(Type::Picture);
  model_->setCatalogButtonShown(false);
  showPicture(picture, problem);
  refresh();
}

// Ends all use of the current document but leaves its last picture on screen; the callers show
// something else next.
void ReviewView::forgetDocument() {
  ++opening_;  // a document still being read is not shown
  ++pageSerial_;  // nor a page still being drawn
  documentOpening_ = false;
  pageDrawing_ = false;
  // Let go on the queue that draws it: closing it takes poppler's lock,
  // which a drawing may hold.
  if (pdfDocument_) pageQueue().async([document = std::move(pdfDocument_)]() mutable { document.reset(); });
  pdfDocument_.reset();
  pageSizes_.clear();
  pdfBytes_.reset();
  // The pager is emptied before the catalogue is rebuilt from it, which leaves the list without
  // pages.
  pager_.open(0);
  catalogue_->stopThumbnails();
  catalogue_->rebuild(pager_);
}

// Empty input changes nothing. Bytes that cannot be decoded do replace what was shown, with a
// blank page that gives the reason.
void ReviewView::loadImage(const std::string& bytes) {
  if (bytes.empty()) return;
  auto decoded = Image::decode(bytes, platform::DecodeLimits{});
  if (!decoded) {
    showLoadedPicture(nullptr,
                      platform::localizedString("The picture cannot be shown") + ": " + decoded.error().message());
    return;
  }
  showLoadedPicture(decoded.value(), "");
}

// Takes a picture of the whole web page and not just its visible part. The web view is enlarged to
// its content, captured, then given back its frame and scroll offset. For a fitting size of 980 ×
// 3000 in a frame 600 high, with script widths of 0 and 980, it becomes 980 × 3000 for the
// capture.
void ReviewView::loadImageFromWebview(platform::WebView& web) {
  const Rect frame = web.frame();
  auto scroll = web.scrollView();
  const Point offset = scroll ? scroll->contentOffset() : Point();
  // A page that does not answer with a number counts as 0 here, so the largest of the three widths
  // below is decided by the others.
  const double documentWidth = numberOf(web.stringByEvaluatingJavaScript("document.width"));
  const double innerWidth = numberOf(web.stringByEvaluatingJavaScript("window.innerWidth"));
  const Size fit = web.sizeThatFits(Size());
  web.setFrame(Rect(0, 0, std::max({fit.width, documentWidth, innerWidth}), std::max(fit.height, frame.height())));
  Image::Ptr picture = fit.width > 0 && fit.height > 0 ? web.snapshot(fit) : nullptr;
  web.setFrame(frame);
  if (scroll) scroll->setContentOffset(offset, false);
  // A page that has a size but could not be captured becomes a white picture of that size. Only a
  // page without a size ends up with the words below.
  if (!picture && fit.width > 0 && fit.height > 0) picture = Image::withColor(Color::white(), fit);
  showLoadedPicture(picture, picture ? "" : platform::localizedString("The page is empty"));
}

void ReviewView::loadPDFData(const std::string& bytes) {
  if (bytes.empty()) return;
  // The bytes are copied into shared ownership, because the reading runs later on a worker, when
  // the caller's string may be gone.
  auto shared = std::make_shared<const std::string>(bytes);
  openDocument([shared]() -> platform::Result<std::shared_ptr<const std::string>> { return shared; });
}

namespace {

// A file opened here and read on a worker: the opener deletes the file
// right after loadPDF, and an open file stays readable once its name is
// gone. Closed when the last copy of the reading goes.
class OpenedFile {
 public:
  // Opened on the caller's thread, while the name still exists. A failure is not reported here:
  // `fd_` stays negative and readAll() turns it into an error, which then reaches the screen the
  // same way as a document that cannot be parsed.
  explicit OpenedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Two copies would close the same descriptor twice, so copying is ruled out and the file is
  // shared through a pointer.
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Reads until a call returns 0 bytes, which marks the end. A file of 150000 bytes typically
  // comes as 65536, 65536 and 18928. The offset is kept in `at` and passed to pread, so the
  // descriptor's own position does not matter and a second call starts from the beginning again.
  platform::Result<std::shared_ptr<const std::string>> readAll() const {
    if (fd_ < 0) return platform::Error(platform::Error::Code::Storage, "the file cannot be read");
    std::string bytes;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      // Interrupted by a signal before anything was read: `at` has not moved, so the same piece is
      // asked for again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return platform::Error(platform::Error::Code::Storage, "the file cannot be read");
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return std::make_shared<const std::string>(std::move(bytes));
  }

 private:
  int fd_ = -1;
};

}  // namespace

void ReviewView::loadPDF(const std::string& path) {
  if (path.empty()) return;
  // The reading is stored in a std::function, which has to be copyable; the shared_ptr makes it so
  // although OpenedFile is not.
  auto file = std::make_shared<OpenedFile>(path);
  openDocument([file] { return file->readAll(); });
}

// What the worker found in a document's bytes.
struct ReviewView::Opened {
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const platform::PdfDocument> document;
  std::vector<Size> sizes;
  // Filled in where `document` stays null; documentOpened() shows it to the user.
  std::string problem;
};

// Shows an empty page at once and reads the document in the background. `read` runs on the worker,
// so it must own what it needs and not touch the view.
void ReviewView::openDocument(std::function<platform::Result<std::shared_ptr<const std::string>>()> read) {
  // A new document starts clean: nothing of the last one's pages is kept
  // or carried onto this one's.
  forgetDocument();
  reviewSV_->review->clearView();
  showPicture(nullptr, "");
  reviewType_ = static_cast<int>(Type::Pdf);
  model_->setCatalogButtonShown(true);
  documentOpening_ = true;
  // The reply is accepted only if this number is still current. If one document was opened with
  // serial 2, opening another raises it to 3 in forgetDocument() and to 4 here, and the first
  // one's late reply, still carrying 2, is dropped.
  const uint64_t serial = ++opening_;
  std::weak_ptr<ReviewView> weak = std::static_pointer_cast<ReviewView>(shared_from_this());
  // Reading and parsing a long document take a while: off the main thread.
  platform::postTaskAndReply(
      nullptr,
      [read = std::move(read)] {
        // The worker builds a result of its own and uses no member of the view; the reply moves it
        // over to the main thread.
        Opened opened;
        auto bytes = read();
        if (!bytes) {
          opened.problem = bytes.error().message();
          return opened;
        }
        opened.bytes = *bytes;
        auto document = platform::PdfDocument::read(*opened.bytes);
        if (!document) opened.problem = document.error().message();
        else if (!*document || (*document)->pageCount() == 0) opened.problem = "the document has no pages";
        else opened.document = std::shared_ptr<const platform::PdfDocument>(std::move(*document));
        // The sizes of the pages are collected here, so that a page turn on the main thread can
        // lay out the page without asking the document.
        if (opened.document)
          for (int i = 0; i < opened.document->pageCount(); ++i) opened.sizes.push_back(opened.document->pageSize(i));
        return opened;
      },
      [weak, serial](Opened opened) {
        auto self = weak.lock();
        if (self && self->opening_ == serial) self->documentOpened(std::move(opened));
      });
  refresh();
}

// Runs on the main thread with the worker's result. The document, bytes, sizes and pager all have
// to be in place before loadPDFPage(1), which reads them.
void ReviewView::documentOpened(Opened opened) {
  documentOpening_ = false;
  if (!opened.document) {
    showPicture(nullptr, platform::localizedString("The document cannot be opened") + ": " + opened.problem);
    refresh();
    return;
  }
  pdfDocument_ = std::move(opened.document);
  pdfBytes_ = std::move(opened.bytes);
  pageSizes_ = std::move(opened.sizes);
  pager_.open(static_cast<int>(pageSizes_.size()));
  loadPDFPage(1);
  refresh();
}

// Turns to page `n`, counted from 1. The order matters: the marks on screen go to the pager first,
// because clear() wipes the layer, and the new page's own marks are loaded after clear() for the
// same reason.
void ReviewView::loadPDFPage(int n) {
  auto page = reviewSV_->review;
  const auto turn = pager_.loadPDFPage(n, page->getData());
  // The list and its thumbnails depend on the group of pages, so a turn within the same group only
  // moves the mark to the page shown.
  if (turn.groupChanged) {
    catalogue_->rebuild(pager_);
    catalogue_->drawThumbnails(pdfBytes_, pager_.groupPages());
  }
  catalogue_->markShown(pager_);
  ++pageSerial_;  // a page still being drawn is not shown
  pageDrawing_ = false;
  // Also puts the zoom back to 1, so the new page is laid out unzoomed.
  clear();
  if (turn.showsPage && pdfDocument_) {
    // Here `page` is a size and hides the layer of the same name above. Page numbers start at 1
    // and the sizes at 0, so page 1 is entry 0; `showsPage` guards the index.
    const Size page = pageSizes_[static_cast<size_t>(n - 1)];
    const double scale = pictureScale(page);
    // Rounded to whole points and at least 1, so a very thin page still has an area. At a scale of
    // 1.5, 595 × 842 becomes 893 × 1263.
    drawPage(n, Size(std::max(1.0, std::round(page.width * scale)), std::max(1.0, std::round(page.height * scale))));
  }
  if (turn.marks) page->loadData(*turn.marks);
  // The new page starts at its top at once, not after clear()'s scroll.
  reviewSV_->setContentOffset(Point(), false);
}

void ReviewView::drawPage(int n, Size size) {
  // The page's shape at once, so its marks and the finger have their place.
  // The last page's picture (megabytes for a large page) is given back on
  // the queue.
  auto last = std::move(originalImage_);
  // The picture has been moved out, so until the drawing arrives `originalImage_` is null, and
  // clear() and capture() find no picture instead of the last page's.
  pageProblem_.clear();
  auto blank = std::make_shared<platform::View>(Rect(Point(), size));
  blank->setBackgroundColor(Color::white());
  spinner_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  const Size area = reviewSV_->bounds().size;
  // Centred in the part of the page visible at its top: for a page of 800 × 2000 in an area of 400
  // × 600 that is (200, 300), where the page's own middle would be out of sight.
  spinner_->setCenter(Point(std::min(size.width, area.width) / 2, std::min(size.height, area.height) / 2));
  spinner_->startAnimating();
  blank->addSubview(spinner_);
  reviewSV_->setBGView(blank);
  if (last) pageQueue().async([last = std::move(last)]() mutable { last.reset(); });
  pageDrawing_ = true;
  const uint64_t serial = pageSerial_;
  std::weak_ptr<ReviewView> weak = std::static_pointer_cast<ReviewView>(shared_from_this());
  // The task holds its own reference to the document, so the document outlives the drawing even if
  // forgetDocument() runs meanwhile. The serial is the one loadPDFPage() raised just before.
  platform::postTaskAndReply(
      &pageQueue(),
      [document = pdfDocument_, index = n - 1]() -> Image::Ptr {
        // Once the queues are shutting down, a waiting drawing ends at once without a picture.
        if (pdfQueuesExiting()) return nullptr;
        return pagePicture(*document, index);
      },
      [weak, serial](Image::Ptr picture) {
        auto self = weak.lock();
        if (!self || self->pageSerial_ != serial) return;  // another page (or document) since
        self->pageDrawing_ = false;
        self->spinner_.reset();
        // The picture replaces the blank page together with the spinner on it. A drawing that
        // failed leaves a page with words instead.
        self->showPicture(picture, picture ? "" : platform::localizedString("The page cannot be shown"));
      });
}

void ReviewView::setCatagorShow(bool show) {
  // Refreshes only if the catalogue really changed, so asking for what is already shown starts no
  // animation.
  if (model_->setCatagorShow(show)) refresh(true);
}

void ReviewView::catalogBtnPressed() {
  model_->pressCatalog();
  refresh(true);
}

void ReviewView::catalogDidDragged(platform::GestureRecognizer& r) {
  if (r.state() != platform::GestureState::Changed && r.state() != platform::GestureState::Ended) return;
  auto& pan = static_cast<platform::PanGestureRecognizer&>(r);
  model_->dragCatalogButton(pan.translationInView(this));
  pan.setTranslation(Point(), this);
  refresh();
}

void ReviewView::PDFPageBtnPressed(int tag) {
  // A result below 1 means that the button leads to no page, and the press does nothing.
  if (const int n = pager_.pageForButton(tag); n >= 1) loadPDFPage(n);
}

// Resets the page area: the picture is set again if there is one, the marks are removed, and the
// page goes back to its top at zoom 1. The marks are not saved here, so a caller that wants them
// has to fetch them first, as loadPDFPage() does.
void ReviewView::clear() {
  if (originalImage_) showPicture(originalImage_, "");
  reviewSV_->review->clearAllMyPaths();
  reviewSV_->scrollRectToVisible(Rect(0, 0, model_->SW(), 1), true);
  reviewSV_->setZoomScale(1, false);
}

// Gathers what is needed to save the review. For a document, the marks on screen are joined with
// those the pager holds for the other pages, since the current page's marks reach the pager only
// on a turn. Without an open document the bytes are passed as null. For a picture, the page size
// and zoom go along with the marks.
std::shared_ptr<const services::ReviewView::Capture> ReviewView::capture() {
  platform::assertMainThread("ReviewView::capture");
  const StrokeData shown = reviewSV_->review->getData();
  if (reviewType_ == static_cast<int>(Type::Pdf))
    return captureDocument(pdfDocument_ ? pdfBytes_ : nullptr, pager_.historyWith(shown));
  return capturePicture(static_cast<Type>(reviewType_), originalImage_, reviewSV_->pageSize(), reviewSV_->zoomScale(),
                        shown);
}

void ReviewView::dragToBottom() {
  // Counted before the check below, so drags that turn no page are included.
  ++dragsToBottom_;
  // Reading a document: on to the next page (the last page shows itself
  // again); a picture has one page, and editing turns nothing.
  if (!pdfDocument_ || model_->state() != ReviewModel::kRead) return;
  // Goes through the ordinary page turn, so the marks of the page being left are handed to the
  // pager here as well.
  loadPDFPage(pager_.pageAfterDragToBottom());
}

}  // namespace nimbra::handwriting
