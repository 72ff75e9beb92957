/*
 * Puts one chat conversation on screen and passes events between its parts. Openers fill the model
 * first; viewDidLoad then opens the conversation from the model's address and builds the list,
 * bar, panels and title bar around that one object, so a send, a pull or a resend works on the
 * same rows. Changes come back through observers, which hold the screen weakly and end when it is
 * popped. Keyboard and panel notifications go through the keyboard state and the placement
 * arithmetic, whose results move the list and the bar. The handlers that use the list, the pulls
 * or the pictures without a null check rely on viewDidLoad having run.
 */
#include "chat/conversation/MessageView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "chat/conversation/WholeTextViewController.h"
#include "chat/conversation/models/KeyboardMoves.h"
#include "contacts/cards/UserDetailViewController.h"
#include "content/ConversationTable.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Notification;
using platform::Rect;

namespace {

// Used where a panel moves without the system keyboard; a keyboard notification brings its own
// duration.
constexpr double kPanelMove = 0.25;
const Color kStrip = Color::rgb255(1, 122, 253);

std::string screenText(const char* key) { return platform::localizedString(key); }

// What the chat server says of the conversation's room, for its screen.
class RoomFollower final : public im::RoomWatcher {
 public:
  // The screen owns its follower, so a strong pointer back would keep both alive after the pop.
  explicit RoomFollower(std::weak_ptr<MessageView> screen) : screen_(std::move(screen)) {}
  void roomChanged() override {
    if (auto screen = screen_.lock()) screen->roomRecordChanged();
  }
  void roomGone(const std::string& reason) override {
    if (auto screen = screen_.lock()) screen->roomGone(reason);
  }

 private:
  std::weak_ptr<MessageView> screen_;
};

}  // namespace

// Without an engine of its own the screen uses the shared one, so chat_ is set from the start. The
// constructor is protected, which rules out make_shared here.
MessageView::Ptr MessageView::create(std::shared_ptr<im::MessageData> chat) {
  return Ptr(new MessageView(chat ? std::move(chat) : im::MessageData::sharedInstance()));
}

// The naming screen is held weakly and matters on the way back: goPersonListVC closes it before
// popping this screen for the room styles that ask for it.
std::shared_ptr<platform::ViewController> makeRoomConversation(const RoomConversation& room,
                                                               std::weak_ptr<platform::ViewController> chatHome,
                                                               std::shared_ptr<im::MessageData> chat,
                                                               std::weak_ptr<DiscussionNamingScreen> naming) {
  auto conversation = MessageView::forRoom(room, std::move(chatHome), std::move(chat));
  conversation->setDiscussTeamVC(std::move(naming));
  return conversation;
}

// Everything is set before the caller pushes the screen, because viewDidLoad reads the address,
// the isRegister flag, the room style and the unread count from the model while it builds the
// views.
MessageView::Ptr MessageView::forRoom(const RoomConversation& room, std::weak_ptr<platform::ViewController> chatHome,
                                      std::shared_ptr<im::MessageData> chat) {
  auto conversation = create(std::move(chat));
  conversation->setToJID(room.toJID);
  conversation->setCurrentlyUser(room.currentlyUser);
  conversation->setChatType(room.chatType);
  conversation->setGroupName(room.groupName);
  conversation->setCreator(room.creator);
  conversation->setMembersArr(room.members);
  conversation->setAllUnreadCount(room.allUnreadCount);
  conversation->setPersonListVC(std::move(chatHome));
  conversation->setIsRegister(room.isRegister);
  conversation->setRoomStyle(room.roomStyle);
  return conversation;
}

// The message lies over the page without taking touches, so the user can go on working beneath it,
// and it removes itself from the view once hidden.
void showRoomReason(const std::shared_ptr<platform::View>& over, const std::string& reason) {
  // Long enough to read a line or two, short enough not to stand in the way.
  constexpr double kReasonSeconds = 2.0;
  auto hud = platform::ProgressHUD::showHUDAddedTo(over, true);
  hud->mode = platform::ProgressHUDMode::Text;
  hud->detailsLabelText = reason;
  hud->removeFromSuperViewOnHide = true;
  hud->setUserInteractionEnabled(false);
  hud->setNeedsLayout();
  hud->hide(true, kReasonSeconds);
}

// Lets other modules make a conversation by its class name through the ChatConversation interface,
// without including this header. Screens made this way run on the shared engine.
void MessageView::registerClass() {
  platform::ClassRegistry::shared().registerFactory<contacts::ChatConversation>(
      classname::kMessageView, [] { return std::static_pointer_cast<contacts::ChatConversation>(create()); });
}

// shared_from_this does not work inside a constructor, so this callback captures the plain
// pointer, unlike the weak ones made in viewDidLoad. Words are added after what the bar already
// holds, and dropped while there is no bar.
MessageView::MessageView(std::shared_ptr<im::MessageData> chat) : chat_(std::move(chat)) {
  dictation_ = std::make_shared<DictationPanel>([this](const std::string& words) {
    if (barView_) barView_->textView()->setText(barView_->textView()->text() + words);
  });
}

MessageView::~MessageView() = default;

platform::Size MessageView::viewSize() const {
  auto* self = const_cast<MessageView*>(this);
  return self->view()->bounds().size;
}

// A screen outside a navigation controller counts as shown. With a page pushed on top the answer
// is false, which keeps that page's keyboard from moving this screen's bar.
bool MessageView::onDisplay() const {
  if (!isViewLoaded()) return false;
  auto nav = const_cast<MessageView*>(this)->navigationController();
  return !nav || nav->topViewController().get() == this;
}

// The text is kept in the model as well, since openers may call this before the bar exists;
// viewDidLoad then puts it in.
void MessageView::setInputText(const std::string& text) {
  model_.pendingText = text;
  if (barView_) barView_->textView()->setText(text);
}



// ---- set-up ----------------------------------------------------------------------------

namespace {
// The screen's own view: it tells the screen when its container lays it out
// in another size.
class ConversationRootView : public platform::View {
 public:
  // Starts at the size of the whole screen; the container's own frame arrives later, and the
  // layout pass it causes is what calls resized_.
  explicit ConversationRootView(std::function<void()> resized)
      : View(platform::Screen::bounds()), resized_(std::move(resized)) {}
  std::string className() const override { return "MessageView.Root"; }
  void layoutSubviews() override {
    if (resized_) resized_();
  }

 private:
  std::function<void()> resized_;
};
}  // namespace

// The controller owns this view and the view owns the callback, so the callback holds the screen
// weakly to avoid a cycle.
void MessageView::loadView() {
  std::weak_ptr<MessageView> weak = self();
  setView(std::make_shared<ConversationRootView>([weak] {
    if (auto s = weak.lock()) s->viewResized();
  }));
}

void MessageView::viewResized() {
  // Layout passes can come before viewDidLoad has made the list and the bar.
  if (!list_ || !barView_) return;
  const platform::Size size = viewSize();
  // Layout also runs when the size is unchanged. Stopping here keeps such a pass from laying out
  // the list and the bar afresh.
  if (size == laidOutFor_) return;
  laidOutFor_ = size;
  list_->resized(model_.tableFrame(size));
  barView_->hostResized();
  if (closedLabel_) closedLabel_->setFrame(model_.inputBarFrame(size).insetBy(12, 2));
  layer_->resized();
  // A list shorter or taller than when it went to its end (the screen
  // placed under the status strip as it came in) shows its end again.
  list_->keepEnd();
}

// The order matters. The model is set up first, then the conversation is opened, because the parts
// below receive conversation_ when they are built. The bar comes before the layer whose callback
// hides it, and the layer before the copy bubble that uses it. If the model names no conversation,
// conversation_ stays null and the views are still built, with the problem label to say why.
void MessageView::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::white());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  model_.setUp();
  observe();
  const double W = viewSize().width;
  std::weak_ptr<MessageView> weak = self();

  // The conversation this screen shows and everything it starts works for.
  if (model_.isOpenable()) {
    conversation_ = im::MessageData::openConversation(chat_, model_.address());
    // This may fire before list_ exists, hence the check; the reload at the end of viewDidLoad
    // shows whatever rows there are by then.
    observers_ += conversation_->observe([weak] {
      if (auto s = weak.lock(); s && s->list_) s->list_->rowsChanged();
    });
    // With isRegister set, the name and members stay as the opener gave them, no closed reason is
    // looked up and the room is not watched.
    if (model_.isRoom() && !model_.isRegister) {
      // The room's name and members are the engine's record's, not the
      // opener's: they follow every room list while the screen is open.
      if (auto facts = chat_->rooms().facts(model_.detail)) model_.takeRoomRecord(*facts);
      // A room lost before the screen opened is found here, but showClosed has to wait until the
      // bar and the title bar are built.
      model_.closedReason = chat_->rooms().lostReason(model_.detail);
      roomFollower_ = std::make_shared<RoomFollower>(weak);
      observers_ += chat_->watchRoom(model_.detail, roomFollower_);
    }
  }
  statusStrip_ = std::make_shared<platform::View>(model_.statusStripFrame(W));
  statusStrip_->setBackgroundColor(kStrip);
  root->addSubview(statusStrip_);

  buildTitleBar();
  const platform::Size size = viewSize();
  list_ = std::make_shared<MessageList>(conversation_, model_.isSingle(), std::weak_ptr<MessageList::Host>(self()));
  list_->install(root, model_.tableFrame(size));
  pulls_ = std::make_shared<HistoryPulls>(conversation_, list_->refreshSpinner(), root);
  resend_ = std::make_shared<ResendQuestion>(conversation_);
  // If the screen has gone or has left its navigation controller by the time the pictures are
  // ready, nothing is pushed.
  viewer_ = std::make_shared<PictureViewer>([weak](const std::shared_ptr<platform::ViewController>& pictures) {
    auto s = weak.lock();
    if (auto nav = s ? s->navigationController() : nullptr) nav->pushViewController(pictures, true);
  });

  // Added to the root after the list, so the bar is drawn over the list's foot.
  barView_ = FaceToolBar::make(model_.inputBarFrame(size), root, model_.roomStyle);
  barView_->delegate = std::weak_ptr<FaceToolBarDelegate>(self());
  root->addSubview(barView_);
  if (!model_.pendingText.empty()) barView_->textView()->setText(model_.pendingText);

  // Uncovering does not simply show the bar again: one that the model says not to show stays
  // hidden.
  layer_ = std::make_unique<PickerLayer>(*this, [weak](bool covering) {
    auto s = weak.lock();
    if (!s || !s->barView_) return;
    // The input bar is hidden exactly while a screen is hosted.
    s->barView_->setHidden(covering || !s->model_.showsInputBar());
  });
  // The panels and the copy bubble work for the conversation; a screen
  // that names none has nothing for them to send to.
  voice_ = std::make_shared<VoiceStrip>(conversation_, std::weak_ptr<PanelHost>(self()), root);
  pictures_ = std::make_shared<ConversationPictures>(conversation_, std::weak_ptr<PanelHost>(self()));
  // The callback takes the bar down only while the system keyboard is up; an open face or plus
  // panel alone does not trigger it.
  copyForward_ = std::make_shared<CopyForward>(*layer_, [weak] {
    if (auto s = weak.lock(); s && s->keyboard_.keyboardVisible()) s->dismissBar();
  });
  copyForward_->install(root);
  layer_->install(root);

  if (auto problem = model_.problem()) {
    // The label's top is 40 points below a 44-point title bar moved down by the offset: with an
    // offset of 20 it is 44 + 20 + 40 = 104.
    problemLabel_ = std::make_shared<platform::Label>(Rect(20, 44 + model_.offset() + 40, W - 40, 60));
    problemLabel_->setText(*problem);
    problemLabel_->setNumberOfLines(0);
    problemLabel_->setTextAlignment(platform::TextAlignment::Center);
    problemLabel_->setTextColor(Color::white(0.4));
    problemLabel_->setFont(Font::systemFont(15));
    root->addSubview(problemLabel_);
  }

  if (model_.closedReason) showClosed();

  // The badge needs a loaded view, so the count the opener set earlier is drawn here.
  changeAllunreadCount(static_cast<int>(model_.allUnreadCount));
  // The rows were read when the conversation opened.
  if (conversation_) list_->reload();
}

// The title's text is not set here but in layoutForAppearance, so it is worked out afresh at each
// appearance. The label leaves 62 points free on both sides and so stays centred: at a width of
// 320 it runs from 62 to 258.
void MessageView::buildTitleBar() {
  const double W = viewSize().width;
  navView_ = std::make_shared<NavigationBarView>(model_.titleBarFrame(W));
  navView_->delegate = std::weak_ptr<NavigationBarViewDelegate>(self());
  navView_->backLabel->setText(screenText(words::kBack));
  navView_->titleLabel->setFrame(Rect(62, 0, W - 124, 44));
  navView_->drawView->setFrame(Rect(11, 10, 24, 24));
  view()->addSubview(navView_);
}

void MessageView::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<MessageView> weak = self();
  // Wraps a member function so that it runs on the main thread and only while the screen lives.
  // Each subscription goes into observers_, so one cancelAll ends them together.
  auto on = [&](const char* name, void (MessageView::*handler)(const Notification&)) {
    observers_ += center.observeOnMainThread(name, [weak, handler](const Notification& n) {
      if (auto s = weak.lock()) ((*s).*handler)(n);
    });
  };
  on(platform::kKeyboardWillShowNotification, &MessageView::keyboardWillShow);
  on(platform::kKeyboardDidShowNotification, &MessageView::keyboardDidShow);
  // Despite the handler's name it is bound to the will-hide notification, so the list can move
  // down together with the keyboard, over the same duration.
  on(platform::kKeyboardWillHideNotification, &MessageView::keyboardDidHide);
  // These two names go through the shared notification centre, where another conversation's bar
  // can post them too; the handlers compare the sender with their own bar.
  on(kShowFaceKeyboard, &MessageView::showFaceKeyboard);
  on(kHideFaceKeyboard, &MessageView::hideFaceKeyboard);
}

// ---- appearing and leaving ---------------------------------------------------------------

void MessageView::viewWillAppear(bool) {
  // Layout comes first because it decides whether the bar is hidden, and the keyboard is brought
  // back only for a visible bar that was up when the screen was left.
  layoutForAppearance();
  if (conversation_) conversation_->appeared();
  if (keyboard_.isBarviewUp() && barView_ && !barView_->isHidden()) (void)barView_->textView()->becomeFirstResponder();
}

void MessageView::layoutForAppearance() {
  const platform::Size size = viewSize();
  list_->resized(model_.tableFrame(size));
  barView_->hostResized();
  // Recorded so that a layout pass following at the same size returns early in viewResized.
  laidOutFor_ = size;
  list_->keepEnd();
  barView_->setHidden(!model_.showsInputBar());
  barView_->plusView()->setHidden(!model_.showsInputBar());
  // The lookup turns a login id into a person's name from the directory. The later title updates
  // for rooms pass nullptr instead.
  navView_->titleLabel->setText(
      model_.title([](const std::string& login) { return QuelorDBUtils::queryNameHrmResourceByloginid(login); }));
  navView_->drawView->setHidden(!model_.showsDrawer());
  setDrawerPicture(model_.drawerPicture(false));
}

void MessageView::viewWillDisappear(bool) {
  if (conversation_) conversation_->disappeared();
  // Nothing records, plays or listens on for a screen that is not shown (a
  // clip already converting is still sent): dictation belongs to this
  // conversation, and the next one's would be refused while it listens.
  if (voice_) voice_->cancel();
  list_->playback().stop();
  dictation_->cancel();
  model_.leaving();
}

void MessageView::willMoveToParentViewController(platform::ViewController* parent) {
  // Off the stack, by back or by anyone else's pop: nothing more reaches it.
  if (!parent) observers_.cancelAll();
}

// ---- title bar ---------------------------------------------------------------------------------

void MessageView::changeAllunreadCount(int count) {
  // The badge is thrown away and made again for each count; an empty text leaves none. The count
  // is not stored in the model: before the view loads this call shows nothing, and viewDidLoad
  // draws the count kept by setAllUnreadCount.
  if (badge_) badge_->removeFromSuperview();
  badge_.reset();
  const std::string text = ConversationModel::badgeText(static_cast<int64_t>(count));
  if (text.empty() || !isViewLoaded()) return;
  badge_ = platform::BadgeView::make(platform::Point(0, 0));
  badge_->setFont(Font::boldSystemFont(10));
  badge_->setTextColor(Color::white());
  badge_->setBadgeColor(Color::rgb255(230, 30, 30));
  badge_->setFrameColor(Color::white());
  badge_->setText(text);
  Rect frame = badge_->frame();
  // Keeps the right edge at x = 52 however wide the number is: a badge 20 wide starts at 32, one
  // 30 wide at 22.
  frame.origin = platform::Point(54 - 2 - frame.width(), 2 + model_.offset());
  badge_->setFrame(frame);
  view()->addSubview(badge_);
}

void MessageView::setDrawerPicture(const std::string& picture) {
  // Setting the same name again does nothing, so repeated touches do not load the image anew. An
  // empty name takes the picture away.
  if (drawerPicture_ == picture) return;
  drawerPicture_ = picture;
  navView_->drawView->setImage(picture.empty() ? nullptr : Image::named(picture));
}

void MessageView::clickSelect() {
  if (model_.isRegister || model_.isBroadcast()) return;
  rightDrawerButtonPress();
}

void MessageView::changeSelectViewColorHighLight() {
  if (model_.isRegister) return;
  setDrawerPicture(model_.drawerPicture(true));
}

void MessageView::changeSelectViewColorNomal() {
  // While the copy bubble is up, this touch serves to close it and does nothing else.
  if (isLongPress()) {
    showCopyView();
    return;
  }
  if (model_.isRegister || model_.isBroadcast()) return;
  setDrawerPicture(model_.drawerPicture(false));
}

// The model decides which page belongs to this conversation, and the registry makes it by class
// name. When no such class is registered, create gives null and nothing opens. The page gets the
// conversation object itself, but this screen only weakly, as its host.
void MessageView::rightDrawerButtonPress() {
  auto& classes = platform::ClassRegistry::shared();
  std::shared_ptr<platform::ViewController> page;
  switch (model_.drawer()) {
    case ConversationModel::Drawer::Nothing:
      return;
    case ConversationModel::Drawer::RoomPage: {
      auto room = classes.create<RoomInformation>(classname::kGroupInfoViewController);
      if (!room) return;
      room->setConversation(conversation_);
      room->setGroupName(model_.groupName);
      room->setCreator(model_.creator);
      room->setMembersArr(model_.membersArr);
      room->setMessageVC(std::weak_ptr<ConversationPageHost>(self()));
      room->setPersonListVC(personListVC_);
      page = room->viewController();
      break;
    }
    case ConversationModel::Drawer::SinglePage: {
      auto single = classes.create<SingleChatInformation>(classname::kSingleChatInfoViewController);
      if (!single) return;
      single->setConversation(conversation_);
      single->setPersonListVC(personListVC_);
      single->setMessageVC(std::weak_ptr<ConversationPageHost>(self()));
      // Asked for once the conversation and the host are set, before the page is pushed.
      single->getChatwitherInfo();
      page = single->viewController();
      break;
    }
  }
  infoPage_ = page;
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void MessageView::goPersonListVC() {
  // Ended before any pop, so that no row, room or keyboard event reaches a screen on its way out.
  observers_.cancelAll();
  auto nav = navigationController();
  // The way back is read once, before the first case clears roomStyle. In that case the naming
  // screen goes back first and then this one pops.
  switch (model_.back()) {
    case ConversationModel::Back::ClosesNamingThenPops:
      if (auto naming = discussTeamVC_.lock()) naming->goBackPersonListVC();
      model_.roomStyle.clear();
      if (nav) nav->popViewController(true);
      break;
    case ConversationModel::Back::PopsToSecond:
      // Index 1 is the second page from the bottom: from a stack of home, list, chat and info it
      // returns to list. With a single page on the stack nothing is popped.
      if (nav && nav->viewControllers().size() > 1)
        (void)nav->popToViewController(nav->viewControllers()[1], true);
      break;
    case ConversationModel::Back::Pops:
      if (nav) nav->popViewController(true);
      break;
  }
}

// ---- the list ------------------------------------------------------------------------------------

const im::MessageRows& MessageView::rows() const {
  // The function returns a reference, so a lasting empty value stands in while there is no
  // conversation. Callers can then check a row against the size without a null check; theTable
  // does the same for the list.
  static const im::MessageRows none;
  return conversation_ ? conversation_->rows() : none;
}

const std::shared_ptr<platform::TableView>& MessageView::theTable() const {
  static const std::shared_ptr<platform::TableView> none;
  return list_ ? list_->table() : none;
}

// The copy bubble closes on any tap, but the keyboard or panel goes only if the keyboard state
// says a touch on the list dismisses it.
void MessageView::listTapped() {
  showCopyView();
  if (!barView_) return;
  if (keyboard_.listTouchDismisses(barView_->state().faceboadrdshow)) dismissBar();
}

void MessageView::dismissBar() {
  if (!barView_) return;
  // The keyboard state and both panel flags are cleared before the bar is told to close, because
  // keyboardDidHide reads the face panel's flag when the keyboard goes and would otherwise still
  // find the panel open.
  keyboard_.barDismissed();
  barView_->state().faceboadrdshow = false;
  barView_->state().scrollboadrdshow = false;
  barView_->dismissKeyBoard();
}

void MessageView::showCopyView() {
  if (copyForward_) copyForward_->close();
}

// ---- the rows' touches ---------------------------------------------------------------------

void MessageView::listDragBegan() {
  showCopyView();
  if (!barView_) return;
  if (keyboard_.listTouchDismisses(barView_->state().faceboadrdshow)) dismissBar();
}

void MessageView::listReleased(double offsetY) { pulls_->released(offsetY); }

void MessageView::pictureTapped(int row) {
  const auto& shown = rows();
  // The row number comes from a touch, so it is checked against the rows as they are now. Without
  // a conversation rows() is empty and no number passes; the other row handlers rely on the same
  // check.
  if (row < 0 || row >= static_cast<int>(shown.size()) || !conversation_) return;
  viewer_->open(*conversation_, shown[static_cast<size_t>(row)]);
}

void MessageView::failMarkTapped(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  resend_->ask(shown[static_cast<size_t>(row)]);
}

void MessageView::avatarTapped(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  // No login id means there is no person to show, so no card opens.
  const auto loginId = model_.cardLoginId(shown[static_cast<size_t>(row)]);
  if (!loginId) return;
  auto card = std::make_shared<contacts::UserDetailViewController>();
  card->setPerson(QuelorDBUtils::queryDataHrmResourceBypresenceType(*loginId));
  if (auto nav = navigationController()) nav->pushViewController(card, true);
}

void MessageView::textPressed(int row, platform::View& bubble) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  // The bubble's bounds are in its own coordinates; the copy bubble is placed in the screen's
  // view, so they are converted first.
  copyForward_->pressed(shown[static_cast<size_t>(row)], bubble.convertRect(bubble.bounds(), view().get()));
}

void MessageView::wholeTextTapped(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  auto nav = navigationController();
  // A second tap while the page slides in opens nothing more.
  if (!nav || nav->topViewController().get() != this) return;
  showCopyView();
  auto page = std::make_shared<WholeTextViewController>(shown[static_cast<size_t>(row)].msg.value_or(""),
                                                        navView_ ? navView_->titleLabel->text() : "");
  nav->pushViewController(page, true);
}

// ---- the pages and panels ----------------------------------------------------------------

void MessageView::roomRenamed(const std::string& name) {
  // Kept in the model too, so the next appearance builds the title from the new name.
  model_.groupName = name;
  if (navView_) navView_->titleLabel->setText(model_.title(nullptr));
}

void MessageView::roomRenameRefused(const std::string& name, const std::string& typed, const std::string& reason,
                                    std::function<void()> again) {
  // The title first goes back to the name passed as the room's; the refused one lives on only in
  // the alert's offer.
  roomRenamed(name);
  std::string offer = platform::localizedString("ChatRenameAgain");
  // Fills the first placeholder with the typed name: "Use %@?" and "Team B" give "Use Team B?". A
  // translation without the placeholder is shown as it is.
  if (const size_t at = offer.find("%@"); at != std::string::npos) offer.replace(at, 2, typed);
  // One offer at a time. The older alert is closed with index 0, which its click handler ignores,
  // so its retry does not run.
  if (renameAlert_) renameAlert_->dismissWithClickedButtonIndex(0, false);
  // roomRecordChanged compares the room's name with this to withdraw an offer that has become
  // pointless.
  renameOffered_ = typed;
  renameAlert_ = platform::AlertView::make("", reason + "\n" + offer, {}, platform::localizedString("Cancel"),
                                           {platform::localizedString("Try again")});
  renameAlert_->onClick = [again = std::move(again)](platform::AlertView&, int index) {
    if (index == 1 && again) again();
  };
  renameAlert_->show();
}

void MessageView::roomRecordChanged() {
  // Every room list tells the conversation: an all-staff room's 100,000
  // members are taken again only when they changed.
  auto facts = chat_->rooms().facts(model_.detail, im::ChatRooms::WithMembers::No);
  // No record for the room: the name, members and title stay as they are.
  if (!facts) return;
  // Example: the screen holds version 7 and the record says 8. If the members' text matches, only
  // the number is stored; if not, the record is read again with its members. Either way the next
  // list at version 8 skips this block.
  if (facts->membersVersion != model_.membersVersion) {
    // A new version of the same members (a new login's list) costs a look
    // at their text, not a copy.
    if (!(facts->membersText && im::membersAre(*facts->membersText, model_.membersArr))) {
      facts = chat_->rooms().facts(model_.detail);
      // The record can be missing on the second read; the old version number then stays, so the
      // next change tries again.
      if (!facts) return;
    }
    model_.membersVersion = facts->membersVersion;
  }
  model_.takeRoomRecord(*facts);
  if (navView_) navView_->titleLabel->setText(model_.title(nullptr));
  // The room has the name offered again: nothing is left to send.
  if (renameAlert_ && renameAlert_->isVisible() && model_.groupName == renameOffered_)
    renameAlert_->dismissWithClickedButtonIndex(renameAlert_->cancelButtonIndex(), false);
}

void MessageView::roomGone(const std::string& reason) {
  // The reason is stored even when there is no view to show it on.
  model_.closedReason = reason;
  if (!isViewLoaded()) return;
  // Recording and the keyboard are stopped first, while the bar is still in place; showClosed then
  // hides it.
  if (voice_) voice_->cancel();
  dismissBar();
  showClosed();
}

void MessageView::showClosed() {
  if (barView_) barView_->setHidden(true);
  if (navView_) navView_->drawView->setHidden(true);
  setDrawerPicture(model_.drawerPicture(false));
  // This can run more than once, from viewDidLoad and from each roomGone, so the label is made
  // once and only its text is renewed.
  if (!closedLabel_) {
    // Takes the bar's place, less 12 points at each side and 2 above and below: a 320 by 44 bar
    // leaves a label of 296 by 40.
    closedLabel_ = std::make_shared<platform::Label>(model_.inputBarFrame(viewSize()).insetBy(12, 2));
    closedLabel_->setNumberOfLines(0);
    closedLabel_->setTextAlignment(platform::TextAlignment::Center);
    closedLabel_->setTextColor(Color::white(0.4));
    closedLabel_->setFont(Font::systemFont(12));
    view()->addSubview(closedLabel_);
  }
  closedLabel_->setText(model_.closedReason.value_or(""));
}

void MessageView::presentPanel(const std::shared_ptr<platform::ViewController>& screen) {
  (void)presentViewController(screen, true);
}

void MessageView::holdBegan() { list_->holdBegan(); }

void MessageView::holdEnded() { list_->holdEnded(); }

void MessageView::sendSpeechGes(platform::GestureRecognizer& gesture) {
  if (!barView_ || !model_.showsInputBar() || !voice_) return;
  // The finger's place is given relative to the hold-to-talk view, not to the whole screen.
  voice_->gesture(gesture.state(), gesture.locationInView(barView_->speechTextView().get()));
}

// These four go straight to pictures_, which viewDidLoad makes along with the bar whose plus panel
// calls them.
void MessageView::showCameraPickerController() { pictures_->showCameraPickerController(); }
void MessageView::showPhotothPickerController() { pictures_->showPhotothPickerController(); }
void MessageView::showPintPan() { pictures_->showPintPan(); }
void MessageView::showMap() { pictures_->showMap(); }

// ---- keyboard and panel ----------------------------------------------------------------------------

void MessageView::keyboardWillShow(const Notification& n) {
  // A keyboard that comes up for a page on top, or while the bar is hidden under a hosted screen,
  // is not this bar's and must not move it.
  if (!onDisplay() || !barView_ || barView_->isHidden()) return;
  showCopyView();
  const Rect keyboard = platform::Keyboard::frameEnd(n);
  const double duration = platform::Keyboard::duration(n);
  keyboard_.willShow(keyboard.height());
  // An open face or plus panel gives way before the bar is placed on the keyboard.
  if (barView_->state().faceboadrdshow || barView_->state().scrollboadrdshow) barView_->closePanels(kPanelMove);
  // The notification's frame is not in this view's coordinates, so it is converted before the bar
  // is put on its top edge.
  const double keyboardTop = view()->convertRectFrom(keyboard, nullptr).y();
  const Rect bar = moves::barOnKeyboard(viewSize(), keyboardTop, barView_->frame().height());
  barView_->placeBar(bar, duration);
  // The list keeps its frame and is told how much of its foot the bar covers. The last argument is
  // true where a keyboard or panel comes up and false where one goes.
  list_->move(moves::coveredFoot(list_->table()->frame(), bar), list_->table()->frame(), duration, true);
  barView_->state().keyboardIsShow = true;
}

void MessageView::keyboardDidShow(const Notification&) {
  if (!onDisplay() || !barView_ || barView_->isHidden()) return;
  // Scrolls now that the keyboard is fully up and the list has its final place; dictation ends
  // because the user has turned to typing.
  list_->scrollToBottom(true);
  keyboard_.didShow();
  dictation_->cancel();
}

void MessageView::keyboardDidHide(const Notification& n) {
  // Unlike the two show handlers this does not ask whether the screen is on display, so the bar's
  // state is put right even when a page already covers it.
  if (!barView_) return;
  dictation_->cancel();
  barView_->state().keyboardIsShow = false;
  // The keyboard may be leaving because a panel or the voice strip replaces it, so the state
  // decides separately whether the list returns to rest and whether the bar is dismissed.
  const auto hiding = keyboard_.willHide(barView_->state().faceboadrdshow, barView_->voiceState());
  if (hiding.tableToRest)
    list_->move(0, moves::tableAtRest(viewSize(), model_.offset()), platform::Keyboard::duration(n), false);
  if (hiding.barDismissed) barView_->dismissKeyBoard();
}

void MessageView::showFaceKeyboard(const Notification& n) {
  if (!barView_ || n.sender != barView_.get()) return;
  // The height travels as text in the notification; atof reads text without a number as 0.
  const double height = std::atof(platform::stringOf(n.userInfo, "height").c_str());
  const auto move = moves::showFaceKeyboard(height, viewSize(), model_.offset());
  // Kept for hideFaceKeyboard, whose arithmetic needs the bar's height again.
  keyboard_.barHeight(move.toolbarH);
  // The bar has its new place already (it tells after it moves).
  list_->move(moves::coveredFoot(move.frame, barView_->state().bar), move.frame, kPanelMove, true);
}

void MessageView::hideFaceKeyboard(const Notification& n) {
  if (!barView_ || n.sender != barView_.get()) return;
  // Hold-to-talk is passed on its own because the place the list returns to depends on the bar's
  // mode as well as on the kept height.
  const auto move = moves::hideFaceKeyboard(barView_->voiceState() == InputBarState::kHoldToTalk, viewSize(),
                                            model_.offset(), keyboard_.toolbarH());
  list_->move(moves::coveredFoot(move.frame, barView_->state().bar), move.frame, kPanelMove, false);
  dictation_->cancel();
}

platform::View::Ptr MessageView::showVoiceInput() { return dictation_->show(view()); }

// ---- sending -------------------------------------------------------------------------------------------

void MessageView::sendTextAction(const std::string& text) {
  // The send time is taken at this moment. Nothing is added to the list here; it follows the
  // conversation's rows through the observer set in viewDidLoad. Without a conversation the text
  // goes nowhere.
  if (conversation_) (void)model_.sendText(*conversation_, text, im::getSendTime());
}

}  // namespace nimbra::chat
