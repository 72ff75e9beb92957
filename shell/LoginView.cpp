// The login screen itself: its views, the saved-account list, the keyboard,
// the text fields and the shake that changes the background. The road from
// the form to the home is in LoginRoad.cpp, the challenge dialogs in
// LoginChallenge.cpp.
#include "shell/LoginView.h"

#include <cmath>

#include "core/Session.h"
#include "core/UpdateOffer.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "shell/SelectView.h"
#include "widgets/Branding.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

// Captions, placeholders and the overlay's texts are passed as keys and looked up here; the footer
// line is shown as the configuration gives it.
std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

const Color kFieldText = Color::rgb255(2, 115, 173);
const Color kCaptionGrey = Color::rgb255(139, 139, 139);

}  // namespace

LoginView::LoginView() = default;

LoginView::~LoginView() = default;

// Works only while a shared_ptr owns the screen, as create() arranges, so neither the constructor
// nor the destructor may call it.
LoginView::Ptr LoginView::self() { return std::static_pointer_cast<LoginView>(shared_from_this()); }

// ---------------------------------------------------------------------------
// Life cycle

void LoginView::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::bounds());
  root->setBackgroundColor(Color::black());
  setView(root);
}

void LoginView::viewDidLoad() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The handlers hold the screen weakly: a strong pointer in an observation that the screen itself
  // stores would keep the screen alive for as long as it is registered.
  std::weak_ptr<LoginView> weak = self();
  accountObservations_ += center.observe(SelectView::kHideLoginAccount, [weak](const platform::Notification&) {
    if (auto me = weak.lock()) me->hideLoginAccount();
  });
  accountObservations_ += center.observe(SelectView::kUpdateLoginAccount,
                                         [weak](const platform::Notification& note) {
                                           if (auto me = weak.lock()) me->updateLoginAccount(note.userInfo);
                                         });
}

void LoginView::viewWillAppear(bool) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // Nothing reads it; a failed write only loses the marker.
  (void)defaults.setString("YES", "isloginview");
  defaults.synchronize();
  // loginPanel_ doubles as the mark that the views exist. They are built on the first appearance
  // only, so a later one finds the same fields and adds no second set of subviews or button
  // targets.
  if (!loginPanel_) buildViews();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  // The screen has no remember-me control: a login always remembers.
  Session::current().login().setLoginRememberMe("1");
  observeKeyboard();
}

void LoginView::observeKeyboard() {
  platform::Keyboard::install();
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<LoginView> weak = self();
  // One observation of each, however often the screen appears.
  keyboardObservations_.cancelAll();
  // Both handlers are wired to the "will" notifications despite their "did" names, so the form
  // moves as the keyboard starts to come or go, not after it has settled.
  keyboardObservations_ += center.observe(platform::kKeyboardWillShowNotification,
                                          [weak](const platform::Notification& note) {
                                            if (auto me = weak.lock()) me->keyboardDidShow(note);
                                          });
  keyboardObservations_ += center.observe(platform::kKeyboardWillHideNotification,
                                          [weak](const platform::Notification& note) {
                                            if (auto me = weak.lock()) me->keyboardDidHide(note);
                                          });
}

void LoginView::viewDidAppear(bool) {
  auto& sensor = platform::Accelerometer::shared();
  sensor.setDelegate(std::static_pointer_cast<platform::AccelerometerDelegate>(self()));
  sensor.setUpdateInterval(kShakeUpdateInterval);

  auto& data = Session::current();
  // After a logout the password is not offered again (servers that renew
  // sessions by themselves, 4.59 and later).
  if (Session::serverVersionAtLeast(data.config().resultServerVersion(), 4.59) && data.flow().isLogOut())
    data.login().setLoginPassword("");
  // Comes after the password may have been cleared above, so the form is filled from the account
  // as it stands after the logout.
  updateData(false);
}

void LoginView::viewDidDisappear(bool) {
  loginBtnActivedFlag_ = "0";
  // The shake is this screen's alone: no samples while it is not shown.
  platform::Accelerometer::shared().resignDelegate(this);
}

// ---------------------------------------------------------------------------
// Views

std::shared_ptr<platform::TextField> LoginView::makeRow(
    const std::shared_ptr<platform::ImageView>& row, const char* icon, const char* caption,
    const char* placeholder, bool roomForButton) {
  row->setBackgroundColor(Color::white());
  row->layer().cornerRadius = 2;
  // The text field is a child of this image view, so the row has to let touches through or the
  // field could not be tapped.
  row->setUserInteractionEnabled(true);

  // The icon is centred in the row's height of 42: 11 above, 20 for the picture, 11 below. It ends
  // at x = 30, which leaves a gap of 3 before the caption at 33.
  auto iconView = std::make_shared<platform::ImageView>(Rect(10, 11, 20, 20));
  iconView->setImage(platform::Image::named(icon));
  row->addSubview(iconView);

  const std::string captionText = tr(caption);
  // Measured in the bold face it is drawn in: the regular face is narrower
  // and would cut the caption short ("Serv...").
  const double w = platform::boundingSize(captionText, platform::Font::boldSystemFont(14), 300,
                                          platform::LineBreakMode::WordWrap)
                       .width;
  auto label = std::make_shared<platform::Label>(Rect(33, 0, w, 42));
  label->setText(captionText);
  label->setFont(platform::Font::boldSystemFont(14));
  label->setTextColor(kCaptionGrey);
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  row->addSubview(label);

  const double x = 33 + w;
  // The field takes what the caption leaves of the row's 310. A caption 50 wide puts x at 83: the
  // field is 227 wide and ends at the row's edge, or 202 wide and ends at 285 when room is kept
  // for the account button.
  const double width = 310 - x - (roomForButton ? 25 : 0);
  auto field = std::make_shared<platform::TextField>(Rect(x, 0, width, 42));
  field->setFont(platform::Font::systemFont(14));
  field->setTextColor(kFieldText);
  field->setPlaceholder(tr(placeholder));
  field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
  field->setReturnKeyType(platform::ReturnKeyType::Default);
  // Being the delegate is what keeps currentTextField_ up to date and lets Return in the password
  // field log in.
  field->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self()));
  row->addSubview(field);
  return field;
}

// Builds the tree from back to front: background, footer, form, loading overlay. The order of the
// addSubview calls on the root is the stacking order, so a new layer must go in at its proper
// depth.
void LoginView::buildViews() {
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  auto root = view();
  root->setBackgroundColor(Color::black());
  std::weak_ptr<LoginView> weak = self();

  // The whole screen: there is no status bar above it on this client.
  bg_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, H));
  bg_->setImage(platform::Image::named(Session::kDefaultBackground));
  bg_->setBackgroundColor(Color::clear());
  root->addSubview(bg_);

  footLabel_ = std::make_shared<platform::Label>(Rect(0, H - 40, W, 20));
  footLabel_->setBackgroundColor(Color::clear());
  footLabel_->setTextAlignment(platform::TextAlignment::Center);
  footLabel_->setText(Session::current().config().resultServerFootText());
  footLabel_->setTextColor(kCaptionGrey);
  footLabel_->setFont(platform::Font::named("Helvetica", 10));
  root->addSubview(footLabel_);

  loginView_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
  root->addSubview(loginView_);
  loginScroll_ = std::make_shared<platform::ScrollView>(Rect(0, 0, W, H));
  loginScroll_->setBackgroundColor(Color::clear());
  loginScroll_->setContentSize(platform::Size(W, H - 80));
  loginView_->addSubview(loginScroll_);
  // The rows, the logo and the buttons are placed relative to this panel, which starts at 50: the
  // server row at 174 stands at 224 on the screen. Keeping them all in one panel lets the keyboard
  // handlers lift the form by moving a single frame.
  loginPanel_ = std::make_shared<platform::View>(Rect(0, 50, W, H - 80));
  loginPanel_->setBackgroundColor(Color::clear());
  loginScroll_->addSubview(loginPanel_);

  loginLogo_ = std::make_shared<platform::ImageView>(Rect((W - 220) / 2, 80, 220, 67));
  loginLogo_->setContentMode(platform::ContentMode::ScaleAspectFit);
  loginLogo_->setBackgroundColor(Color::clear());
  loginPanel_->addSubview(loginLogo_);

  // The three rows are each 42 high and start 42 apart (174, 216, 258), so they touch without a
  // gap. A change of the row height has to be made here and in makeRow together.
  serverUrlBg_ = std::make_shared<platform::ImageView>(Rect((W - 310) / 2, 174, 310, 42));
  loginIdBg_ = std::make_shared<platform::ImageView>(Rect((W - 310) / 2, 216, 310, 42));
  passwordBg_ = std::make_shared<platform::ImageView>(Rect((W - 310) / 2, 258, 310, 42));
  for (const auto& row : {serverUrlBg_, loginIdBg_, passwordBg_}) loginPanel_->addSubview(row);
  serverUrl_ = makeRow(serverUrlBg_, "loginserver", "Server", "holdServer", true);
  loginId_ = makeRow(loginIdBg_, "loginuser", "ID", "holdID", false);
  password_ = makeRow(passwordBg_, "loginpassword", "Password", "holdPassword", false);
  password_->setSecureTextEntry(true);

  loginBtn_ = std::make_shared<platform::Button>(Rect((W - 310) / 2, 337, 310, 38));
  loginBtn_->setBackgroundColor(Color(0, 0.48, 0.99, 1));
  loginBtn_->layer().cornerRadius = 2;
  loginBtn_->setTitle(tr("login"));
  loginBtn_->titleLabel()->setFont(platform::Font::boldSystemFont(16));
  loginBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
  targets_ += loginBtn_->addTarget(
      [weak](platform::Control&) {
        if (auto me = weak.lock()) me->loginButtonPressed();
      },
      platform::ControlEvent::TouchUpInside);
  loginPanel_->addSubview(loginBtn_);

  // The button is a sibling of the server row, not its child. Measured from the row's left edge it
  // starts at 17.5 + 250 = 267.5 and ends at 309.5, just inside the 310. It is added after the
  // row, so it lies above the end of the text field where the two overlap.
  accountSelBtn_ = std::make_shared<platform::Button>(Rect((W - 275) / 2 + 250, 172, 42, 42));
  accountSelBtn_->setImage(platform::Image::named("login_down.png"));
  accountSelBtn_->setImageEdgeInsets(platform::EdgeInsets{7, 7, 7, 7});
  accountSelBtn_->setShowsTouchWhenHighlighted(true);
  targets_ += accountSelBtn_->addTarget(
      [weak](platform::Control&) {
        if (auto me = weak.lock()) me->accountSelButtonPressed();
      },
      platform::ControlEvent::TouchUpInside);
  loginPanel_->addSubview(accountSelBtn_);

  // The overlay lies over everything and so takes every touch while shown.
  loadingView_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
  loadingView_->setBackgroundColor(Color(0, 0, 0, 0.45));
  loadingView_->setHidden(true);
  auto box = std::make_shared<platform::ImageView>(Rect((W - 250) / 2, (H - 65) / 2, 250, 65));
  box->setImage(platform::Image::named("loading_bg.png"));
  box->setBackgroundColor(Color::clear());
  loadingView_->addSubview(box);
  loadingLabel_ = std::make_shared<platform::Label>(Rect(30, 0, 220, 60));
  loadingLabel_->setFont(platform::Font::named("Helvetica-Bold", 14));
  loadingLabel_->setTextColor(Color::black());
  loadingLabel_->setTextAlignment(platform::TextAlignment::Center);
  loadingLabel_->setBackgroundColor(Color::clear());
  loadingLabel_->setText(tr("Loading"));
  box->addSubview(loadingLabel_);
  activity_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  activity_->setFrame(Rect(26, 18, 24, 24));
  // The spinner runs from the start and is never stopped here; hiding and showing the overlay
  // around it is enough.
  activity_->startAnimating();
  box->addSubview(activity_);
  root->addSubview(loadingView_);
}

// Also answers false before the views are built.
bool LoginView::isLoadingShown() const { return loadingView_ && !loadingView_->isHidden(); }

// An empty key keeps the text that was shown last. Before buildViews there is no overlay and the
// call does nothing; the label needs no check of its own because it is made together with the
// overlay.
void LoginView::showLoading(const std::string& textKey) {
  if (!loadingView_) return;
  if (!textKey.empty()) loadingLabel_->setText(tr(textKey));
  loadingView_->setHidden(false);
}

void LoginView::hideLoading() {
  if (loadingView_) loadingView_->setHidden(true);
}

// Hides the overlay in a later turn of the main queue instead of at once, so the caller's handler
// finishes first. The screen may be gone by then, hence the weak pointer.
void LoginView::queueHideLoading() {
  std::weak_ptr<LoginView> weak = self();
  platform::dispatchMain([weak] {
    if (auto me = weak.lock()) me->hideLoading();
  });
}

// ---------------------------------------------------------------------------
// Saved accounts

void LoginView::accountSelButtonPressed() { showLoginAccount(); }

void LoginView::showLoginAccount() {
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  // Puts the keyboard away before the list covers the form. The hide notification that follows
  // leads to keyboardDidHide, which lowers the form and saves what was typed.
  if (currentTextField_) currentTextField_->resignFirstResponder();
  auto root = view();
  if (!selectMask_) {
    selectMask_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
    selectMask_->setBackgroundColor(Color(0, 0, 0, 0.5));
  }
  // The mask goes in before the list, so it dims the form but not the list. Both views are kept
  // and used again the next time.
  root->addSubview(selectMask_);
  selectMask_->setHidden(false);
  if (!selectView_) selectView_ = std::make_shared<SelectView>();
  auto list = selectView_->view();
  // The list starts one full screen height down, just out of sight, and the animation brings it up
  // to 0.
  list->setFrame(Rect(0, H, W, H));
  root->addSubview(list);
  selectView_->showView();
  list->setHidden(false);
  platform::Animation::animate(
      0.3, 0, platform::AnimationCurve::EaseInOut, [list, W, H] { list->setFrame(Rect(0, 0, W, H)); },
      nullptr, {list});
}

void LoginView::hideLoginAccount() {
  // Without the isViewLoaded check, asking for the view below could load it merely to hide it.
  if (!selectView_ || !selectView_->isViewLoaded()) return;
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  auto list = selectView_->view();
  auto mask = selectMask_;
  // Puts the list at its full position first, so the slide out starts there even when the slide in
  // had not finished.
  list->setFrame(Rect(0, 0, W, H));
  list->setHidden(false);
  platform::Animation::animate(
      0.3, 0, platform::AnimationCurve::EaseIn, [list, W, H] { list->setFrame(Rect(0, H, W, H)); },
      [list, mask](bool) {
        list->setHidden(true);
        if (mask) mask->setHidden(true);
      },
      {list});
}

void LoginView::updateLoginAccount(const platform::Value& info) {
  auto& data = Session::current();
  auto text = [&info](const char* key) -> std::optional<std::string> {
    // A missing or null entry gives no value, which is kept apart from an entry that is present
    // but empty.
    if (!info.is_object() || !info.contains(key) || info[key].is_null()) return std::nullopt;
    return platform::textOf(info[key]);
  };
  // Another server (the context path aside) needs its configuration.
  auto differs = [&](const char* key, const std::string& current) {
    auto value = text(key);
    // A missing entry does not count as a change, while an empty one does when the current setting
    // is not empty.
    return value && *value != current;
  };
  // Has to be worked out before the setters below overwrite the settings it compares with;
  // afterwards nothing would differ. With the same protocol and host but port 8080 in place of 80,
  // the flag becomes true.
  isNeedLoadServerConfig_ = differs(SelectView::kServerProtocol, data.settings().serverProtocol()) ||
                            differs(SelectView::kServerIP, data.settings().serverIP()) ||
                            differs(SelectView::kServerPort, data.settings().serverPort());

  // Here a missing entry becomes an empty string and replaces the stored value, so the
  // notification has to carry the whole account, not just the parts that changed.
  auto value = [&](const char* key) { return text(key).value_or(""); };
  data.settings().setServerID(value(SelectView::kServerID));
  data.settings().setServerName(value(SelectView::kServerName));
  data.settings().setServerProtocol(value(SelectView::kServerProtocol));
  data.settings().setServerIP(value(SelectView::kServerIP));
  data.settings().setServerPort(value(SelectView::kServerPort));
  data.settings().setServerContext(value(SelectView::kServerContext));
  data.login().setLoginID(value(SelectView::kLoginID));
  data.login().setLoginPassword(value(SelectView::kLoginPassword));
  data.login().setLoginRememberMe(value(SelectView::kLoginRememberMe));
  data.login().setLoginAutoLogin(value(SelectView::kLoginAutoLogin));

  // Passing true puts the picked id and password into the form whatever it held before. It reads
  // the session, so it must follow the setters.
  updateData(true);
  if (isNeedLoadServerConfig_) loadData();
}

// ---------------------------------------------------------------------------
// Keyboard and text fields

bool LoginView::editingDialogField() const {
  // Both pointers are checked first because two null pointers compare equal, which would report a
  // dialog field as being edited when there is none.
  return currentTextField_ && field_ && currentTextField_ == field_;
}

platform::View::Ptr LoginView::movedView() const {
  if (editingDialogField() && customView_) return customView_;
  return loginPanel_;
}

void LoginView::keyboardDidShow(const platform::Notification&) {
  // A repeated show notification must not lift the view again: it would go up twice, and oldRect_
  // would be overwritten with the raised frame, losing the place to return to.
  if (keyboardVisible_) return;
  auto moved = movedView();
  // Before the views exist nothing moves and keyboardVisible_ stays false, so the matching hide
  // notification is ignored too.
  if (!moved) return;
  const double lift = moved == loginPanel_ ? kPanelLift : kDialogLift;
  // The whole frame is remembered, not just the lift. The form resting at y = 50 goes to 50 - 80 =
  // -30 and comes back to exactly 50.
  oldRect_ = moved->frame();
  Rect raised = oldRect_;
  raised.origin.y -= lift;
  moved->setFrame(raised);
  keyboardVisible_ = true;
}

void LoginView::keyboardDidHide(const platform::Notification&) {
  if (!keyboardVisible_) return;
  // With the keyboard gone there is nothing for a tap outside to put away:
  // left up, the recogniser would swallow the next tap into a field (the
  // challenge dialog's too).
  removeCancelGesture();
  // The view is looked up again here, so currentTextField_ must still point into the same layer,
  // form or dialog, as when the keyboard came up; oldRect_ belongs to that view alone.
  if (auto moved = movedView()) moved->setFrame(oldRect_);
  keyboardVisible_ = false;
  // Saving comes before the check below, so that the check and any fetch work with the address
  // just typed.
  doSave();
  // Once the login button has been pressed, the login itself fetches the configuration; starting
  // another fetch here would double the request.
  if (!isLoginBtnPressed_ && isNeedLoadServerConfig_) loadData();
}

bool LoginView::textFieldShouldBeginEditing(platform::TextField& textField) {
  // Must be set before editingDialogField is asked, since that compares this very pointer.
  currentTextField_ = std::static_pointer_cast<platform::TextField>(textField.shared_from_this());
  // The tap outside is watched for the form's fields only, and moving from one field to the next
  // keeps the recogniser that is already there instead of stacking a second one.
  if (!editingDialogField() && !cancelGesture_) {
    std::weak_ptr<LoginView> weak = self();
    auto tap = platform::TapGestureRecognizer::make();
    cancelGestureAction_ = tap->addTarget([weak](platform::GestureRecognizer&) {
      if (auto me = weak.lock()) me->cancelGestureTouched();
    });
    cancelGesture_ = tap;
    platform::addGestureRecognizer(view(), cancelGesture_);
  }
  return true;
}

void LoginView::removeCancelGesture() {
  // May be called twice for one dismissal: a tap outside removes the recogniser, and the
  // keyboard's hiding then comes here again and finds nothing to do.
  if (!cancelGesture_) return;
  platform::removeGestureRecognizer(view(), cancelGesture_);
  cancelGesture_.reset();
  cancelGestureAction_.cancel();
}

void LoginView::cancelGestureTouched() {
  removeCancelGesture();
  if (currentTextField_) currentTextField_->resignFirstResponder();
}

bool LoginView::textFieldShouldReturn(platform::TextField& textField) {
  textField.resignFirstResponder();
  currentTextField_ = std::static_pointer_cast<platform::TextField>(textField.shared_from_this());
  // Return after the password is the last step of the form: it logs in, as
  // the button does; in a dialog's field it answers the dialog, as its OK
  // does.
  if (&textField == password_.get()) loginButtonPressed();
  else if (field_ && &textField == field_.get() && okBtn_ && customView_ && customView_->superview())
    okBtn_->sendActions(platform::ControlEvent::TouchUpInside);
  return true;
}

// ---------------------------------------------------------------------------
// Shake

std::string LoginView::nextBackgroundName(const std::string& current, bool hasServerBackground) {
  // An empty name stands for the server's picture, the last in the cycle, so the next one is the
  // first built-in picture.
  int next = 1;
  if (!current.empty()) {
    // Skips the "bg_" prefix and reads the number: "bg_3.png" gives 3 and so "bg_4.png" comes
    // next. A name of three characters or fewer counts as 0 and leads to picture 1; the size check
    // also keeps substr within the string.
    const int n = current.size() > 3 ? platform::intValue(current.substr(3)) : 0;
    next = n + 1;
    // With a server picture the cycle has ten places, otherwise nine. After "bg_9.png", next is
    // 10: that is kept and returned as "" when the server has a picture, and wraps to "bg_1.png"
    // when it has none.
    const int last = hasServerBackground ? kBuiltInBackgrounds + 1 : kBuiltInBackgrounds;
    if (next > last) next = 1;
  }
  // One past the built-in pictures is the server's own.
  if (next == kBuiltInBackgrounds + 1) return "";
  return "bg_" + std::to_string(next) + ".png";
}

void LoginView::didAccelerate(platform::Accelerometer&, const platform::Acceleration& a) {
  const float x = static_cast<float>(a.x), y = static_cast<float>(a.y), z = static_cast<float>(a.z);
  // The length of the vector counts, so the direction in which the device is held or moved does
  // not matter. A sample of (0, 0, 1) gives 1 and is weak; (1, 1, 1) gives about 1.73 and is
  // strong.
  const float magnitude = std::sqrt(x * x + y * y + z * z);
  if (magnitude > kShakeThreshold) {
    ++count_;
  } else if (count_ > 0) {
    // A weak sample takes back one strong one instead of starting over, so short pauses in a shake
    // are forgiven. Eight strong, three weak and six strong samples give 8, 5 and 11, which is
    // enough. The count never goes below zero.
    --count_;
    return;
  } else {
    return;
  }
  if (count_ <= kShakeCount) return;
  // Starting again from zero means that a shake that goes on needs eleven more net strong samples
  // for the next picture, rather than changing it with each sample.
  count_ = 0;
  auto& data = Session::current();
  // The new name is stored before the redraw, because updateBg is handed the image view and two
  // flags but not the name.
  data.settings().setClientBackgroundImageName(
      nextBackgroundName(data.settings().clientBackgroundImageName(),
                         !data.config().resultServerBgUrl().empty()));
  Branding::updateBg(bg_, true, true);
}

}  // namespace nimbra
