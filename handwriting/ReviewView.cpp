#include "handwriting/ReviewView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <cairo.h>

#include "core/text/DYUtility.h"
#include "handwriting/StrokePainter.h"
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
// The model hears the tool bar's own numbers.
static_assert(ReviewModel::kModeTag == Tool::kModeTag && ReviewModel::kFourthTag == Tool::kFourthTag &&
              ReviewModel::kPenTag == Tool::kPenTag && ReviewModel::kColorTag == Tool::kColorTag &&
              ReviewModel::kUndoTag == Tool::kUndoTag && ReviewModel::kClearAllTag == Tool::kClearAllTag);
using Panel = ReviewModel::Panel;

namespace {

const Color kRegionBlue = Color::rgb255(135, 206, 250);

ReviewModel makeModel(Size view) {
  return ReviewModel(view, Size(platform::Screen::width(), platform::Screen::height()));
}

// The marks on a picture as they stood at confirm: plain values and
// immutable pictures only, so writing reads no view.
class PictureCapture : public services::ReviewView::Capture {
 public:
  PictureCapture(services::ReviewView::Type type, Image::Ptr picture, Size page, double zoom, StrokeData marks)
      : type_(type), picture_(std::move(picture)), page_(page), zoom_(zoom), marks_(std::move(marks)) {}
  services::ReviewView::Type type() const override { return type_; }
  services::ReviewView::Result write() const override {
    services::ReviewView::Result result;
    result.type = type_;
    if (type_ != services::ReviewView::Type::Picture) return result;
    const Size size(std::max(1.0, std::round(page_.width * zoom_)), std::max(1.0, std::round(page_.height * zoom_)));
    const Rect page(Point(), page_);
    auto out = platform::Context::bitmap(size, 1.0, true);
    out->setFillColor(Color::white());
    out->fillRect(Rect(Point(), size));
    out->scaleBy(zoom_, zoom_);
    if (picture_) out->drawImage(*picture_, page);
    // The marks on a layer of their own: a rubber stroke clears marks
    // under it and lets the picture show.
    auto marks = platform::Context::bitmap(size, 1.0, false);
    marks->scaleBy(zoom_, zoom_);
    paintStrokes(*marks, marks_, StrokeFamily::Items);
    out->drawImage(*marks->makeImage(), page);
    result.bytes = out->makeImage()->pngData();
    return result;
  }

 private:
  services::ReviewView::Type type_;
  Image::Ptr picture_;
  Size page_;
  double zoom_;
  StrokeData marks_;
};

// A document and the marks of its pages as they stood at confirm. The
// writer opens its own reading of the bytes: nothing is shared with the
// view's document.
class DocumentCapture : public services::ReviewView::Capture {
 public:
  DocumentCapture(std::shared_ptr<const std::string> bytes, std::map<int, StrokeData> marks)
      : bytes_(std::move(bytes)), marks_(std::move(marks)) {}
  services::ReviewView::Type type() const override { return services::ReviewView::Type::Pdf; }
  services::ReviewView::Result write() const override {
    services::ReviewView::Result result;
    result.type = services::ReviewView::Type::Pdf;
    auto document = bytes_ ? platform::PdfDocument::fromData(*bytes_) : nullptr;
    if (!document || document->pageCount() == 0) return result;
    auto out = platform::Context::pdfInMemory(document->pageSize(0));
    for (int i = 0; i < document->pageCount(); ++i) {
      // Each page in its own box.
      out->beginPage(document->pageSize(i));
      out->save();
      (void)document->renderPage(i, *out, true);
      out->restore();
      auto marks = marks_.find(i);
      if (marks != marks_.end() && !marks->second.empty()) {
        // The marks in a group of their own: a rubber stroke clears marks,
        // the page's drawing under them stays.
        cairo_push_group(out->cairo());
        paintStrokes(*out, marks->second, StrokeFamily::Items);
        cairo_pop_group_to_source(out->cairo());
        cairo_paint(out->cairo());
      }
      out->endPage();
    }
    out->close();
    result.bytes = out->pdfData();
    // The last result is kept in Documents as well (each one replaces it).
    if (auto kept = platform::fs::writeFileAtomic(DYUtility::getFilePath("test.pdf"), result.bytes); !kept)
      std::fprintf(stderr, "review: the copy of the result was not kept: %s\n", kept.error().describe().c_str());
    return result;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::map<int, StrokeData> marks_;
};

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
  reviewSV_ = ReviewScrollView::initWithFrame(Rect());
  reviewSV_->review->delegate = std::static_pointer_cast<ReviewView>(shared_from_this());
  reviewSV_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  addSubview(reviewSV_);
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

void ReviewView::build() {
  model_ = std::make_unique<ReviewModel>(makeModel(bounds().size));
  const ReviewModel& m = *model_;
  const double W = m.W(), H = m.H(), SW = m.SW();
  auto self = std::static_pointer_cast<ReviewView>(shared_from_this());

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
  controls_.cancelAll();

  const Rect pad(0, m.padTop(), W, ReviewModel::kPadHeight);
  liteBgView_ = std::make_shared<platform::View>(pad);
  liteBgView_->setBackgroundColor(kRegionBlue.withAlpha(0.5));
  addSubview(liteBgView_);
  liteView_ = DYLiteView::initWithFrame(pad);
  liteView_->LState = DYLiteView::kRegionPad;
  liteView_->delegate = self;
  liteView_->setOpaque(false);
  addSubview(liteView_);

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
  addPan(textFieldDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragStrip(p);
  });
  addPan(leftDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragLeftHandle(p.x);
  });
  addPan(rightDrawView_, [weak](Point p) {
    if (auto s = weak.lock()) s->model_->dragRightHandle(p.x);
  });
  focusLine_ = std::make_shared<platform::Label>(m.caretFrame());
  focusLine_->setBackgroundColor(Color::red());
  addSubview(focusLine_);

  editImgView_ = std::make_shared<platform::ImageView>(m.modeButtonFrame());
  editImgView_->setImage(Image::named(m.modeButtonImage()));
  editImgView_->setContentMode(platform::ContentMode::ScaleAspectFill);
  editImgView_->setTag(1);
  editImgView_->setUserInteractionEnabled(true);
  addSubview(editImgView_);
  auto movePan = platform::PanGestureRecognizer::make();
  controls_ += movePan->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto s = weak.lock()) s->directionDidDragged(r);
  });
  platform::addGestureRecognizer(editImgView_, movePan);
  editButton_ = std::make_shared<platform::Button>(editImgView_->bounds());
  editButton_->setTag(2);
  editButton_->setShowsTouchWhenHighlighted(true);
  controls_ += editButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->editBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  editImgView_->addSubview(editButton_);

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
  built_ = true;
  showColorOrSizeView();
  refresh();
}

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
  if (!built_) return;
  const ReviewModel& m = *model_;
  auto page = reviewSV_->review;
  if (m.state() != ReviewModel::kNone) page->LState = m.state();
  page->LColor = m.pageColor();
  page->LWidth = m.pageWidth();
  page->LSize = m.pageSize();
  liteView_->LColor = m.padColor();
  liteView_->LWidth = m.padWidth();
  reviewSV_->setTouchRouting(m.pageTakesTouches() && page->LState != DYLiteView::kRead, m.pageScrolls());

  editImgView_->setImage(Image::named(m.modeButtonImage()));
  editImgView_->setFrame(m.modeButtonFrame());
  editButton_->setEnabled(m.modeButtonEnabled());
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
  if (m.caretTimerRunning() && !caretTimer_.active()) startCaretTimer();
  if (!m.caretTimerRunning()) caretTimer_.cancel();

  auto slide = [this, &m] {
    slider_->setHidden(!m.sliderShown());
    colorView_->setFrame(m.panelFrame(Panel::Colors));
    widthView_->setFrame(m.panelFrame(Panel::Widths));
    sizeView_->setFrame(m.panelFrame(Panel::Sizes));
  };
  if (animated) platform::Animation::animate(ReviewModel::kPanelSeconds, 0, platform::AnimationCurve::EaseOut, slide);
  else slide();
}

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
  return operation == Operation::Button || operation == Operation::Color || operation == Operation::Width ||
         operation == Operation::Size;
}

void ReviewView::buttonClick(platform::Button& sender) {
  const int tag = static_cast<int>(sender.tag());
  if (!model_->barEnabled()) return;
  // The page's own operations come after the panel is closed.
  if (tag == Tool::kUndoTag) reviewSV_->review->removeLastPath();
  if (tag == Tool::kClearAllTag) reviewSV_->review->clearView();
  apply(model_->pressBar(tag));
  refresh(true);
}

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
  if (!model_->isShowSetView() && !model_->sliderShown()) return;
  model_->hideSetView();
  refresh(true);
}

// ---------------------------------------------------------------------------
// Words from the pad

void ReviewView::getPath(const std::shared_ptr<DYPathModel>& word) {
  if (!word) return;
  const auto placement = model_->placeWord(
      word->pathRect, word->pathWidth, ReviewModel::PageView{reviewSV_->zoomScale(), reviewSV_->contentOffset()});
  if (placement.endAlert) {
    platform::AlertView::make(platform::localizedString("The input position has reached the end"), "", {},
                              platform::localizedString("OK"))
        ->show();
    refresh();
    return;
  }
  word->pathRect = placement.rect;
  word->pathScale = placement.scale;
  reviewSV_->review->clearPointsArrayAndDisplay(word);
  refresh();
}

// ---------------------------------------------------------------------------
// Keyboard

void ReviewView::keyboardDidShow(double keyboardHeight) {
  setFrame(model_->keyboardShows(frame(), keyboardHeight));
  reviewSV_->scrollToText();
}

void ReviewView::keyboardDidHide() {
  if (auto full = model_->keyboardHides()) setFrame(*full);
}

// ---------------------------------------------------------------------------
// Pictures

void ReviewView::showPicture(const Image::Ptr& picture, const std::string& problem) {
  originalImage_ = picture;
  pageProblem_ = problem;
  reviewType_ = static_cast<int>(Type::Picture);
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

void ReviewView::loadImage(const std::string& bytes) {
  if (bytes.empty()) return;
  auto decoded = Image::decode(bytes, platform::DecodeLimits{});
  if (!decoded) {
    showPicture(nullptr, platform::localizedString("The picture cannot be shown") + ": " + decoded.error().message());
    return;
  }
  showPicture(decoded.value(), "");
}

void ReviewView::loadImageFromWebview(platform::WebView& web) {
  const Rect frame = web.frame();
  auto scroll = web.scrollView();
  const Point offset = scroll ? scroll->contentOffset() : Point();
  const double documentWidth = numberOf(web.stringByEvaluatingJavaScript("document.width"));
  const double innerWidth = numberOf(web.stringByEvaluatingJavaScript("window.innerWidth"));
  const Size fit = web.sizeThatFits(Size());
  web.setFrame(Rect(0, 0, std::max({fit.width, documentWidth, innerWidth}), std::max(fit.height, frame.height())));
  Image::Ptr picture = fit.width > 0 && fit.height > 0 ? web.snapshot(fit) : nullptr;
  web.setFrame(frame);
  if (scroll) scroll->setContentOffset(offset, false);
  if (!picture && fit.width > 0 && fit.height > 0) picture = Image::withColor(Color::white(), fit);
  showPicture(picture, picture ? "" : platform::localizedString("The page is empty"));
}

void ReviewView::loadPDFData(const std::string& bytes) {
  if (bytes.empty()) return;
  openDocument(bytes);
}

void ReviewView::loadPDF(const std::string& path) {
  if (path.empty()) return;
  // Read now: the opener deletes the file right after.
  auto bytes = platform::fs::readFile(path);
  openDocument(bytes.value_or(""));
}

void ReviewView::openDocument(const std::string& bytes) {
  // A new document starts clean: nothing of the last one's pages is kept
  // or carried onto this one's.
  reviewSV_->review->clearView();
  pdfHistory_.clear();
  pdfCurrentFrame_ = 0;
  pdfDocument_.reset();
  pdfBytes_.reset();
  auto document = platform::PdfDocument::read(bytes);
  if (!document || !*document || (*document)->pageCount() == 0) {
    const std::string why = !document ? document.error().message() : "the document has no pages";
    showPicture(nullptr, platform::localizedString("The document cannot be opened") + ": " + why);
    reviewType_ = static_cast<int>(Type::Pdf);
    return;
  }
  pdfDocument_ = std::move(*document);
  pdfBytes_ = std::make_shared<const std::string>(bytes);
  showPage(0);
}

void ReviewView::showPage(int index) {
  if (!pdfDocument_ || index < 0 || index >= pdfDocument_->pageCount()) return;
  auto page = reviewSV_->review;
  // The page shown keeps its marks (also when it is shown again).
  pdfHistory_[pdfCurrentFrame_] = page->getData();
  // The page at one pixel a unit, its earlier ink drawn in.
  const Size size = pdfDocument_->pageSize(index);
  auto context = platform::Context::bitmap(Size(std::max(1.0, std::round(size.width)),
                                                std::max(1.0, std::round(size.height))), 1.0, true);
  context->setFillColor(Color::white());
  context->fillRect(Rect(Point(), size));
  (void)pdfDocument_->renderPage(index, *context, true);
  pdfCurrentFrame_ = index;
  showPicture(context->makeImage(), "");
  reviewType_ = static_cast<int>(Type::Pdf);
  page->clearView();
  auto kept = pdfHistory_.find(index);
  if (kept != pdfHistory_.end()) page->loadData(kept->second);
  reviewSV_->setContentOffset(Point(), false);
}

void ReviewView::clear() {
  if (originalImage_) showPicture(originalImage_, "");
  reviewSV_->review->clearAllMyPaths();
  reviewSV_->scrollRectToVisible(Rect(0, 0, model_->SW(), 1), true);
  reviewSV_->setZoomScale(1, false);
}

std::shared_ptr<const services::ReviewView::Capture> ReviewView::capture() {
  platform::assertMainThread("ReviewView::capture");
  if (reviewType_ == static_cast<int>(Type::Pdf)) {
    auto marks = pdfHistory_;
    if (pdfDocument_) marks[pdfCurrentFrame_] = reviewSV_->review->getData();
    return std::make_shared<DocumentCapture>(pdfDocument_ ? pdfBytes_ : nullptr, std::move(marks));
  }
  return std::make_shared<PictureCapture>(static_cast<Type>(reviewType_), originalImage_, reviewSV_->pageSize(),
                                          reviewSV_->zoomScale(), reviewSV_->review->getData());
}

void ReviewView::dragToBottom() {
  ++dragsToBottom_;
  // Reading a document: on to the next page (the last page shows itself
  // again); a picture has one page, and editing turns nothing.
  if (!pdfDocument_ || model_->state() != ReviewModel::kRead) return;
  showPage(std::min(pdfCurrentFrame_ + 1, pdfDocument_->pageCount() - 1));
}

}  // namespace nimbra::handwriting
