/*
 * Builds the opinion sheet in viewDidLoad and then keeps it in step with typing, the phrase list,
 * the function menu and touches outside the controls. Free functions such as lookAfterChange,
 * decideEdit and touchEnded make the decisions, and the methods here apply the answers to the
 * views. The text leaves on the host's channel as kSetOpinions when editing ends or a phrase is
 * chosen. Pictures, documents, signature, handwriting and voice belong to the OpinionAttachments
 * object, which exists once the view has loaded, so callers that may come earlier either force the
 * load or test the pointer.
 */
#include "workflow/opinions/HandleProcessViewController.h"

#include <cmath>
#include <numbers>

#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackMenu.h"
#include "widgets/SpeechView.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

const Color kAccentBlue = Color::rgba(1 / 255.0, 122 / 255.0, 253 / 255.0, 1);
const Color kBorderGrey = Color::rgba(0.8756, 0.8756, 0.8756, 1);
const Color kWarningRed = Color::rgba(0.7067, 0.0844, 0.0756, 1);

}  // namespace

HandleProcessViewController::HandleProcessViewController(std::string isFormSignature_, std::string detail_,
                                                         std::string isWrite_)
    : isFormSignature(std::move(isFormSignature_)), detail(std::move(detail_)), isWrite(std::move(isWrite_)) {
  // From system version 7 on, the view also lies under the status bar, so viewDidLoad starts the
  // sheet 20 points lower: at 95 instead of 75.
  reviewY = Screen::systemMajorVersion() >= 7 ? 20 : 0;
}

HandleProcessViewController::~HandleProcessViewController() = default;

// Needs the controller to be owned by a shared_ptr already, so it can't be used in the
// constructor.
std::shared_ptr<HandleProcessViewController> HandleProcessViewController::self() {
  return std::static_pointer_cast<HandleProcessViewController>(shared_from_this());
}

// Reads the text view alone: until the view has loaded this is empty, even when `detail` holds an
// opinion.
std::string HandleProcessViewController::opinionText() const { return detailView ? detailView->text() : ""; }

// Until this has run phrasesArray is empty, and the phrases button does nothing.
void HandleProcessViewController::loadPhrases() { phrasesArray = parsePhrases(phrases); }

// ---------------------------------------------------------------------------
// Views

void HandleProcessViewController::loadView() {
  auto v = std::make_shared<platform::View>(Screen::bounds());
  // The form shows through above the sheet.
  v->setBackgroundColor(Color::rgba(0.9, 0.9, 0.9, 0.9));
  setView(v);
}

void HandleProcessViewController::viewDidLoad() {
  const double Ws = Screen::width(), Hs = Screen::height();
  const double Hv = view()->bounds().height(), R = reviewY;
  std::weak_ptr<HandleProcessViewController> weak = self();
  // Turns a member function into a button handler. The buttons belong to this controller, so the
  // handler holds it weakly; a strong pointer would form a cycle and keep both alive.
  auto act = [weak](void (HandleProcessViewController::*method)()) {
    return [weak, method](platform::Control&) {
      if (auto s = weak.lock()) ((*s).*method)();
    };
  };

  // The sheet fills the space between its top and the operation bar of 55.5. With a view 667 high
  // and reviewY 20 that is 667 - 95 - 55.5 = 516.5, the value C takes below.
  coverView = std::make_shared<platform::View>(Rect(0, R + 75, Ws, Hv - R - 75 - 55.5));
  coverView->setBackgroundColor(Color::white());
  coverView->setUserInteractionEnabled(true);
  platform::addGestureRecognizer(coverView,
                                 platform::SwipeGestureRecognizer::make(platform::SwipeDirection::Up, [weak](auto&) {
                                   if (auto s = weak.lock()) s->hideKeyboard();
                                 }));
  view()->addSubview(coverView);
  const double C = coverView->bounds().height();

  auto header = std::make_shared<platform::ImageView>(Rect(0, 0, Ws, 47));
  header->setImage(platform::Image::named("oponion.jpg"));
  header->setUserInteractionEnabled(true);
  coverView->addSubview(header);
  shutBtn = std::make_shared<platform::Button>(Rect(Ws - 38, 8, 28, 28));
  shutBtn->setBackgroundImage(platform::Image::named("shut2.png"));
  shutBtn->setBackgroundImage(platform::Image::named("shut1.png"), platform::ControlState::Highlighted);
  controls_ += shutBtn->addTarget(act(&HandleProcessViewController::goProcessVC), platform::ControlEvent::TouchUpInside);
  header->addSubview(shutBtn);

  // Leaves out the header of 47 and a band of 50 at the bottom for the function button: a sheet of
  // 516.5 gives 419.5. AttachmentLayout::bottomOffset subtracts the same 97, so the two must
  // change together.
  scrollerView = std::make_shared<platform::ScrollView>(Rect(0, 47, Ws, C - 47 - 50));
  scrollerView->setBackgroundColor(Color::clear());
  scrollerView->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(self()));
  coverView->addSubview(scrollerView);

  const platform::Font titleFont = platform::Font::named("MicrosoftYaHei", 17.5);
  const std::string title = platform::localizedString("Common Instructions");
  // The title is localized, so its width is measured; the arrow and the button are placed from it
  // and follow a longer translation.
  const double Wl = std::ceil(platform::measureText(title, titleFont).width);
  // As tall as a line of its font, centred on the arrow: at 20 points the
  // descenders of "Common phrases" were cut off.
  const double Hl = std::ceil(titleFont.lineHeight());
  auto titleLabel = std::make_shared<platform::Label>(Rect(10, 25.5 - Hl / 2, Wl, Hl));
  titleLabel->setFont(titleFont);
  titleLabel->setTextColor(kAccentBlue);
  titleLabel->setBackgroundColor(Color::clear());
  titleLabel->setText(title);
  scrollerView->addSubview(titleLabel);
  auto arrow = std::make_shared<platform::ImageView>(Rect(Wl + 15, 17, 17, 17));
  arrow->setImage(platform::Image::named("p3-4.png"));
  scrollerView->addSubview(arrow);
  // A clear button over both title and arrow, added after them so that it lies on top and takes
  // the tap.
  phrasesBtn = std::make_shared<platform::Button>(Rect(10, 5, Wl + 105, 30));
  phrasesBtn->setBackgroundColor(Color::clear());
  controls_ += phrasesBtn->addTarget(act(&HandleProcessViewController::setCommonStatement),
                                     platform::ControlEvent::TouchUpInside);
  scrollerView->addSubview(phrasesBtn);

  // A child of the sheet and not of the scroll view, so it stays in place while the attachments
  // scroll.
  functionBtn = std::make_shared<platform::Button>(Rect(Ws - 70, C - 50, 50, 50));
  functionBtn->setBackgroundImage(platform::Image::named("p3-3.png"));
  controls_ += functionBtn->addTarget(act(&HandleProcessViewController::addBtnPress),
                                      platform::ControlEvent::TouchUpInside);
  coverView->addSubview(functionBtn);

  // 403 = keyboard 216 + bar 92 + the sheet's top 75 + the status bar 20.
  detailView = std::make_shared<platform::TextView>(Rect(10, 44, Ws - 20, Hs - 403));
  detailView->setTag(kDetailViewTag);
  detailView->setFont(platform::Font::named("MicrosoftYaHei", 16));
  detailView->layer().cornerRadius = 8;
  detailView->setClipsToBounds(true);
  detailView->layer().borderWidth = 2;
  detailView->setReturnKeyType(platform::ReturnKeyType::Done);
  detailView->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(self()));
  scrollerView->addSubview(detailView);
  // Taken once here and handed to both the attachment layout and phraseListSize. A later change of
  // the text view's height would have to reach this field and the layout.
  height = detailView->bounds().height();
  // The placeholder spans the field and a line of its font: at 150 × 20
  // points "Please write your opinion" was cut.
  const platform::Font placeholderFont = platform::Font::named("MicrosoftYaHei", 15);
  statusLab = std::make_shared<platform::Label>(
      Rect(7, 7, detailView->bounds().width() - 14, std::ceil(placeholderFont.lineHeight())));
  statusLab->setText(platform::localizedString("Please Comment"));
  statusLab->setTextColor(Color::gray());
  statusLab->setBackgroundColor(Color::clear());
  statusLab->setFont(placeholderFont);
  detailView->addSubview(statusLab);

  submitView = std::make_shared<SubmitView>(Rect(0, Hv - 55.5, Ws, 55.5));
  submitView->setDelegate(std::static_pointer_cast<SubmitDelegate>(self()));
  // The operations are read once, while the view loads, so `host` has to be set before that.
  // Without a host the bar receives no operations.
  if (auto parent = host.lock()) {
    submitView->setOperationArray(parent->processModel().operationArr);
    submitView->setOperationDic(parent->processModel().answers.operationDict);
  }
  submitView->showOperationItem();
  view()->addSubview(submitView);

  if (!detail.empty()) detailView->setText(detail);
  // The look is worked out from `detail` and not from the text view, so it matches only while the
  // line above puts in that same text.
  applyLook(initialLook(detail, isWrite));

  auto& center = platform::NotificationCenter::defaultCenter();
  // The button turns back when the menu reports that it has closed, not when an item is chosen, so
  // closing the menu without a choice is covered as well.
  observers_ += center.observe(platform::kStackMenuDidCloseNotification, [weak](const platform::Notification&) {
    if (auto s = weak.lock()) s->disShowFunctionBtn();
  });
  // Comes after the scroll view and the text view because it takes the one and the height of the
  // other. observe() is a separate step that also creates the voice clip; attachments->voice is
  // null before it.
  attachments = OpinionAttachments::make(self(), scrollerView, host, Ws, height, C);
  attachments->observe();

  if (!isShowPDFView) {
    // The panel may have been closed again during the half second, so both the controller and its
    // place in a visible window are checked before the keyboard is asked for.
    platform::dispatchAfter(kFocusDelay, [weak] {
      auto s = weak.lock();
      if (s && s->detailView && platform::isInVisibleWindow(s->detailView.get())) (void)s->detailView->becomeFirstResponder();
    });
  }
}

// The placeholder changes on every call, but Unset means "leave the border alone": the colour and
// the `border` field then keep their last values.
void HandleProcessViewController::applyLook(const TextLook& look) {
  statusLab->setHidden(look.placeholderHidden);
  if (look.border == Border::Unset) return;
  border = look.border;
  detailView->layer().borderColor = look.border == Border::Red ? kWarningRed : kBorderGrey;
  detailView->setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Opening and closing

void HandleProcessViewController::goProcessVC() {
  // Ends what should not outlast the showing (wobbling pictures, a playing clip, the keyboard)
  // before the panel goes. Text and attachments are left as they are for the next time.
  if (attachments) {
    attachments->endEditing();
    // A clip playing stops with the panel.
    if (attachments->voice && attachments->voice->isPlay) {
      // The speech view is paused directly, and "stopSpeech" goes out on the application-wide
      // center, not on the request's channel.
      if (attachments->voice->speechView) attachments->voice->speechView->pauseSpeech();
      platform::NotificationCenter::defaultCenter().post("stopSpeech", nullptr);
    }
  }
  takeFocusAway();
  // Holds the controller alive until this call returns, even if dismissing it drops the last
  // outside owner. The completion block keeps only a weak pointer.
  auto keep = self();
  std::weak_ptr<HandleProcessViewController> weak = keep;
  // Focus is given up a second time after the dismissal, because a delayed focus request may have
  // brought the caret back in the meantime.
  dismissViewController(false, [weak] {
    if (auto s = weak.lock()) s->takeFocusAway();
  });
}

// Unlike goProcessVC this leaves the keyboard, the wobble and a playing clip untouched.
void HandleProcessViewController::remove() { dismissViewController(false); }

void HandleProcessViewController::focusOpinion() {
  // After the turn that asked (an alert still closing keeps the keys until
  // it has gone), and again once the panel has come up if it had not yet.
  std::weak_ptr<HandleProcessViewController> weak = self();
  platform::dispatchMain([weak] {
    auto s = weak.lock();
    if (!s || !s->detailView) return;
    if (platform::isInVisibleWindow(s->detailView.get())) {
      (void)s->detailView->becomeFirstResponder();
      return;
    }
    // One retry and no more: if the panel isn't in a visible window after this delay either, the
    // request lapses.
    platform::dispatchAfter(kFocusDelay, [weak] {
      auto later = weak.lock();
      if (later && later->detailView && platform::isInVisibleWindow(later->detailView.get()))
        (void)later->detailView->becomeFirstResponder();
    });
  });
}

void HandleProcessViewController::takeFocusAway() {
  if (!detailView) return;
  // Not editable for a moment: the text view lets the keyboard go.
  detailView->setEditable(false);
  (void)detailView->resignFirstResponder();
  detailView->setEditable(true);
}

void HandleProcessViewController::hideKeyboard() {
  if (detailView) (void)detailView->resignFirstResponder();
}

// The tag is passed on unread. A press after the process screen has gone does nothing.
void HandleProcessViewController::submitBtnClick(int tag) {
  if (auto parent = host.lock()) parent->itemBtnPress(tag);
}

// ---------------------------------------------------------------------------
// Text

void HandleProcessViewController::textViewDidChange(platform::TextView& textView) {
  applyLook(lookAfterChange(textView.text(), isWrite));
}

bool HandleProcessViewController::textViewShouldChangeText(platform::TextView&, platform::TextRange range,
                                                           const std::string& replacement) {
  // The Return key, shown as Done, reaches a text view as replacement text, so it has to be caught
  // here. Hiding the keyboard and accepting the edit are separate answers: the keyboard can go
  // while the text stays unchanged.
  const EditDecision decision = decideEdit(replacement, range.length);
  if (decision.hideKeyboard) hideKeyboard();
  return decision.accept;
}

void HandleProcessViewController::textViewDidEndEditing(platform::TextView& textView) {
  // Giving up the keyboard ends editing, so hideKeyboard and takeFocusAway also lead here and
  // thereby hand the typed text to the channel.
  post(note::kSetOpinions, Value{{"opinions", textView.text()}});
}

// ---------------------------------------------------------------------------
// Common phrases

void HandleProcessViewController::setCommonStatement() {
  // With no phrases the list would be an empty box that still locks the text view and two buttons,
  // so it isn't opened.
  if (phrasesArray.empty()) return;
  if (flag) closePhraseList();
  else openPhraseList();
}

void HandleProcessViewController::openPhraseList() {
  flag = true;
  const double C = coverView->bounds().height();
  // Has the scroll view's top and height, so the table at y 44 inside it covers the text view
  // exactly from its top edge while the sheet is scrolled to the start.
  statementView = std::make_shared<platform::View>(Rect(10, 47, 300, C - 97));
  statementView->setBackgroundColor(Color::clear());
  coverView->addSubview(statementView);
  // phraseListSize is given the screen in pixels, not points: 375 × 667 at scale 2 becomes 750 ×
  // 1334.
  const platform::Size pixels(Screen::width() * Screen::scale(), Screen::height() * Screen::scale());
  const PhraseListSize size = phraseListSize(height, phrasesArray.size(), pixels);
  phraseTable = std::make_shared<platform::TableView>(Rect(0, 44, 180, size.height));
  phraseTable->layer().cornerRadius = 2;
  phraseTable->setClipsToBounds(true);
  phraseTable->layer().borderWidth = 2;
  phraseTable->layer().borderColor = kBorderGrey;
  phraseTable->scrollEnabled = size.scrolls;
  phraseTable->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
  phraseTable->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
  statementView->addSubview(phraseTable);
  phraseTable->reloadData();
  // The text view and two buttons are locked while the list is open. closePhraseList undoes these
  // same three, so a lock added here needs its counterpart there.
  detailView->setEditable(false);
  functionBtn->setEnabled(false);
  shutBtn->setEnabled(false);
}

void HandleProcessViewController::closePhraseList() {
  // Drops the table and its container instead of hiding them; the next opening builds both again
  // from the current phrasesArray.
  flag = false;
  if (statementView) statementView->removeFromSuperview();
  statementView.reset();
  phraseTable.reset();
  detailView->setEditable(true);
  functionBtn->setEnabled(true);
  shutBtn->setEnabled(true);
}

int HandleProcessViewController::numberOfRows(platform::TableView&, int) {
  return static_cast<int>(phrasesArray.size());
}

platform::TableViewCell::Ptr HandleProcessViewController::cellForRow(platform::TableView& table,
                                                                     const platform::IndexPath& path) {
  auto cell = table.dequeueReusableCell("Cell");
  // Only a new cell gets a label. A reused cell already has one, which is found again by its tag
  // below and given the new row's text.
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    auto label = std::make_shared<platform::Label>(Rect(5, 0, 180, 30));
    label->setTag(kPhraseLabelTag);
    label->setBackgroundColor(Color::clear());
    cell->contentView()->addSubview(label);
  }
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  const auto index = static_cast<size_t>(path.row);
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kPhraseLabelTag)))
    label->setText(index < phrasesArray.size() ? phrasesArray[index].name : "");
  return cell;
}

double HandleProcessViewController::heightForRow(platform::TableView&, const platform::IndexPath&) {
  // Must use the same three inputs as openPhraseList; otherwise the row height and the table's
  // height no longer fit together.
  const platform::Size pixels(Screen::width() * Screen::scale(), Screen::height() * Screen::scale());
  return phraseListSize(height, phrasesArray.size(), pixels).rowHeight;
}

void HandleProcessViewController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  choosePhrase(static_cast<size_t>(path.row));
}

// The list shows a phrase's name, but its value is what goes into the opinion. An index out of
// range changes nothing and leaves the list open.
void HandleProcessViewController::choosePhrase(size_t index) {
  if (index >= phrasesArray.size()) return;
  const std::string value = phrasesArray[index].value;
  closePhraseList();
  // No typing takes place here, so the placeholder, the border and the message are handled
  // directly instead of through textViewDidChange and textViewDidEndEditing.
  statusLab->setHidden(true);
  detailView->setText(appendPhrase(detailView->text(), value));
  border = Border::Grey;
  detailView->layer().borderColor = kBorderGrey;
  post(note::kSetOpinions, Value{{"opinions", detailView->text()}});
}

// Scrolling gives up the keyboard, which in turn publishes the text through textViewDidEndEditing.
void HandleProcessViewController::scrollViewDidScroll(platform::ScrollView&) { hideKeyboard(); }

// ---------------------------------------------------------------------------
// Function menu

void HandleProcessViewController::addBtnPress() {
  if (attachments) attachments->endEditing();
  functionBtn->setBackgroundImage(platform::Image::named("p3-8.png"));
  // The animation block holds the button itself, so it doesn't need the controller to be alive.
  // The angle is a quarter turn to the left.
  auto button = functionBtn;
  platform::Animation::animate(kTurnSeconds, [button] {
    button->setTransform(platform::AffineTransform::rotation(-std::numbers::pi / 2));
  });
  const auto items = menuItems(isFormSignature);
  // A form without the function: the button has turned, no menu opens.
  if (items.empty()) return;
  std::vector<platform::StackMenuItem> shown;
  for (const MenuItem& item : items)
    shown.push_back({platform::localizedString(item.titleKey), platform::Image::named("p3-7.png"),
                     platform::Image::named(item.icon)});
  stackMenu = std::make_shared<platform::StackMenu>(std::move(shown), 50);
  std::weak_ptr<HandleProcessViewController> weak = self();
  // The menu is owned by this controller, hence the weak pointer in its callback.
  stackMenu->onSelect = [weak](int index) {
    if (auto s = weak.lock()) s->functionSelect(index);
  };
  // The button is a 50 × 50 square, so its frame is the same before and after the quarter turn and
  // can be read here.
  const Rect f = functionBtn->frame();
  // From 15 points left of the button's top-left corner, upwards.
  stackMenu->showFrom(coverView, platform::Point(f.minX() - 15, f.minY()));
}

void HandleProcessViewController::functionSelect(int index) {
  // The cases below are positions in menuItems, so a change of order there has to be repeated
  // here. The list is computed again with the same isFormSignature as in addBtnPress, and an index
  // past a shorter menu is refused. Clip, mark-up and signature are asked for on the channel;
  // pictures, camera and palette are opened through the attachments.
  const auto items = menuItems(isFormSignature);
  if (index < 0 || static_cast<size_t>(index) >= items.size() || !attachments) return;
  switch (index) {
    case 2:
      // Set before the message goes out, because touchesEnded passes this flag on when it decides
      // what a touch means.
      if (attachments->voice) attachments->voice->speech = true;
      post(note::kShowSpeechView, Value{{"function", "setSpeechAttachment"}});
      break;
    case 4:
      post(note::kLoadPostilView);
      break;
    case 5:
      post(note::kShowSignature);
      break;
    case 0:
      attachments->showUIImagePickerController();
      break;
    case 1:
      attachments->showCameraPickerController();
      break;
    case 3:
      attachments->goToPaletteVC();
      break;
    default:
      break;
  }
}

void HandleProcessViewController::disShowFunctionBtn() {
  // The closing notification is not tied to this panel's own menu, so the button is tested first.
  // Dropping stackMenu here lets addBtnPress start with a fresh one.
  if (!functionBtn) return;
  functionBtn->setBackgroundImage(platform::Image::named("p3-3.png"));
  auto button = functionBtn;
  platform::Animation::animate(kTurnSeconds, [button] { button->setTransform(platform::AffineTransform::identity()); });
  stackMenu.reset();
}

// ---------------------------------------------------------------------------
// Touches

void HandleProcessViewController::touchesEnded(const platform::Touches& touches) {
  if (touches.empty()) return;
  // Measured in the panel's whole view and not in the sheet, so that y can be compared with a line
  // above the sheet.
  const double y = touches.front().locationIn(view().get()).y;
  switch (touchEnded(y, flag, attachments && attachments->voice && attachments->voice->speech)) {
    case TouchOutcome::ClosePanel:
      hideKeyboard();
      goProcessVC();
      return;
    case TouchOutcome::CloseList:
      closePhraseList();
      break;
    case TouchOutcome::Nothing:
      break;
  }
  // Reached for CloseList and Nothing alike: a touch that has no other effect still puts the
  // keyboard away.
  hideKeyboard();
}

// view() loads the view if that hasn't happened yet, and loading creates `attachments`. Without
// that call a picture uploaded before the first showing would be lost at the null test.
void HandleProcessViewController::showSelectImages(const std::shared_ptr<platform::Image>& image,
                                                   const std::string& isPostil, const std::string& uploadKey) {
  (void)view();
  if (attachments) attachments->showSelectImages(image, isPostil, uploadKey);
}

// Forces the view to load for the same reason as showSelectImages.
void HandleProcessViewController::showPdfFiles(const std::string& data, const std::string& pdfName,
                                               const std::string& isPostil, const std::string& uploadKey,
                                               const std::string& pdfEditName) {
  (void)view();
  if (attachments) attachments->showPdfFiles(data, pdfName, isPostil, uploadKey, pdfEditName);
}

// Without a process screen, or while it has no channel, the message is dropped silently; callers
// get no sign of it.
void HandleProcessViewController::post(const char* name, Value userInfo) {
  auto parent = host.lock();
  if (auto channel = parent ? parent->channel() : nullptr) channel->post(name, std::move(userInfo));
}

}  // namespace nimbra::workflow::opinions
