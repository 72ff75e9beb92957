// The dialogs of a login that asks for a second proof: a captcha, a
// dynamic password or a token password. The first number of each pair
// asks, the second follows a wrong answer. The dialog is drawn from the
// screen's own views, so it can hold the captcha image and a text field;
// its answer is put into the session only while the new login request
// is built, so no later login sends it again.
#include <functional>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyLayer.h"
#include "platform/ui/Label.h"
#include "shell/LoginView.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

struct DialogKind {
  const char* number;
  const char* title;
  const char* firstNumber;
};

const DialogKind kDialogs[] = {
    {"112", "Entercaptcha", "112"},
    {"113", "Re-entercaptcha", "112"},
    {"100", "Enterdynamic password", "100"},
    {"106", "Password mistake,Please enter correct one", "100"},
    {"108", "Enterpassword token", "108"},
    {"109", "Re-enterpassword token", "108"},
};

// The rules and button titles of the dialog box.
const Color kRuleColor(172.0 / 225, 172.0 / 225, 172.0 / 225, 1);
const Color kButtonTitleColor(16.0 / 225, 99.0 / 225, 1.0, 1);

// The dialog's shade over the login screen: while it is up it holds the
// keys, and Escape is its Cancel.
class DialogCover : public platform::ImageView, public platform::KeyLayer {
 public:
  DialogCover(const Rect& frame, std::function<void()> cancel)
      : platform::ImageView(frame), cancel_(std::move(cancel)) {}
  bool keyCommand(platform::KeyCommand command) override {
    if (command != platform::KeyCommand::Cancel) return false;
    if (cancel_) cancel_();
    return true;
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace

std::shared_ptr<platform::TextField> LoginView::makeDialogField(const Rect& frame) {
  auto field = std::make_shared<platform::TextField>(frame);
  field->setFont(platform::Font::systemFont(14));
  field->setBackgroundColor(Color::white());
  field->setTextColor(Color::rgb255(2, 115, 173));
  field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
  field->setReturnKeyType(platform::ReturnKeyType::Default);
  field->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self()));
  field->setText("");
  field->layer().cornerRadius = 3;
  return field;
}

void LoginView::showInputView(const std::string& errorNo) {
  const DialogKind* kind = nullptr;
  for (const DialogKind& k : kDialogs)
    if (errorNo == k.number) kind = &k;
  if (!kind) return;
  const std::string first = kind->firstNumber;
  const bool captcha = first == "112";

  // Each dialog has a field of its own; the one before leaves the screen.
  std::shared_ptr<platform::TextField>* slot = captcha ? &authcode_ : first == "100" ? &dynapass_ : &tokenpass_;
  if (*slot) (*slot)->removeFromSuperview();
  *slot = makeDialogField(captcha ? Rect(12, 85, 260, 28) : Rect(12, 70, 260, 25));

  auto root = view();
  std::weak_ptr<LoginView> weak = self();
  // A dialog still up (a reply that came while it was shown) gives way.
  if (customView_) customView_->removeFromSuperview();
  customView_ = std::make_shared<DialogCover>(root->bounds(), [weak] {
    if (auto me = weak.lock()) me->cancle();
  });
  customView_->setUserInteractionEnabled(true);
  customView_->setImage(platform::Image::named("black.png"));
  root->addSubview(customView_);

  const Rect bounds = root->bounds();
  alertVi_ = std::make_shared<platform::ImageView>(
      Rect((bounds.size.width - 284) / 2, (bounds.size.height - 180) / 2 - 20, 284, 180));
  alertVi_->setUserInteractionEnabled(true);
  alertVi_->setImage(platform::Image::named("alert.png"));
  customView_->addSubview(alertVi_);

  // Two lines inside the box's rounded edges: "wrong token password,
  // please enter it again" is longer than one.
  titleLab_ = std::make_shared<platform::Label>(Rect(12, 4, 260, 44));
  titleLab_->setNumberOfLines(2);
  titleLab_->setFont(platform::Font::systemFont(15));
  titleLab_->setText(tr(kind->title));
  titleLab_->setTextAlignment(platform::TextAlignment::Center);
  titleLab_->setBackgroundColor(Color::clear());
  alertVi_->addSubview(titleLab_);

  if (captcha) {
    // A new captcha for every dialog: the page draws a new one for each
    // random `r`, and the dialog does not wait for it.
    imageView_ = std::make_shared<platform::ImageView>(Rect(92, 50, 100, 25));
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    imageView_->setBackgroundColor(Color::clear());
    auto& data = Session::current();
    setImageWithURL(imageView_, data.textOf(data.getAuthcodeImageURL()), false, false);
    alertVi_->addSubview(imageView_);
  }

  auto horizontal = std::make_shared<platform::View>(Rect(0, 135, 284, 1));
  auto vertical = std::make_shared<platform::View>(Rect(142, 135, 1, 45));
  for (const auto& rule : {horizontal, vertical}) {
    rule->setBackgroundColor(kRuleColor);
    alertVi_->addSubview(rule);
  }

  dialogTargets_.cancelAll();
  cancleBtn_ = std::make_shared<platform::Button>(Rect(0, 135, 142, 45));
  cancleBtn_->setTitle(tr("Cancel"));
  cancleBtn_->setTitleColor(kButtonTitleColor);
  dialogTargets_ += cancleBtn_->addTarget(
      [weak](platform::Control&) {
        if (auto me = weak.lock()) me->cancle();
      },
      platform::ControlEvent::TouchUpInside);
  alertVi_->addSubview(cancleBtn_);

  okBtn_ = std::make_shared<platform::Button>(Rect(142, 135, 142, 45));
  okBtn_->setTitle(tr("OK"));
  okBtn_->setTitleColor(kButtonTitleColor);
  dialogTargets_ += okBtn_->addTarget(
      [weak, first](platform::Control&) {
        auto me = weak.lock();
        if (!me) return;
        if (first == "112")
          me->ok();
        else if (first == "100")
          me->okPress();
        else
          me->enterTokenpass();
      },
      platform::ControlEvent::TouchUpInside);
  alertVi_->addSubview(okBtn_);

  field_ = *slot;
  field_->setBorderStyle(platform::TextBorderStyle::None);
  field_->layer().borderColor = Color::gray();
  alertVi_->addSubview(field_);
}

void LoginView::ok() { answer(Challenge::Captcha); }
void LoginView::okPress() { answer(Challenge::DynamicPassword); }
void LoginView::enterTokenpass() { answer(Challenge::TokenPassword); }

void LoginView::answer(Challenge kind) {
  auto& login = Session::current().login();
  // Taking the dialog away ends its editing: the keyboard's going away
  // saves the form and may fetch the configuration beside the new login.
  if (customView_) customView_->removeFromSuperview();
  const std::string text = field_ ? field_->text() : "";
  if (!text.empty()) {
    switch (kind) {
      case Challenge::Captcha: login.setLoginAuthcode(text); break;
      case Challenge::DynamicPassword: login.setLoginDynapass(text); break;
      case Challenge::TokenPassword: login.setLoginTokenpass(text); break;
    }
    doLogin();
    login.setLoginAuthcode("");
    login.setLoginDynapass("");
    login.setLoginTokenpass("");
    return;
  }
  switch (kind) {
    case Challenge::Captcha: showInputView("112"); break;
    case Challenge::DynamicPassword: showInputView("100"); break;
    case Challenge::TokenPassword: showInputView("108"); break;
  }
}

void LoginView::cancle() {
  // Nothing is sent: the reply that raised the dialog already ended the
  // overlay and the press.
  if (customView_) customView_->removeFromSuperview();
}

}  // namespace nimbra
