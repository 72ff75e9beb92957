/*
 * Shows one text field under a title bar and carries its content to the host on confirm. The
 * opener sets host, chat type and name before the push, and viewWillAppear copies the last two
 * into the views, so the setters have to run before an appearance to be seen. Confirm goes through
 * rightDrawerButtonPress, which either stays with the reason or leaves by goBackRootView; back
 * pops one screen and passes nothing on. The field's begin and end calls keep isKeyShow in step
 * with the keyboard.
 */
#include "chat/room/EditGroupNameViewController.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Rect;

void EditGroupNameViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::white());
  const double s = platform::Screen::width(), w = view()->bounds().width();
  auto self = std::static_pointer_cast<EditGroupNameViewController>(shared_from_this());

  navView = std::make_shared<NavigationBarView>(Rect(0, 0, s, 44));
  navView->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self);
  navView->backLabel->setText(platform::localizedString("Back", ""));
  navView->drawView->setFrame(Rect(11, 10, 24, 24));
  navView->drawView->setImage(platform::Image::named("sure_normal.png"));
  navView->titleLabel->setFrame(Rect(47, 0, s - 94, 44));
  view()->addSubview(navView);

  auto box = std::make_shared<platform::View>(Rect(15, 59, w - 30, 40));
  box->layer().borderWidth = 1;
  box->layer().borderColor = Color::rgb255(217, 217, 217);
  view()->addSubview(box);

  textField = std::make_shared<platform::TextField>(Rect(5, 0, box->bounds().width() - 10, 40));
  textField->setBorderStyle(platform::TextBorderStyle::None);
  textField->setReturnKeyType(platform::ReturnKeyType::Done);
  textField->setFont(platform::Font::named("MicrosoftYaHei", 17));
  textField->setAutocapitalization(false);
  textField->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self));
  box->addSubview(textField);

  auto tap = platform::TapGestureRecognizer::make();
  // The tap is watched alongside other touches, so the bar's controls and the field still get
  // theirs.
  tap->cancelsTouchesInView = false;
  std::weak_ptr<EditGroupNameViewController> weak = self;
  tap_ = tap->addTarget([weak](platform::GestureRecognizer& r) {
    if (r.state() != platform::GestureState::Ended) return;
    if (auto me = weak.lock()) me->tappedAt(r.locationInView(me->view().get()));
  });
  platform::addGestureRecognizer(view(), tap);
}

void EditGroupNameViewController::viewWillAppear(bool) {
  if (chatType_ == "group") navView->titleLabel->setText(platform::localizedString("Groups name", ""));
  else if (chatType_ == "room") navView->titleLabel->setText(platform::localizedString("Group name", ""));
  else navView->titleLabel->setText("");
  // Every opening shows the current name, not what was typed before.
  textField->setText(groupName_);
  // A reason left from the last visit does not belong to this name.
  refusal.clear();
  textField->becomeFirstResponder();
}

void EditGroupNameViewController::viewWillDisappear(bool) {
  if (textField) textField->resignFirstResponder();
}

void EditGroupNameViewController::tappedAt(platform::Point p) {
  // The bar is 44 high: a tap at y = 30 is left to its controls, one at y = 200 closes the
  // keyboard when it is up.
  if (isKeyShow && p.y > 44) textField->resignFirstResponder();
}

bool EditGroupNameViewController::textFieldShouldReturn(platform::TextField& field) {
  isKeyShow = false;
  field.resignFirstResponder();
  return false;
}

void EditGroupNameViewController::rightDrawerButtonPress() {
  auto host = host_.lock();
  if (host) {
    auto sent = host->changeRoomName(textField->text());
    // Leaving follows on any answer but an error, so an unchanged name, answered with false, also
    // closes the page.
    if (!sent) {
      // The name stays for the user to mend.
      refusal = sent.error().message();
      auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
      hud->mode = platform::ProgressHUDMode::Text;
      hud->labelText = refusal;
      hud->margin = 10;
      hud->removeFromSuperViewOnHide = true;
      hud->setNeedsLayout();
      hud->hide(true, 2.0);
      return;
    }
  }
  goBackRootView();
}

void EditGroupNameViewController::goGroupInfoVC() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

void EditGroupNameViewController::goBackRootView() {
  // A living host decides where to go. Without one the second screen of the stack is taken: from
  // root, A, B and this page it goes to A, and a stack of one screen falls back to its root.
  if (auto host = host_.lock()) return host->leaveAfterRename();
  auto navigation = navigationController();
  if (!navigation) return;
  const auto& stack = navigation->viewControllers();
  if (stack.size() > 1) navigation->popToViewController(stack[1], true);
  else navigation->popToRootViewController(true);
}

void EditGroupNameViewController::changeSelectViewColorHighLight() {
  // navView is made in viewDidLoad, so a call before that changes nothing.
  if (navView) navView->drawView->setImage(platform::Image::named("sure_pressed.png"));
}

void EditGroupNameViewController::changeSelectViewColorNomal() {
  if (navView) navView->drawView->setImage(platform::Image::named("sure_normal.png"));
}

}  // namespace nimbra::chat
