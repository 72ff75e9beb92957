#pragma once
// The review screen: a view a host lays over its own screen to mark up a
// picture by hand. The user reads and zooms the page, draws pen lines over
// it, types short texts onto it, or writes words one by one in a pad at
// the bottom that are shrunk and set along a strip on the page; a rubber,
// undo and clear complete the tools.
//
// Layout (W × H the view, SW × SH the screen): the host's title bar on top
// (44 points, left empty when the host has none), the page area under it
// down to the bottom bar (55 points), the writing pad with its translucent
// background in the 150 points above the bar, the strip and its handles
// between the title bar and the pad, the slider on the pad's top edge, the
// floating mode button with its state in words under it, and the three
// panels (colour, pen width, text size) that wait below the view and slide
// in above the bar.
//
// A thin view over ReviewModel: presses, pans, the pad's words, keyboard
// notices and the caret's timer go to the model; `refresh()` shows what it
// says.
//
// Documents: opened from their bytes on a worker (a file is read during
// the call, since its opener deletes it right after), where the sizes of
// all its pages are read once; shown a page at a time as a picture with
// its earlier ink drawn in (PdfPages: one pixel a unit, a page past the
// bounds smaller), drawn on the "pdf pages" queue while the page area
// shows a blank page of its shape with a spinner (a page turned meanwhile
// drops the picture on its way); paged by PdfPager, which keeps every
// page's marks, with the catalogue of PdfCatalogue. The main thread never
// calls into the document (poppler draws one thing at a time, so any call
// would wait for a drawing): the sizes read at the opening stand in. A new
// document starts clean: the page's marks are cleared and nothing of the
// last document is kept. While a document is being opened the page area
// is empty and confirm writes no pages. The keyboard observers, the
// drag-to-bottom observer and the caret timer are Subscriptions that end
// with the view.
//
// Made by ReviewViewMaker, the registry's services::ReviewViews. Main
// thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "handwriting/DYDrawView.h"
#include "handwriting/DYLiteView.h"
#include "handwriting/PdfCatalogue.h"
#include "handwriting/PdfPager.h"
#include "handwriting/ReviewModel.h"
#include "handwriting/ReviewScrollView.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pdf.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "widgets/DYPaletteToolView.h"
#include "workflow/WorkflowServices.h"

namespace nimbra::handwriting {

class ReviewView : public platform::View,
                   public services::ReviewView,
                   public DYPaletteToolViewDelegate,
                   public DYLiteViewDelegate {
 public:
  // init / initWithFrame: the page area and the observers; the rest is
  // built by showView().
  static std::shared_ptr<ReviewView> initWithFrame(const platform::Rect& frame = platform::Rect());
  explicit ReviewView(const platform::Rect& frame);  // use initWithFrame
  ~ReviewView() override;
  std::string className() const override { return "ReviewView"; }

  // ---- services::ReviewView ----
  std::shared_ptr<platform::View> view() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::ReviewViewDelegate> delegate) override { delegate_ = std::move(delegate); }
  void showView() override;
  void loadImage(const std::string& bytes) override;
  void loadImageFromWebview(platform::WebView& web) override;
  void loadPDFData(const std::string& bytes) override;
  // Opened now, read and parsed on a worker (the opener may delete the
  // file as soon as this returns).
  void loadPDF(const std::string& path) override;
  void setRPState(int state) override;
  void setCanEdit(bool canEdit) override;
  // On: shows the catalogue when it is hidden; off: hides it when shown.
  void setCatagorShow(bool show) override;
  // What is written on confirm (ReviewCapture.h).
  std::shared_ptr<const Capture> capture() override;

  // ---- Documents ----
  // Shows page `n` (from 1), keeping the marks of the page shown. A page
  // outside the document keeps the last picture, without marks.
  void loadPDFPage(int n);
  const PdfPager& pager() const { return pager_; }
  const std::shared_ptr<PdfCatalogue>& catalogue() const { return catalogue_; }
  // A document is being read on the worker.
  bool documentOpening() const { return documentOpening_; }
  // The page shown is being drawn; its area shows the spinner.
  bool pageDrawing() const { return pageDrawing_; }
  const std::shared_ptr<platform::ActivityIndicator>& pageSpinner() const { return spinner_; }

  int reviewType() const { return reviewType_; }
  // Puts the unmarked picture back and removes every mark.
  void clear();

  // ---- Bars and panels (DYPaletteToolViewDelegate) ----
  bool answersToolOperation(Operation operation) const override;
  void buttonClick(platform::Button& sender) override;
  void colorBtnClick(platform::Button& sender) override;
  void widthBtnClick(platform::Button& sender) override;
  void sizeBtnClick(platform::Button& sender) override;

  // ---- Stroke layers (DYLiteViewDelegate) ----
  void hideSetView() override;
  void getPath(const std::shared_ptr<DYPathModel>& word) override;

  // ---- Keyboard ----
  void keyboardDidShow(double keyboardHeight);
  void keyboardDidHide();

  // ---- Parts, for tests ----
  const ReviewModel& model() const { return *model_; }
  const std::shared_ptr<ReviewScrollView>& reviewSV() const { return reviewSV_; }
  const std::shared_ptr<DYLiteView>& page() const { return reviewSV_->review; }
  const std::shared_ptr<DYLiteView>& liteView() const { return liteView_; }
  const std::shared_ptr<platform::View>& liteBgView() const { return liteBgView_; }
  const std::shared_ptr<platform::View>& titleView() const { return titleView_; }
  const std::shared_ptr<DYPaletteToolView>& bottomView() const { return bottomView_; }
  const std::shared_ptr<DYPaletteToolView>& colorView() const { return colorView_; }
  const std::shared_ptr<DYPaletteToolView>& widthView() const { return widthView_; }
  const std::shared_ptr<DYPaletteToolView>& sizeView() const { return sizeView_; }
  const std::shared_ptr<platform::Slider>& slider() const { return slider_; }
  const std::shared_ptr<DYDrawView>& textFieldDrawView() const { return textFieldDrawView_; }
  const std::shared_ptr<DYDrawView>& leftDrawView() const { return leftDrawView_; }
  const std::shared_ptr<DYDrawView>& rightDrawView() const { return rightDrawView_; }
  const std::shared_ptr<platform::Label>& focusLine() const { return focusLine_; }
  const std::shared_ptr<platform::ImageView>& editImgView() const { return editImgView_; }
  const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
  // Under the mode button, the state it is in ("Read mode", "Edit mode").
  const std::shared_ptr<platform::Label>& modeLabel() const { return modeLabel_; }
  const platform::Image::Ptr& originalImage() const { return originalImage_; }
  // The reason the page could not be shown ("" when it shows).
  const std::string& pageProblem() const { return pageProblem_; }
  // How often the page was dragged past its bottom.
  int dragsToBottom() const { return dragsToBottom_; }

 private:
  void init();
  void build();
  void refresh(bool animated = false);
  void apply(ReviewModel::TextFate fate);
  void showPicture(const platform::Image::Ptr& picture, const std::string& problem);
  // A blank page of `size` with the spinner, while page `n` is drawn.
  void drawPage(int n, platform::Size size);
  void showLoadedPicture(const platform::Image::Ptr& picture, const std::string& problem);
  void forgetDocument();
  void showColorOrSizeView();
  void startCaretTimer();
  void editBtnPressed();
  void directionDidDragged(platform::GestureRecognizer& pan);
  void dragToBottom();
  // Opens what `read` gives (run on a worker) as the document.
  void openDocument(std::function<platform::Result<std::shared_ptr<const std::string>>()> read);
  struct Opened;
  void documentOpened(Opened opened);
  void catalogBtnPressed();
  void catalogDidDragged(platform::GestureRecognizer& pan);
  void PDFPageBtnPressed(int tag);
  void addPan(const std::shared_ptr<platform::View>& view, std::function<void(platform::Point)> moved);

  std::weak_ptr<services::ReviewViewDelegate> delegate_;
  // The mode the host was last told of (none before the first showing).
  std::optional<bool> toldEditing_;
  std::unique_ptr<ReviewModel> model_;
  int reviewType_ = 0;
  bool built_ = false;
  platform::Image::Ptr originalImage_;
  std::string pageProblem_;
  int dragsToBottom_ = 0;
  std::shared_ptr<const std::string> pdfBytes_;
  // Used on the "pdf pages" queue only, and let go there.
  std::shared_ptr<const platform::PdfDocument> pdfDocument_;
  // Every page's size in points, read at the opening.
  std::vector<platform::Size> pageSizes_;
  uint64_t pageSerial_ = 0;
  bool pageDrawing_ = false;
  std::shared_ptr<platform::ActivityIndicator> spinner_;
  PdfPager pager_;
  std::shared_ptr<PdfCatalogue> catalogue_;
  uint64_t opening_ = 0;
  bool documentOpening_ = false;

  std::shared_ptr<ReviewScrollView> reviewSV_;
  std::shared_ptr<platform::View> titleView_;
  std::shared_ptr<DYPaletteToolView> bottomView_, colorView_, widthView_, sizeView_;
  std::shared_ptr<DYLiteView> liteView_;
  std::shared_ptr<platform::View> liteBgView_;
  std::shared_ptr<platform::Slider> slider_;
  std::shared_ptr<DYDrawView> leftDrawView_, rightDrawView_, textFieldDrawView_;
  std::shared_ptr<platform::Label> focusLine_;
  std::shared_ptr<platform::ImageView> editImgView_;
  std::shared_ptr<platform::Button> editButton_;
  std::shared_ptr<platform::Label> modeLabel_;

  platform::Subscription caretTimer_;
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
};

// The registry's maker of reviews (services::ReviewViews).
class ReviewViewMaker : public services::ReviewViews {
 public:
  std::shared_ptr<services::ReviewView> makeReviewView() override { return ReviewView::initWithFrame(); }
};

}  // namespace nimbra::handwriting
