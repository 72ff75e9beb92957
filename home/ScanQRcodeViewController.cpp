/*
 * Shows the scanned text in one of two layouts and acts on the button pressed there. The layout is
 * picked once, as the view loads, by looking for the login marker in the text, so the text must be
 * set before then. Both layouts make their buttons through one factory, which routes presses by
 * tag to a single handler; that handler copies, opens, or starts the login confirmation. The
 * confirmation's answer comes back through a callback, shows an alert and closes the screen.
 * Callbacks hold weak pointers, so one that arrives after the screen has gone does nothing.
 */
#include "home/ScanQRcodeViewController.h"

#include <algorithm>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Button;
using platform::Color;
using platform::Rect;
using platform::Screen;

namespace {

constexpr double kButtonHeight = 40;

// The pressed shade of each pair is darker: blue serves the open and login buttons, teal the copy
// button.
Color blue() { return Color::rgb255(1, 122, 253); }
Color bluePressed() { return Color::rgb255(0, 96, 199); }
Color teal() { return Color::rgb255(112, 187, 190); }
Color tealPressed() { return Color::rgb255(90, 166, 169); }

}  // namespace

// Made by class name, for the session of the login it scans for.
ScanQRcodeViewController::ScanQRcodeViewController() : login_(Session::current()) {}

// Members are destroyed in reverse order of declaration, so weakFactory_, declared last, goes
// before login_ and actions_, whose callbacks hold weak pointers made by it.
ScanQRcodeViewController::~ScanQRcodeViewController() = default;

// The marker counts wherever it stands in the text, not only at the start; viewDidLoad picks the
// layout by this test.
bool ScanQRcodeViewController::isLoginCode(const std::string& text) {
  return text.find(kLoginMarker) != std::string::npos;
}

// "lumbraelogin:abc" gives "abc": the marker is found at 0 and is 13 characters long, so the key
// starts at 13. The result is empty both without a marker and when nothing follows it; substr
// accepts a start equal to the length.
std::string ScanQRcodeViewController::loginKey(const std::string& text) {
  const auto at = text.find(kLoginMarker);
  if (at == std::string::npos) return "";
  return text.substr(at + std::string_view(kLoginMarker).size());
}

void ScanQRcodeViewController::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(Color::rgb255(246, 246, 246));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);

  auto weak = weakFactory_.weak();
  navBar = MyNavBar::initWithFrame(Rect(0, 0, Screen::width(), 44), nullptr, nullptr,
                                   platform::localizedString("Sweep"), [weak](platform::Control&) {
                                     if (auto* self = weak.get()) self->navBarButtonclick();
                                   });
  // shared_from_this needs the screen to be owned by a shared_ptr already, which is why this is
  // done here and not in the constructor.
  navBar->delegate = std::static_pointer_cast<MyNavBarDelegate>(
      std::static_pointer_cast<ScanQRcodeViewController>(shared_from_this()));
  v->addSubview(navBar);

  // The content starts 10 below the 44-high bar, at 54, and 20 lower from system version 7 on.
  const double y0 = Screen::systemMajorVersion() >= 7 ? 74 : 54;
  if (isLoginCode(qRcodeString_)) buildLoginLayout(y0);
  else buildTextLayout(y0);
}

std::shared_ptr<Button> ScanQRcodeViewController::createButtonWithFrame(const Rect& frame,
                                                                        const std::optional<Color>& backgroundColor,
                                                                        platform::Image::Ptr image,
                                                                        const std::string& title, int tag) {
  auto button = std::make_shared<Button>(frame);
  button->setTag(tag);
  // A default for the pressed state: the layouts below set their own Highlighted image afterwards,
  // which takes its place.
  button->setBackgroundImage(platform::Image::withColor(Color::white(0.85), {1, 1}),
                             platform::ControlState::Highlighted);
  button->setBackgroundColor(backgroundColor.value_or(Color::clear()));
  if (image) button->setImage(image);
  button->setTitle(title);
  button->setTitleColor(Color::white());
  auto weak = weakFactory_.weak();
  // The subscription is kept in a member so that it lives as long as the screen. The cast in the
  // handler holds because the handler is added only to the Button made here.
  actions_.push_back(button->addTarget(
      [weak](platform::Control& sender) {
        if (auto* self = weak.get()) self->btnClick(static_cast<Button&>(sender));
      },
      platform::ControlEvent::TouchUpInside));
  return button;
}

void ScanQRcodeViewController::buildTextLayout(double y0) {
  auto v = view();
  const double w = Screen::width();
  const auto font = platform::Font::named("MicrosoftYaHei", 16);
  platform::Size measured = platform::boundingSize(qRcodeString_, font, w, platform::LineBreakMode::WordWrap);
  // With the minimum of 80 applied below, the box's height stays between 80 and w - 20: on a
  // 320-wide screen, text measured at 500 gets 300, and one short line gets 80.
  measured.height = std::min(measured.height, w - 20);

  textLabel = std::make_shared<VerticallyAlignedLabel>(
      Rect(10, y0, std::max(measured.width, w - 20), std::max(measured.height, 80.0)));
  // A box wider than w - 20 would sit off centre from its left edge of 10. At w = 320 a measured
  // width of 310 is moved to start at 5, leaving equal margins; the vertical position is kept.
  textLabel->setCenter(platform::Point(w / 2, textLabel->center().y));
  textLabel->setBackgroundColor(Color::white());
  textLabel->layer().borderWidth = 0.5;
  textLabel->layer().borderColor = Color::rgb255(236, 236, 236);
  textLabel->setNumberOfLines(0);
  textLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
  textLabel->setVerticalAlignment(VerticallyAlignedLabel::kTop);
  textLabel->setTextAlignment(platform::TextAlignment::Left);
  textLabel->setFont(font);
  textLabel->setText(qRcodeString_);
  v->addSubview(textLabel);

  // Each part is placed from the bottom of the one above, so the order matters. With y0 = 74 and a
  // box 80 high, the copy button starts at 174 and the open button at 234.
  const double copyY = textLabel->frame().maxY() + 20;
  copyButton = createButtonWithFrame(Rect(10, copyY, w - 20, kButtonHeight), std::nullopt, nullptr,
                                     platform::localizedString("Copy text"), kCopyTag);
  copyButton->setBackgroundImage(platform::Image::withColor(teal(), {1, 1}));
  copyButton->setBackgroundImage(platform::Image::withColor(tealPressed(), {1, 1}),
                                 platform::ControlState::Highlighted);
  v->addSubview(copyButton);

  openButton = createButtonWithFrame(Rect(10, copyButton->frame().maxY() + 20, w - 20, kButtonHeight), std::nullopt,
                                     nullptr, platform::localizedString("Open with Safari"), kOpenTag);
  openButton->setBackgroundImage(platform::Image::withColor(blue(), {1, 1}));
  openButton->setBackgroundImage(platform::Image::withColor(bluePressed(), {1, 1}),
                                 platform::ControlState::Highlighted);
  v->addSubview(openButton);
}

// Stacks picture, label and button, each 10 below the last: from y0 = 74 the picture ends at
// 187.5, the label runs from 197.5 to 237.5 and the button starts at 247.5.
void ScanQRcodeViewController::buildLoginLayout(double y0) {
  auto v = view();
  const double w = Screen::width();
  pcImage = std::make_shared<platform::ImageView>(Rect((w - 140) / 2, y0, 140, 113.5));
  pcImage->setImage(platform::Image::named("pc_login"));
  pcImage->setBackgroundColor(Color::clear());
  v->addSubview(pcImage);

  loginLabel = std::make_shared<platform::Label>(Rect((w - 140) / 2, pcImage->frame().maxY() + 10, 140, 40));
  loginLabel->setText(platform::localizedString("PC version login OA confirmation"));
  loginLabel->setFont(platform::Font::named("MicrosoftYaHei", 16));
  loginLabel->setTextColor(Color::black());
  loginLabel->setTextAlignment(platform::TextAlignment::Center);
  loginLabel->setNumberOfLines(0);
  loginLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
  loginLabel->setBackgroundColor(Color::clear());
  v->addSubview(loginLabel);

  loginButton = createButtonWithFrame(Rect(10, loginLabel->frame().maxY() + 10, w - 20, kButtonHeight), std::nullopt,
                                      nullptr, platform::localizedString("login"), kLoginTag);
  loginButton->setBackgroundImage(platform::Image::withColor(blue(), {1, 1}));
  loginButton->setBackgroundImage(platform::Image::withColor(bluePressed(), {1, 1}),
                                  platform::ControlState::Highlighted);
  v->addSubview(loginButton);
}

// A new button needs its own tag and a case here; an unknown tag is ignored.
void ScanQRcodeViewController::btnClick(Button& sender) {
  switch (sender.tag()) {
    case kLoginTag:
      loginOAsystem();
      break;
    case kCopyTag:
      platform::Pasteboard::general().setString(qRcodeString_);
      AlertView::alertWithMessage(platform::localizedString("Text copied successfully"));
      break;
    case kOpenTag: {
      auto& app = platform::Application::shared();
      if (app.canOpenURL(qRcodeString_)) (void)app.openURL(qRcodeString_);
      // (A URL the platform said it can open is handed over; nothing more
      // to say when the opening program refuses it.)
      else AlertView::alertWithMessage(platform::localizedString("Not valid url"));
      break;
    }
    default:
      break;
  }
}

void ScanQRcodeViewController::loginOAsystem() {
  auto weak = weakFactory_.weak();
  // One confirmation at a time: a second press while one is out does nothing.
  (void)login_.confirm(loginKey(qRcodeString_), [weak](platform::Result<void> confirmed) {
    auto* self = weak.get();
    if (!self) return;
    // Success arrives without a body, so "1" is passed as the one value that
    // qrcodeRequestsuccessed reports as a success.
    if (confirmed) self->qrcodeRequestsuccessed("1");
    else self->qrcodeRequestFailed(confirmed.error().message());
  });
}

void ScanQRcodeViewController::qrcodeRequestsuccessed(const std::string& body) {
  // Any body other than "1" after trimming, an empty one included, is reported as a failure, and
  // the screen closes either way.
  const bool success = platform::trim(body) == "1";
  AlertView::alertWithMessage(platform::localizedString(success ? "Login Success" : "Login Failure"));
  close(false);
}

// The reason is not shown: the person gets the same alert as for a refused body.
void ScanQRcodeViewController::qrcodeRequestFailed(const std::string&) {
  AlertView::alertWithMessage(platform::localizedString("Login Failure"));
  close(false);
}

// Pops only while this screen is on top, since the pop removes whichever screen is there; a late
// answer must not close another one.
void ScanQRcodeViewController::close(bool animated) {
  auto nav = navigationController();
  if (nav && nav->topViewController().get() == this) (void)nav->popViewController(animated);
}

// The notification is posted after the pop, so the reader is asked for once this screen has left
// the stack. It is posted even when close found nothing to pop.
void ScanQRcodeViewController::navBarButtonclick() {
  close(true);
  platform::NotificationCenter::defaultCenter().post(services::notification::kShowGetQRCode);
}

}  // namespace nimbra
