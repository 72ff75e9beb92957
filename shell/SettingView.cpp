#include "shell/SettingView.h"

#include <algorithm>

#include "core/ClientUpdate.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/device/Biometrics.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/AboutView.h"
#include "shell/AccountView.h"
#include "shell/FingerprintVC.h"
#include "shell/ResetGesView.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// The rows in the order they are listed: title key, icon, tag.
struct RowSpec {
  const char* title;
  const char* icon;
  int tag;
};
constexpr RowSpec kRows[] = {
    {"Gesture password protection", "settinglock.png", SettingView::kTagGesture},
    {"Fingerprint password protection", "settingFingerprint", SettingView::kTagFingerprint},
    {"Menu mode", "settingnavtype", SettingView::kTagMenuMode},
    // The calendar question and its refusal send the user here to change
    // the answer, and the automatic sync is switched on here: without a
    // row that page could not be reached at all.
    {"Schedule autosynchronization", "icon_form_time", SettingView::kTagScheduleSync},
    {"CheckVersion", "setting04", SettingView::kTagCheckVersion},
    {"GiveComment", "setting03", SettingView::kTagGiveComment},
    {"About", "setting02", SettingView::kTagAbout},
    {"Logout", "setting01", SettingView::kTagLogout},
};

// The menu-mode icon for a cached layout; none for a value it does not know.
platform::Image::Ptr modeIcon(const std::string& mode) {
  if (mode == SettingView::kListMenu) return platform::Image::named("module_list");
  if (mode == SettingView::kGridMenu) return platform::Image::named("module_grid");
  return nullptr;
}

std::string cachedMenuMode() {
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  return cache ? cache->stringForKey(NetAccess::kCacheLeftNavMenuType).value_or("") : "";
}

bool deviceChecksFingers() {
  platform::LocalAuthenticationContext context;
  return context.canEvaluatePolicy(platform::LocalAuthenticationContext::Policy::DeviceOwnerAuthenticationWithBiometrics)
      .ok();
}

}  // namespace

std::string SettingView::reviewURL() {
  return std::string("itms-apps://") + kStoreHost +
         "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + kStoreAppId;
}

// ---------------------------------------------------------------------------
// Building

void SettingView::viewWillAppear(bool) {
  auto root = view();
  // Built anew at every appearance: what the last appearance built goes.
  if (navBar_) navBar_->removeFromSuperview();
  if (list_) list_->removeFromSuperview();
  rowActions_.clear();
  rows_.clear();

  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  const double top = platform::Screen::systemMajorVersion() > 6 ? 64 : 44;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithFrame(Rect(0, 0, W, top), nullptr, nullptr, tr("System"),
                                    [weak](platform::Control& sender) {
                                      if (auto self = std::static_pointer_cast<SettingView>(weak.lock()))
                                        self->btnClick(sender);
                                    });
  root->addSubview(navBar_);

  list_ = std::make_shared<platform::ScrollView>(Rect(0, top, W, H - 64));
  list_->setTag(kListTag);
  list_->setBackgroundColor(Color(0.96, 0.96, 0.96, 1));
  root->addSubview(list_);

  std::vector<RowSpec> specs(std::begin(kRows), std::end(kRows));
  if (!deviceChecksFingers())
    specs.erase(std::remove_if(specs.begin(), specs.end(), [](const RowSpec& r) { return r.tag == kTagFingerprint; }),
                specs.end());

  // Three groups: the locks and the menu, the three about the client, and
  // logout, each after a gap of 20.
  const int n = static_cast<int>(specs.size());
  double y = 0;
  for (int i = 0; i < n; ++i) {
    if (i == n - 4 || i == n - 1) y += kGroupGap;
    auto row = createButtonWithFrame(Rect(0, y, W, kRowHeight), specs[i].icon, tr(specs[i].title), specs[i].tag);
    const double x = (i == n - 5 || i == n - 2 || i == n - 1) ? 0 : 15;
    auto line = std::make_shared<platform::View>(Rect(x, 44, W - x, 0.5));
    line->setBackgroundColor(Color::rgb255(208, 213, 214));
    row->addSubview(line);
    list_->addSubview(row);
    rows_.push_back(row);
    y += kRowHeight;
  }
  list_->setContentSize(platform::Size(W, n * kRowHeight + 60));

  // A check still under way keeps the new row disabled until it ends.
  if (checking_) {
    checkVersionBtn_ = rowWithTag(kTagCheckVersion);
    if (checkVersionBtn_) checkVersionBtn_->setEnabled(false);
  }
}

std::shared_ptr<platform::Button> SettingView::createButtonWithFrame(const Rect& frame, const std::string& image,
                                                                     const std::string& title, int tag) {
  const double W = platform::Screen::width();
  const double h = frame.height();
  auto button = platform::Button::create(platform::ButtonType::Custom);
  button->setFrame(frame);
  button->setTag(tag);
  button->setBackgroundColor(Color::white());
  button->setBackgroundImage(platform::Image::withColor(Color(0.85, 0.85, 0.85, 1), {1, 1}),
                             platform::ControlState::Highlighted);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  rowActions_.push_back(button->addTarget(
      [weak](platform::Control& sender) {
        if (auto self = std::static_pointer_cast<SettingView>(weak.lock())) self->btnClick(sender);
      },
      platform::ControlEvent::TouchUpInside));

  auto icon = std::make_shared<platform::ImageView>(Rect(15, (h - 26) / 2, 26, 26));
  icon->setImage(platform::Image::named(image));
  button->addSubview(icon);

  auto label = std::make_shared<platform::Label>(Rect(icon->frame().maxX() + 10, (h - 26) / 2, 150, 26));
  label->setFont(platform::Font::named("MicrosoftYaHei", 14));
  label->setTextColor(Color::rgb255(60, 68, 68));
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  label->setText(title);
  button->addSubview(label);

  if (title == tr("Menu mode")) {
    auto mode = std::make_shared<platform::ImageView>(Rect(W - 65, (h - 24) / 2, 360.0 / 7, 24));
    mode->setTag(kModeIconTag);
    mode->setImage(modeIcon(cachedMenuMode()));
    button->addSubview(mode);
  } else {
    auto arrow = std::make_shared<platform::ImageView>(Rect(W - 40, (h - 15) / 2, 15, 15));
    arrow->setImage(platform::Image::named("discol"));
    button->addSubview(arrow);
    // A title longer than its 150 points ("Automatic calendar sync") runs
    // on up to the arrow rather than being cut.
    Rect room = label->frame();
    room.size.width = std::max(room.width(), arrow->frame().x() - 5 - room.x());
    label->setFrame(room);
  }
  return button;
}

std::shared_ptr<platform::Button> SettingView::rowWithTag(int tag) const {
  for (const auto& row : rows_)
    if (row->tag() == tag) return row;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Actions

void SettingView::btnClick(platform::Control& sender) {
  auto nav = navigationController();
  switch (sender.tag()) {
    case kTagBack:
      if (nav) (void)nav->popViewController(true);  // the popped screen is this one
      break;
    case kTagGesture:
      if (nav) nav->pushViewController(std::make_shared<ResetGesView>(), true);
      break;
    case kTagFingerprint:
      if (nav) nav->pushViewController(std::make_shared<FingerprintVC>(), true);
      break;
    case kTagMenuMode:
      switchMenuMode(sender);
      break;
    case kTagCheckVersion:
      // The row is disabled while a check runs; a second start from
      // elsewhere waits for the first to end.
      if (checking_) break;
      checkVersionBtn_ = std::dynamic_pointer_cast<platform::Button>(sender.shared_from_this());
      checkVersion();
      break;
    case kTagGiveComment:
      // A device without the store (a desktop) cannot open the review
      // page: the person learns so rather than see nothing happen.
      if (!platform::Application::shared().openURL(reviewURL()))
        platform::AlertView::make(tr("GiveComment"), tr("Rating is not available on this device"), {}, tr("OK"))
            ->show();
      break;
    case kTagAbout:
      if (nav) nav->pushViewController(std::make_shared<AboutView>(), true);
      break;
    case kTagLogout:
      platform::NotificationCenter::defaultCenter().post(services::notification::kLogout,
                                                         static_cast<const void*>(this));
      break;
    case kTagAccount:
      if (nav) nav->pushViewController(std::make_shared<AccountView>(), true);
      break;
    case kTagWorkFlowSetting:
      pushByClassName(services::classname::kWorkFlowSettingViewController);
      break;
    case kTagQRCode:
      platform::NotificationCenter::defaultCenter().post(services::notification::kShowGetQRCode);
      break;
    case kTagScheduleSync:
      pushByClassName(services::classname::kScheduleAutoSynSettingViewController);
      break;
    default:
      break;
  }
}

void SettingView::pushByClassName(const char* className) {
  auto nav = navigationController();
  if (!nav) return;
  auto screen = platform::ClassRegistry::shared().create<platform::ViewController>(className);
  if (screen) nav->pushViewController(screen, true);
}

void SettingView::switchMenuMode(platform::Control& row) {
  const std::string mode = cachedMenuMode();
  if (mode != kListMenu && mode != kGridMenu) return;
  const bool toGrid = mode == kListMenu;
  const char* next = toGrid ? kGridMenu : kListMenu;
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  // The cache, the icon and the menu change together: a choice that could
  // not be kept changes none of them.
  if (!cache || !cache->setString(next, NetAccess::kCacheLeftNavMenuType)) return;
  if (auto icon = std::dynamic_pointer_cast<platform::ImageView>(row.viewWithTag(kModeIconTag)))
    icon->setImage(modeIcon(next));
  if (auto drawer = services::Registry::get<services::SideDrawer>()) {
    if (auto menu = drawer->menu()) menu->changeLeftNavViewWithYType(toGrid ? 2 : 1);
    drawer->setLeftSContentOffset(toGrid ? kGridMenuOffset : kListMenuOffset);
  }
}

// ---------------------------------------------------------------------------
// Update check

void SettingView::checkVersion() {
  checking_ = true;
  if (checkVersionBtn_) checkVersionBtn_->setEnabled(false);
  const uint64_t run = ++checkRun_;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  const bool sent = update_.check([weak, run](const platform::Result<std::optional<ClientOffer>>& offer) {
    auto self = std::static_pointer_cast<SettingView>(weak.lock());
    if (!self || self->checkRun_ != run || !self->checking_) return;
    if (offer && *offer) ClientUpdate::store(Session::current().updateCheck(), **offer);
    // A cancelled check has nothing to say.
    const bool cancelled = !offer && offer.error().is(platform::Error::Code::Cancelled);
    self->checkVersionDone(offer.ok(), offer || cancelled ? "" : offer.error().message());
  });
  // Without the server's version there is nothing to ask: the row is usable
  // again at once and nothing is shown.
  if (!sent) {
    checkVersionEnded();
    return;
  }
  // The page may be far away or not there at all: the person sees the check
  // running, and it ends by itself.
  checkHUD_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  checkHUD_->labelText = tr("Checking for updates");
  checkHUD_->removeFromSuperViewOnHide = true;
  checkHUD_->setNeedsLayout();
  checkBound_ = platform::Timer::scheduled(kCheckVersionBound, false, [weak, run](platform::Timer&) {
    auto self = std::static_pointer_cast<SettingView>(weak.lock());
    if (!self || self->checkRun_ != run || !self->checking_) return;
    ++self->checkRun_;  // the answer, should it still come, is not heard
    self->update_.cancel();
    self->checkVersionFailed(tr("The update server did not answer in time."));
  });
}

void SettingView::checkVersionFailed(const std::string& reason) {
  checkVersionEnded();
  if (reason.empty()) return;  // cancelled: nothing to say
  auto alert = platform::AlertView::make(tr("CheckVersion"), reason, {}, tr("OK"));
  alert->setTag(kCheckFailedAlertTag);
  alert->show();
}

void SettingView::checkVersionDone(bool answered, const std::string& reason) {
  if (!answered) {
    checkVersionFailed(reason);
    return;
  }
  const UpdateCheck& state = Session::current().updateCheck();
  if (state.resultCheckedClientVersion().empty()) {
    showVersionAlert("");
    return;
  }
  // The notes go into the alert, so they are fetched before it is built.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  update_.fetchNotes(state.resultCheckedClientLog(), [weak](const platform::Result<std::string>& notes) {
    if (auto self = std::static_pointer_cast<SettingView>(weak.lock()))
      self->showVersionAlert(notes ? *notes : tr("Change log unavailable"));
  });
}

void SettingView::showVersionAlert(const std::string& notes) {
  auto& state = Session::current().updateCheck();
  auto delegate = std::dynamic_pointer_cast<platform::AlertViewDelegate>(shared_from_this());
  platform::AlertView::Ptr alert;
  if (!state.resultCheckedClientVersion().empty()) {
    alert = platform::AlertView::make(tr("UpdateVersion"), ClientUpdate::message(state, tr("Content"), notes),
                                      delegate, tr("Cancel"), {tr("Update"), tr("Never")});
    alert->setTag(kUpdateAlertTag);
  } else {
    alert = platform::AlertView::make(tr("CheckVersion"), tr("CurrentNew"), delegate, tr("Dismiss"), {tr("Never")});
    alert->setTag(kCurrentAlertTag);
  }
  alert->show();
  ClientUpdate::clearShown(state);
  checkVersionEnded();
}

void SettingView::checkVersionEnded() {
  checking_ = false;
  if (checkBound_) checkBound_->invalidate();
  checkBound_.reset();
  if (checkHUD_) checkHUD_->hide(false);
  if (checkVersionBtn_) checkVersionBtn_->setEnabled(true);
}

void SettingView::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (alert.tag() != kUpdateAlertTag && alert.tag() != kCurrentAlertTag) return;
  auto& data = Session::current();
  // Any answer but "Never" has the home check again at the next login.
  data.settings().setClientCheckVersionPolicy("0");
  if (alert.tag() == kUpdateAlertTag) {
    if (index == 1)
      (void)platform::Application::shared().openURL(data.updateCheck().resultCheckedClientURL());  // recorded or handed on
    else if (index == 2)
      data.settings().setClientCheckVersionPolicy("1");
  } else if (index == 1) {
    data.settings().setClientCheckVersionPolicy("1");
  }
  // Kept for this run when the file cannot be written; asked again after
  // the next start.
  (void)data.saveClientData();
}

}  // namespace nimbra
