/*
 * Builds and runs the chat page: the message table, the input bar with its typing and voice modes,
 * the photo popup, the recorder and the shift for the keyboard. The address must be set before
 * showView, which builds the views at the first opening and afterwards reuses and resets them.
 * ItemConversation holds the rows and reports changes through conversationChanged, which redraws
 * the table. Photos take a detour: the page asks its host for one and gets the bytes back by
 * notification. The lambdas registered here hold the page weakly, so they do nothing once it is
 * gone.
 */
#include "content/MessageChatViewController.h"

#include <algorithm>
#include <cmath>

#include "content/ConversationTable.h"
#include "content/MessageChatPhotoPopup.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "home/services/Home.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "widgets/SpeechView.h"

namespace nimbra {

using platform::Color;
using platform::Font;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Image;
using platform::Notification;
using platform::Rect;
using platform::Value;

namespace {

// Texts of the localisation table.
constexpr const char* kPressToRecordText = "Press on to record";

std::string tr(const char* key) { return platform::localizedString(key); }

// The frame is in the coordinates of the view the button will go into; adding it there and
// attaching its action is left to the caller.
std::shared_ptr<platform::Button> imageButton(const Rect& frame, const char* picture) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setImage(Image::named(picture));
  button->setShowsTouchWhenHighlighted(true);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

namespace {
// Frame numbers go between the stem and the extension: the stem "convo_voice_own" gives the still
// "convo_voice_own.png" and the frames "convo_voice_own0.png" to "convo_voice_own3.png". The
// bundle's pictures have to follow this pattern.
ClipPlayback::Pictures voicePictures() {
  using P = MessageChatViewController::Pictures;
  ClipPlayback::Pictures pictures;
  pictures.ownStill = std::string(P::kVoiceOwn) + ".png";
  pictures.receivedStill = std::string(P::kVoiceOther) + ".png";
  for (int i = 0; i < 4; ++i) {
    pictures.own.push_back(std::string(P::kVoiceOwn) + std::to_string(i) + ".png");
    pictures.received.push_back(std::string(P::kVoiceOther) + std::to_string(i) + ".png");
  }
  return pictures;
}
}  // namespace

// No views exist after construction. They come with the first showView, which is why
// conversationChanged and the keyboard handlers test table_ before doing anything.
MessageChatViewController::MessageChatViewController() : playback_(voicePictures()) {}

MessageChatViewController::~MessageChatViewController() = default;

// Runs when view() is first asked for, which in showView is before buildViews. A notification can
// therefore arrive while the page has no table yet.
void MessageChatViewController::viewDidLoad() {
  auto weak = weakFactory_.weak();
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_ += center.observe(services::notification::kGetImageFromMain, [weak](const Notification& n) {
    if (auto* self = weak.get()) self->getImageFromMain(n);
  });
  // self() relies on shared_from_this, so the page must already be owned by a shared_ptr here. The
  // same registration in the constructor would fail.
  observers_ += services::observeConversationSpeechMask(
      std::static_pointer_cast<services::ConversationSpeechMask>(self()));
  observers_ += center.observe(platform::kKeyboardDidShowNotification, [weak](const Notification& n) {
    if (auto* self = weak.get()) self->keyboardDidShow(n);
  });
  // Hiding is observed at its start and showing at its end: the bar goes up once the keyboard
  // stands, and comes down as soon as it begins to leave.
  observers_ += center.observe(platform::kKeyboardWillHideNotification, [weak](const Notification& n) {
    if (auto* self = weak.get()) self->keyboardDidHide(n);
  });
}

// ---------------------------------------------------------------------------
// Opening

void MessageChatViewController::setAddress(const ModuleAddress& address) {
  // The type is not used; an unset part is set empty.
  conversation_.address.group = address.group.value_or("");
  // Each part is assigned even when absent, so a page opened for a second item keeps nothing of
  // the first item's address.
  conversation_.address.module = address.module.value_or("");
  conversation_.address.scope = address.scope.value_or("");
  conversation_.address.detail = address.detail.value_or("");
  subject_ = address.subject.value_or("");
}

// Opens the address set before. The order matters: the view is loaded, old state dropped, the
// views built or refitted, the input reset, and then the conversation is opened and drawn. The
// flag is ignored.
void MessageChatViewController::showView(bool) {
  platform::assertMainThread("MessageChatViewController::showView");
  (void)view();  // loads the view and its observers
  // The page may have shown another item with another person, so the old picture goes before the
  // new one is asked for.
  conversation_.forgetPersonPicture();
  // At the first opening the field does not exist yet; buildViews makes it further down.
  if (textField_) textField_->setText("");
  // The picture of the other person arrives later; the heads are drawn
  // again when it does.
  loadTargetHead();

  // Built once and kept for later openings. layoutPage then fits the views to the present bounds,
  // whether they are new or reused.
  if (!table_) buildViews();
  layoutPage();
  // The page may have been left in voice mode with a draft put aside. Mode, draft, button picture,
  // field background and record area are reset together because changeWordAndSpeech switches them
  // as one set and expects them to agree.
  mode_ = kTyping;
  isFirstSpeech_ = true;
  savedText_.clear();
  modeButton_->setImage(Image::named(Pictures::kModeText));
  setTextBackground(Pictures::kTextField);
  recordArea_->setHidden(true);
  setPopupShown(false, true);

  // Opened after the views are built, since conversationChanged drops a change that comes while
  // there is no table.
  conversation_.open();
  table_->reloadData();
  // The module list behind the page refreshes the item's row (its unread
  // mark goes).
  const ItemConversation::Address& at = conversation_.address;
  platform::NotificationCenter::defaultCenter().post(
      services::notification::kRefreshListByWeb, this,
      Value{{"group", at.group}, {"module", at.module}, {"scope", at.scope}, {"type", "2"}, {"detail", at.detail},
            {"subject", ""}});
  scrollToBottom(true);
}

// The order of the addSubview calls is the stacking order, from the bottom: background, table,
// recorder shield, input bar, photo popup and its shields. The input bar thus stays above the
// recorder shield, and the popup's shields lie above the table.
void MessageChatViewController::buildViews() {
  const Rect bounds = view()->bounds();
  const double W = bounds.width(), H = bounds.height();
  auto weak = weakFactory_.weak();

  // The page lies in the main screen over the drawer's menu: it must hide
  // what is under it, whatever the tint above lets through.
  view()->setBackgroundColor(Color::white());
  background_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
  background_->setBackgroundColor(Color::rgb255(244, 243, 241).withAlpha(0.5));
  view()->addSubview(background_);

  table_ = std::make_shared<platform::TableView>(Rect(0, 0, W, H - kBarHeight));
  table_->setBackgroundColor(Color::clear());
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->indicatorStyle = platform::ScrollIndicatorStyle::Black;
  table_->allowsSelection = false;
  // The table gets weak pointers, so rows_ is what keeps its data source and delegate alive.
  table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows_));
  table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(rows_));
  view()->addSubview(table_);

  // Above the first row: a pull brings older messages.
  loadingStrip_ = PullHeader::make(W, platform::ActivityIndicatorStyle::WhiteLarge);
  loadingSpinner_ = loadingStrip_->spinner();
  loadingSpinner_->setHidesWhenStopped(false);
  loadingSpinner_->startAnimating();
  loadingStrip_->addSubview(loadingSpinner_);
  // A subview of the table rather than of the page, so that it scrolls along with the rows.
  table_->addSubview(loadingStrip_);

  recorderShield_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
  recorderShield_->setBackgroundColor(Color::clear());
  recorderShield_->setHidden(true);
  view()->addSubview(recorderShield_);
  // Needs recorderShield_, because makeRecorder puts the recorder's view into it.
  speechView_ = makeRecorder();

  buildInputBar();
  openUpPhotoView();

  // Held weakly: the page owns its view already, and getCopyView gives null once the view is gone.
  getCopyView_ = view();
  pan_ = platform::PanGestureRecognizer::make();
  // As delegate the page lets this gesture run beside the table's scrolling; see
  // shouldRecognizeSimultaneously.
  pan_->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self()));
  panAction_ = pan_->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto* self = weak.get()) self->handlePan(r);
  });
  platform::addGestureRecognizer(view(), pan_);
}

// Leaves 10 units free at each side of the screen and keeps the proportion 320 to 259: a screen
// 320 wide gives a recorder 300 wide and 242.8 high.
std::shared_ptr<SpeechView> MessageChatViewController::makeRecorder() {
  const double width = platform::Screen::width() - 20;
  auto recorder = SpeechView::create();
  recorder->delegate = std::static_pointer_cast<services::SpeechHost>(self());
  recorder->view()->setFrame(Rect(10, 0, width, width / 320 * 259));
  recorderShield_->addSubview(recorder->view());
  recorder->showView();
  return recorder;
}

void MessageChatViewController::buildInputBar() {
  const double W = view()->bounds().width(), H = view()->bounds().height();
  auto weak = weakFactory_.weak();

  // The bar reaches one unit past the page on the left, right and bottom, which pushes most of the
  // border there out of sight and leaves the line along the top. Its subviews are placed in the
  // bar's own coordinates, which start at -1.
  inputBar_ = std::make_shared<platform::View>(Rect(-1, H - kBarHeight, W + 2, kBarHeight + 1));
  inputBar_->layer().borderColor = Color::black().withAlpha(0.75);
  inputBar_->layer().borderWidth = 1.2;
  inputBar_->setClipsToBounds(true);
  inputBarImage_ = std::make_shared<platform::ImageView>(Rect(0, 0, W + 2, kBarHeight + 1));
  inputBarImage_->setImage(Image::named(Pictures::kInputBar));
  inputBar_->addSubview(inputBarImage_);

  modeButton_ = imageButton(Rect(10, 5, 35, 35), Pictures::kModeText);
  actions_ += modeButton_->addTarget([weak](platform::Control&) {
    if (auto* self = weak.get()) self->changeWordAndSpeech();
  }, platform::ControlEvent::TouchUpInside);
  inputBar_->addSubview(modeButton_);

  // On a page 320 wide the mode button spans 10 to 45, the field 55 to 265 and the photo button
  // 275 to 310, which leaves gaps of 10 between them.
  textBackground_ = std::make_shared<platform::ImageView>(Rect(55, 5, W - 110, 35));
  setTextBackground(Pictures::kTextField);
  inputBar_->addSubview(textBackground_);

  textField_ = std::make_shared<platform::TextField>(Rect(55, 5, W - 110, 35));
  textField_->setFont(Font::systemFont(14));
  textField_->setTextColor(Color::rgb255(2, 115, 173));
  textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
  textField_->setReturnKeyType(platform::ReturnKeyType::Done);
  // An empty view as the text's left indent; it needs the Always mode below to count while the
  // field is being edited and while it is not.
  textField_->setLeftView(std::make_shared<platform::View>(Rect(0, 0, 10, 33)));
  textField_->setLeftViewMode(platform::ViewMode::Always);
  textField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
  inputBar_->addSubview(textField_);

  // Same frame as the text field and added after it, so that while shown it lies on top and takes
  // the touches meant for recording.
  recordArea_ = std::make_shared<platform::View>(Rect(55, 5, W - 110, 35));
  recordArea_->setBackgroundColor(Color::clear());
  recordArea_->setHidden(true);
  recordLabel_ = std::make_shared<platform::Label>(Rect(0, 0, W - 110, 35));
  recordLabel_->setFont(Font::systemFont(14));
  recordLabel_->setTextAlignment(platform::TextAlignment::Center);
  recordLabel_->setText(tr(kPressToRecordText));
  recordArea_->addSubview(recordLabel_);
  recordPress_ = platform::LongPressGestureRecognizer::make(nullptr, 0.5);
  // Makes gestureRecognizerShouldBegin run before the press starts, which notes where the finger
  // went down.
  recordPress_->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self()));
  recordAction_ = recordPress_->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto* self = weak.get()) self->sendSpeechGes(r);
  });
  platform::addGestureRecognizer(recordArea_, recordPress_);
  inputBar_->addSubview(recordArea_);

  photoButton_ = imageButton(Rect(W - 45, 5, 35, 35), Pictures::kPhoto);
  actions_ += photoButton_->addTarget([weak](platform::Control&) {
    if (auto* self = weak.get()) self->sendPhotoPressed();
  }, platform::ControlEvent::TouchUpInside);
  inputBar_->addSubview(photoButton_);

  view()->addSubview(inputBar_);
}

void MessageChatViewController::openUpPhotoView() {
  const double W = view()->bounds().width(), H = view()->bounds().height();
  const double screenW = platform::Screen::width(), screenH = platform::Screen::height();
  auto weak = weakFactory_.weak();

  photoPopup_ = makeMessageChatPhotoPopup(
      Rect(screenW - kPopupWidth, screenH - 180, kPopupWidth, kPopupHeight),
      [weak](bool camera) {
        if (auto* self = weak.get()) camera ? self->openCamera() : self->openPhotoLibrary();
      },
      actions_);
  view()->addSubview(photoPopup_);

  // The two shields leave the input bar and the popup's corner free. With W 320 and H 480 the
  // first covers y 0 to 365 at full width, the second y 365 to 435 but just the left 160.
  const double firstHeight = H - kBarHeight - kPopupHeight;
  shield1_ = std::make_shared<platform::Button>(Rect(0, 0, W, firstHeight));
  shield2_ = std::make_shared<platform::Button>(Rect(0, firstHeight, W - kPopupWidth, kPopupHeight));
  for (const auto& shield : {shield1_, shield2_}) {
    shield->setBackgroundColor(Color::clear());
    shield->setHidden(true);
    // Both shields close the popup, and being buttons above the table they keep that tap from
    // reaching a row.
    actions_ += shield->addTarget([weak](platform::Control&) {
      if (auto* self = weak.get()) self->toHideOpenPhoto();
    }, platform::ControlEvent::TouchUpInside);
    view()->addSubview(shield);
  }
}

// Repeats the frames given in buildViews, buildInputBar and openUpPhotoView, so a changed measure
// has to be changed in both places. It also puts the page back to its state without a keyboard.
void MessageChatViewController::layoutPage() {
  // The host may have framed the page anew since it was built.
  const double W = view()->bounds().width(), H = view()->bounds().height();
  background_->setFrame(Rect(0, 0, W, H));
  table_->setFrame(Rect(0, 0, W, H - kBarHeight));
  // Drops a bottom inset that keyboardDidShow may have left from the last opening.
  table_->setContentInset(platform::EdgeInsets{});
  loadingStrip_->fitWidth(W);
  recorderShield_->setFrame(Rect(0, 0, W, H));
  inputBar_->setFrame(Rect(-1, H - kBarHeight, W + 2, kBarHeight + 1));
  inputBarImage_->setFrame(Rect(0, 0, W + 2, kBarHeight + 1));
  textBackground_->setFrame(Rect(55, 5, W - 110, 35));
  textField_->setFrame(Rect(55, 5, W - 110, 35));
  recordArea_->setFrame(Rect(55, 5, W - 110, 35));
  recordLabel_->setFrame(Rect(0, 0, W - 110, 35));
  photoButton_->setFrame(Rect(W - 45, 5, 35, 35));
  const double firstHeight = H - kBarHeight - kPopupHeight;
  shield1_->setFrame(Rect(0, 0, W, firstHeight));
  shield2_->setFrame(Rect(0, firstHeight, W - kPopupWidth, kPopupHeight));
  // The frames are back at rest, so a hide notification still to come finds nothing to restore.
  keyboardVisible_ = false;
}

// True when neither the page nor a view above it is hidden and its window is visible.
// ItemConversation asks this through conversationShown.
bool MessageChatViewController::isShownNow() const {
  // Tested first because view() would load the view merely to answer the question.
  if (!isViewLoaded()) return false;
  auto page = const_cast<MessageChatViewController*>(this)->view();
  for (platform::View::Ptr v = page; v; v = v->superview())
    if (v->isHidden()) return false;
  return platform::isInVisibleWindow(page.get());
}

// ItemConversation's callback after its rows changed. With toEnd false the list is redrawn without
// being sent to its end.
void MessageChatViewController::conversationChanged(bool toEnd) {
  if (!table_) return;
  table_->reloadData();
  if (toEnd) scrollToBottom(true);
}

void MessageChatViewController::scrollToBottom(bool animated) {
  if (table_) convo::scrollToLastRow(*table_, animated);
}

// The key is looked up in the localisation table. The notice lies over the table, so the views
// must be built, and it goes by itself after kHudSeconds.
void MessageChatViewController::showNotice(const std::string& key) {
  // One notice at a time: a gesture that repeats it does not stack boxes.
  if (hud_ && hud_->isShowing()) hud_->hide(false);
  hud_ = platform::ProgressHUD::showHUDAddedTo(table_, true);
  hud_->mode = platform::ProgressHUDMode::Text;
  hud_->labelText = tr(key.c_str());
  hud_->margin = 10;
  hud_->yOffset = 150;
  // Takes the box out of the table when it hides; otherwise spent notices would pile up among its
  // subviews.
  hud_->removeFromSuperViewOnHide = true;
  hud_->hide(true, kHudSeconds);
}

// ---------------------------------------------------------------------------
// The other person


void MessageChatViewController::loadTargetHead() { conversation_.lookUpPerson(); }

// The user's own counterpart of checkPerson: id and name come from the session's login. Without a
// host it does nothing.
void MessageChatViewController::checkPersonMy() {
  const Session& data = Session::current();
  if (auto host = delegate_.lock())
    host->showUserView(data.login().resultServerCurrentId(), data.login().resultServerCurrentName(), group(),
                       module(), scope());
}

// On a head button speechID and speechDataStr carry the person's id and name, in the same argument
// places that checkPersonMy fills from the login.
void MessageChatViewController::checkPerson(MessageButton& button) {
  if (auto host = delegate_.lock())
    host->showUserView(button.speechID, button.speechDataStr, group(), module(), scope());
}

// ---------------------------------------------------------------------------
// Input mode and photos

void MessageChatViewController::setPopupShown(bool shown, bool withShields) {
  if (shown) photoPopup_->showPictures();
  photoPopup_->setHidden(!shown);
  // Shields and popup change together: a shield left visible alone would swallow taps on the
  // conversation.
  if (withShields) {
    shield1_->setHidden(!shown);
    shield2_->setHidden(!shown);
  }
}

// Switches between typing and voice and carries the draft across: "Hello" moves into savedText_ on
// the way to voice, and back into the field on return, when savedText_ is emptied again.
void MessageChatViewController::changeWordAndSpeech() {
  if (!photoPopup_->isHidden()) setPopupShown(false, true);
  if (mode_ == kTyping) {
    // The record area has a clear background and lies over the field, so text left in the field
    // would show through behind its label.
    if (!textField_->text().empty()) {
      savedText_ = textField_->text();
      textField_->setText("");
    }
    mode_ = kVoice;
    modeButton_->setImage(Image::named(Pictures::kModeVoice));
    setTextBackground(Pictures::kRecordArea);
    recordArea_->setHidden(false);
    textField_->resignFirstResponder();
  } else {
    mode_ = kTyping;
    textField_->setText(savedText_);
    savedText_.clear();
    (void)textField_->becomeFirstResponder();
    modeButton_->setImage(Image::named(Pictures::kModeText));
    setTextBackground(Pictures::kTextField);
    recordArea_->setHidden(true);
  }
}

void MessageChatViewController::sendPhotoPressed() {
  // Comes before the popup is opened, because keyboardDidHide closes the popup when a visible
  // keyboard leaves.
  textField_->resignFirstResponder();
  // A toggle: a hidden popup passes true and is shown, a visible one passes false and is hidden.
  setPopupShown(photoPopup_->isHidden(), true);
}

void MessageChatViewController::toHideOpenPhoto() { setPopupShown(false, true); }

void MessageChatViewController::setTextBackground(const char* picture) {
  textBackgroundPicture_ = picture;
  // Rounded ends that keep their shape however wide the field is.
  auto image = Image::named(picture);
  // The outer 8 units at each edge keep their size and the middle stretches. A picture that cannot
  // be found clears the background instead of being dereferenced.
  textBackground_->setImage(image ? image->resizable(platform::EdgeInsets(8, 8, 8, 8)) : nullptr);
}

void MessageChatViewController::openCamera() {
  // The shields go with the choice: left behind, they would take the next
  // tap on the conversation without showing why.
  setPopupShown(false, true);
  if (auto host = delegate_.lock()) {
    // Set before the host is called, so that a photo handed over during the call is accepted.
    // Without a host it stays unset, as no photo will come.
    awaitingPhoto_ = true;
    host->openPhotoInMain("camera");
  }
}

void MessageChatViewController::openPhotoLibrary() {
  setPopupShown(false, true);
  if (auto host = delegate_.lock()) {
    awaitingPhoto_ = true;
    host->openPhotoInMain("library");
  }
}

void MessageChatViewController::getImageFromMain(const Notification& notification) {
  // Only the photo this page asked for is sent from it.
  if (!awaitingPhoto_) return;
  // Cleared before the content is checked: an answer without a usable image ends the wait as well,
  // and a second notification is not sent as another photo.
  awaitingPhoto_ = false;
  const Value& info = notification.userInfo;
  if (!info.is_object() || !info.contains("imageData")) return;
  const Value& data = info["imageData"];
  std::string bytes;
  if (data.is_binary()) bytes.assign(data.get_binary().begin(), data.get_binary().end());
  else if (data.is_string()) bytes = data.get<std::string>();
  // Also reached when imageData is neither binary nor a string, since bytes then stays empty.
  if (bytes.empty()) return;
  addAndUploadPhoto(bytes);
}

// ---------------------------------------------------------------------------
// Keyboard

void MessageChatViewController::keyboardDidShow(const Notification& notification) {
  if (!table_) return;
  const double W = view()->bounds().width(), H = view()->bounds().height();
  // The keyboard's frame is converted from window coordinates (nullptr) into the page's own before
  // its height is taken.
  const double k = view()->convertRectFrom(platform::Keyboard::frameEnd(notification), nullptr).height();
  const Rect bar(-1, H - kBarHeight - k, W + 2, kBarHeight + 1);
  // What the bar on the keyboard covers of the table's foot is a bottom
  // inset: the newest row can stand right above it, a row that comes
  // meanwhile is scrolled there too, and the older rows still scroll.
  platform::EdgeInsets inset = table_->contentInset();
  // With H 480 and a keyboard 216 high, the bar starts at 219 and the table ends at 435, so the
  // inset is 216. The lower bound keeps it from turning negative.
  inset.bottom = std::max(0.0, table_->frame().maxY() - bar.y());
  table_->setContentInset(inset);
  inputBar_->setFrame(bar);
  if (!photoPopup_->isHidden()) {
    for (const auto& shield : {shield1_, shield2_}) {
      Rect frame = shield->frame();
      frame.size.height -= k;
      shield->setFrame(frame);
      shield->setHidden(false);
    }
  } else {
    shield1_->setHidden(true);
    shield2_->setHidden(true);
  }
  scrollToBottom(true);
  // Tells keyboardDidHide that there are moved frames to put back.
  keyboardVisible_ = true;
}

void MessageChatViewController::keyboardDidHide(const Notification&) {
  if (!table_) return;
  platform::EdgeInsets inset = table_->contentInset();
  inset.bottom = 0;
  table_->setContentInset(inset);
  // The rows lifted above the keyboard come back down: the list is not
  // left past its new end (where nothing would scroll it back), unless a
  // finger or the wheel has it; it settles within its ends when let go.
  if (!table_->isDragging() && !table_->isDecelerating()) {
    // With content 1000 high in a table of 435 and an inset of 216, the list could stand at 781;
    // without the inset its end is 565, so it moves there. The inner max covers content shorter
    // than the table, where the maximum may lie below the minimum and std::clamp would be
    // undefined.
    const double y = std::clamp(table_->contentOffset().y, table_->minimumContentOffset().y,
                                std::max(table_->minimumContentOffset().y, table_->maximumContentOffset().y));
    if (y != table_->contentOffset().y) table_->setContentOffset(platform::Point(table_->contentOffset().x, y), false);
  }
  // A hide with no show before it, or one that follows layoutPage, stops here and leaves the popup
  // as it is.
  if (!keyboardVisible_) return;
  const double W = view()->bounds().width(), H = view()->bounds().height();
  setPopupShown(false, true);
  const double firstHeight = H - kBarHeight - kPopupHeight;
  shield1_->setFrame(Rect(0, 0, W, firstHeight));
  shield2_->setFrame(Rect(0, firstHeight, W - kPopupWidth, kPopupHeight));
  table_->setFrame(Rect(0, 0, W, H - kBarHeight));
  inputBar_->setFrame(Rect(-1, H - kBarHeight, W + 2, kBarHeight + 1));
  keyboardVisible_ = false;
}

// Three cases: "Hi" goes to sendWordPressed and nothing here closes the keyboard; blanks alone
// close it first and then bring the notice that there is no text; an empty field just closes it.
bool MessageChatViewController::textFieldShouldReturn(platform::TextField& field) {
  if (!field.text().empty()) {
    if (platform::trim(field.text()).empty()) field.resignFirstResponder();
    sendWordPressed();
  } else {
    field.resignFirstResponder();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Copy and swipe back

void MessageChatViewController::longPress(MessageChatCell& cell, platform::GestureRecognizer& recognizer) {
  textField_->resignFirstResponder();
  // Kept as a copy, since the menu's action runs later, when the cell may already show another
  // row.
  copyText_ = cell.label->text();
  // A long press reports several states; the menu is opened for the first of them alone.
  if (recognizer.state() != platform::GestureState::Began) return;
  const platform::Point p = cell.container->convertPoint(platform::Point(0, 0), nullptr);
  const double labelWidth = cell.label->bounds().width();
  // Half the label's width shifts the menu towards the text: a label 100 wide gives p.x + 140 in
  // an own row and p.x + 75 in a received one.
  const double x = cell.own() ? p.x + 190 - labelWidth / 2 : p.x + 25 + labelWidth / 2;
  auto& menu = platform::EditMenu::shared();
  // The menu is shared across the app, so it is reset before this page puts in its own copy
  // action.
  menu.reset();
  auto weak = weakFactory_.weak();
  menu.onCopy = [weak] {
    if (auto* self = weak.get()) self->copy();
  };
  menu.setTargetRect(Rect(x, p.y - 65, 100, 30), getCopyView());
  menu.setMenuVisible(true, true);
}

void MessageChatViewController::copy() { platform::Pasteboard::general().setString(copyText_); }

// Judges the stroke once, when the finger lifts, by its speed: (-300, 40) posts kLeftBtnCall,
// while (-100, 400) counts as scrolling and (300, 40) goes the wrong way.
void MessageChatViewController::handlePan(platform::GestureRecognizer& recognizer) {
  if (recognizer.state() != platform::GestureState::Ended) return;
  auto* pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer);
  if (!pan) return;
  const platform::Point velocity = pan->velocityInView(view().get());
  // A stroke towards the left, not a scroll of the rows that drifts a little.
  if (velocity.x < 0 && std::fabs(velocity.x) > std::fabs(velocity.y))
    platform::NotificationCenter::defaultCenter().post(services::notification::kLeftBtnCall, this);
}

// Refuses no gesture; it serves to reset the record gesture's state and note its starting point,
// in the record area's coordinates, before sendSpeechGes first runs.
bool MessageChatViewController::gestureRecognizerShouldBegin(platform::GestureRecognizer& r) {
  if (&r == recordPress_.get()) {
    isFirstSpeech_ = true;
    speechPoint_ = r.locationInView(recordArea_.get());
  }
  return true;
}

bool MessageChatViewController::shouldRecognizeSimultaneously(platform::GestureRecognizer& r,
                                                              platform::GestureRecognizer& other) {
  // The swipe back may run with the table's own scrolling, nothing else.
  if (!pan_ || !table_) return false;
  auto* scroll = table_->panGestureRecognizer().get();
  // The pair is tested both ways round, because either recognizer may be the one that is asked
  // about the other.
  return (&r == pan_.get() && &other == scroll) || (&r == scroll && &other == pan_.get());
}

}  // namespace nimbra
