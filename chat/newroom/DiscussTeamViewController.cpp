/*
 * Shows a screen with one name field and creates a chat room from that name and the chosen login
 * ids. The confirm button leads through clickSelect to rightDrawerButtonPress, which opens the
 * wait in model_ and sends the request. The answer arrives in roomRequestEnded or
 * startCreatGroupChat, and each must close that wait before it acts. viewDidLoad has to run first,
 * because it builds the model and the views the other steps use.
 */
#include "chat/newroom/DiscussTeamViewController.h"

#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::chat {

using platform::Color;
using platform::Rect;

namespace {

std::string text(const char* key) { return platform::localizedString(key, ""); }

}  // namespace

DiscussTeamViewController::Ptr DiscussTeamViewController::create(std::shared_ptr<im::MessageData> chat) {
  // Without a chat the screen works on the shared instance.
  return std::make_shared<DiscussTeamViewController>(chat ? std::move(chat) : im::MessageData::sharedInstance());
}

void DiscussTeamViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<contacts::DiscussionNaming>(
      contacts::classname::kDiscussTeamViewController,
      [] { return std::static_pointer_cast<contacts::DiscussionNaming>(create()); });
}

DiscussTeamViewController::DiscussTeamViewController(std::shared_ptr<im::MessageData> chat) : chat_(std::move(chat)) {}

// shared_from_this works only once a shared_ptr owns the screen, so this must not be called from
// the constructor; create is the way to make one.
DiscussTeamViewController::Ptr DiscussTeamViewController::self() {
  return std::static_pointer_cast<DiscussTeamViewController>(shared_from_this());
}

void DiscussTeamViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::white());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  const double W = root->bounds().width();

  navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, W, 44));
  // The bar is held by this screen, so it gets only a weak reference back; a strong one would keep
  // both alive for good.
  navView_->delegate = std::weak_ptr<NavigationBarViewDelegate>(self());
  navView_->backLabel->setText(text(newroom::kBack));
  navView_->titleLabel->setText(text(newroom::kGroupsName));
  navView_->titleLabel->setFrame(Rect(47, 0, W - 94, 44));
  navView_->drawView->setFrame(Rect(11, 10, 24, 24));
  navView_->drawView->setImage(platform::Image::named("sure_normal.png"));
  root->addSubview(navView_);

  auto box = std::make_shared<platform::View>(Rect(15, 59, W - 30, 40));
  box->setBackgroundColor(Color::white());
  box->layer().borderWidth = 1;
  box->layer().borderColor = Color::rgb255(217, 217, 217);
  root->addSubview(box);
  textField_ = std::make_shared<platform::TextField>(Rect(5, 0, W - 30 - 10, 40));
  textField_->setBorderStyle(platform::TextBorderStyle::None);
  textField_->setFont(platform::Font::named("MicrosoftYaHei", 17));
  textField_->setPlaceholder(text(newroom::kDefaultGroupName));
  textField_->setReturnKeyType(platform::ReturnKeyType::Done);
  textField_->setAutocapitalization(false);
  textField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
  box->addSubview(textField_);

  // A tap below the title bar puts the keyboard away.
  std::weak_ptr<DiscussTeamViewController> weak = self();
  auto tap = platform::TapGestureRecognizer::make();
  // The tap is only observed: the touch still reaches the view under the finger, so the text field
  // and the bar's buttons keep working.
  tap->cancelsTouchesInView = false;
  backgroundTap_ = tap->addTarget([weak](platform::GestureRecognizer& r) {
    if (r.state() != platform::GestureState::Ended) return;
    auto s = weak.lock();
    if (s && s->isKeyShow_ && r.locationInView(s->view().get()).y > 44) s->closeKeyboard();
  });
  platform::addGestureRecognizer(root, tap);

  // The model takes the user part of the chat address as the user's login, or an empty one without
  // a chat. It replaces the default model, which is why rightDrawerButtonPress refuses to run
  // before the view is loaded.
  model_ = DiscussTeamModel(chat_ ? im::userPart(chat_->session().myJID) : "", text(newroom::kDefaultGroupName));
}

void DiscussTeamViewController::closeKeyboard() {
  if (textField_) (void)textField_->resignFirstResponder();
  isKeyShow_ = false;
}

bool DiscussTeamViewController::textFieldShouldReturn(platform::TextField&) {
  closeKeyboard();
  return true;
}

void DiscussTeamViewController::changeSelectViewColorHighLight() {
  navView_->drawView->setImage(platform::Image::named("sure_pressed.png"));
}

void DiscussTeamViewController::changeSelectViewColorNomal() {
  navView_->drawView->setImage(platform::Image::named("sure_normal.png"));
}

void DiscussTeamViewController::clickSelect() {
  closeKeyboard();
  rightDrawerButtonPress();
}

void DiscussTeamViewController::goPersonListVC() {
  closeKeyboard();
  // The picker is held weakly, so with the picker gone this only closes the keyboard.
  if (auto picker = browserVC_.lock()) picker->removePopoveController();
}

void DiscussTeamViewController::goBackPersonListVC() {
  if (auto picker = browserVC_.lock()) picker->goBackPersonListVC();
}

void DiscussTeamViewController::rightDrawerButtonPress() {
  if (!chat_ || !isViewLoaded()) return;
  // When start() refuses, nothing below runs, so the name, the members and the progress display of
  // the earlier request stay untouched.
  if (!model_.wait.start()) return;
  model_.teamName = model_.groupName(textField_->text());
  // The member list is kept in the model and the same list is sent below. Without chosen login ids
  // the model starts from an empty list.
  model_.requested = model_.members(loginIdArr_ ? *loginIdArr_ : contacts::LoginIds{});
  if (!loadinghud_) {
    loadinghud_ = std::make_shared<platform::ProgressHUD>(view());
    // Hiding takes the display off the view, so one object can serve several attempts, but it has
    // to be added again before each show.
    loadinghud_->removeFromSuperViewOnHide = true;
  }
  loadinghud_->mode = platform::ProgressHUDMode::Indeterminate;
  loadinghud_->labelText = text(newroom::kMakingGroup);
  view()->addSubview(loadinghud_);
  loadinghud_->setNeedsLayout();
  loadinghud_->show(true);
  // An unset style creates a group. The waiter is passed weakly, so the pending request does not
  // keep a closed screen alive.
  creation_ = chat_->creatChatRoom(model_.requested, model_.teamName, roomStyle_.empty() ? im::kChatGroup : roomStyle_,
                                   std::weak_ptr<im::RoomRequestWaiter>(self()));
}

void DiscussTeamViewController::roomRequestEnded(const std::string& reason) {
  // An ending that finds no open wait is dropped, so it shows no reason. The progress display is
  // hidden before the reason appears.
  if (!model_.wait.finish()) return;
  if (loadinghud_) loadinghud_->hide(false);
  showRoomReason(view(), reason);
}

void DiscussTeamViewController::startCreatGroupChat(const std::string& roomJid) {
  // The same gate as in roomRequestEnded: whichever answer comes first closes the wait, and a
  // later one cannot push a second conversation.
  if (!model_.wait.finish()) return;
  if (loadinghud_) loadinghud_->hide(false);
  startRoomChat(roomJid);
}

void DiscussTeamViewController::startRoomChat(const std::string& roomJid) {
  // The conversation is built from the model, so the name and members stored when the request was
  // sent must still be there. It is kept in messageVC_ even when there is no navigation controller
  // to push it on.
  auto conversation = makeRoomConversation(model_.conversation(roomJid), personListVC_, chat_,
                                           std::weak_ptr<DiscussionNamingScreen>(self()));
  messageVC_ = conversation;
  if (auto nav = navigationController()) nav->pushViewController(conversation, true);
}

}  // namespace nimbra::chat
