// The personal centre: start, header, date line, quick-create bar, the
// button maker and the taps. The function area and the counts are in
// RightViewControllerFunctions.cpp, the sign road and the user details in
// RightViewControllerSign.cpp.
#include "home/RightViewController.h"

#include <algorithm>
#include <utility>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/services/Chat.h"
#include "home/services/Content.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "widgets/MyNavBar.h"
#include "widgets/ServerImage.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::Rect;
using platform::Value;
using platform::View;

namespace {

constexpr const char* kFont = "MicrosoftYaHei";
const Color kAvatarBorder = Color::rgba(0.21, 0.48, 0.49, 1);
const Color kBarBackground = Color::rgba(0.2, 0.4, 0.48, 0.5);
const Color kRowText = Color::rgb255(60, 68, 68);
const Color kCountGrey = Color::rgba(175 / 255.0, 175 / 255.0, 175 / 255.0, 1);

bool systemFrom7() { return platform::Screen::systemMajorVersion() >= 7; }

std::shared_ptr<platform::Label> makeLabel(const Rect& frame, const platform::Font& font, const Color& colour) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(font);
  label->setTextColor(colour);
  label->setBackgroundColor(Color::clear());
  label->setUserInteractionEnabled(false);
  return label;
}

}  // namespace

// The panel is made by class name for the session of the login it shows.
RightViewController::RightViewController() : quickCreate_(Session::current()) {
  // The model lives and dies with the panel: its callbacks never outlive it.
  centre_.onUser = [this](const platform::Result<void>& loaded) {
    userLoaded(loaded);
    // A new entry tapped before the user was known waits for this load; a
    // failure has been said under the name, and the next tap asks again.
    if (std::exchange(askingUserForSchedule_, false) && loaded &&
        !Session::current().login().resultServerCurrentId().empty())
      newScheduleForMe();
  };
  centre_.onSignState = [this] { showSignState(); };
  centre_.onSigned = [this](const platform::Result<centre::SignAnswer>& answer) { signEnded(answer); };
  // A count that did not come leaves its row as it was.
  centre_.onCount = [this](const std::string& category, const platform::Result<std::string>& text) {
    if (text) showCount(category, *text);
  };
}

RightViewController::~RightViewController() = default;

std::shared_ptr<RightViewController> RightViewController::self() {
  return std::static_pointer_cast<RightViewController>(shared_from_this());
}

void RightViewController::loadView() { setView(std::make_shared<View>(platform::Screen::bounds())); }

// ---------------------------------------------------------------------------
// Start

void RightViewController::viewDidLoad() {
  auto background = std::make_shared<platform::ImageView>(view()->bounds());
  background->setImage(Image::named("work_center_left_bg"));
  background->setContentMode(platform::ContentMode::ScaleToFill);
  background->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  background->setUserInteractionEnabled(false);
  background_ = background;
  view()->addSubview(background_);

  startQuickCreateRequest();

  NetAccess& net = NetAccess::sharedNetAccess();
  if (auto lists = services::Registry::get<services::PersonLists>()) {
    lists->getOrgArraAndPersonArrayFromCache(true);
    lists->getWorkMateArrayAndsubordinateArrayWithmyID("", true);
    lists->getWorkFlowArray();
  }
  centre_.loadUser();
  net.defineModuleDict();

  displayFunctionViewWithModule(Value{{"module", "home"}}, {});
}

void RightViewController::startQuickCreateRequest() {
  std::weak_ptr<RightViewController> weak = self();
  quickCreate_.load([weak](platform::Result<void> loaded) {
    auto panel = weak.lock();
    if (!panel) return;
    // Any page the server sent with a success status builds the bar; one
    // that holds no list builds an empty one.
    if (loaded) panel->createRightClickView();
    else panel->requestRightClickDataFailed();
  });
}

void RightViewController::requestRightClickDataFinished(const Value& reply) {
  quickCreate_.take(reply);
  createRightClickView();
}

void RightViewController::requestRightClickDataFailed() {
  // No bar: the panel goes on without quick-create entries.
}

void RightViewController::createRightClickView() {
  if (createNewView_) createNewView_->removeFromSuperview();
  // The entries keep their width and the bar ends at the screen's edge:
  // more entries than fit scroll sideways rather than lie off the screen.
  auto bar = std::make_shared<platform::ScrollView>(
      Rect(40, systemFrom7() ? 125 : 105, platform::Screen::width() - 40, 65));
  const auto& entries = quickCreate_.entries();
  bar->setContentSize(platform::Size(56.0 * static_cast<double>(entries.size()), 65));
  bar->showsHorizontalScrollIndicator = false;
  createNewView_ = bar;
  createNewView_->setBackgroundColor(kBarBackground);
  for (size_t i = 0; i < entries.size(); ++i) {
    const QuickCreateEntry& entry = entries[i];
    // Five pictures for five entries; every later entry takes the fifth.
    const int picture = i < 5 ? static_cast<int>(i) + 1 : 5;
    auto button = createButtonWithFrame(Rect(56.0 * i, 5, 56, 60), "createnew00" + std::to_string(picture),
                                        entry.title, kQuickCreateFirstTag + static_cast<int>(i),
                                        kQuickCreate);
    createNewView_->addSubview(button);
    auto separator = std::make_shared<View>(Rect(56.0 * (i + 1), 10, 0.5, 26));
    separator->setBackgroundColor(Color::white());
    separator->setAlpha(0.6);
    createNewView_->addSubview(separator);
  }
  view()->addSubview(createNewView_);
}

// ---------------------------------------------------------------------------
// Header and date line

void RightViewController::createHeaderView() {
  if (headerView_) headerView_->removeFromSuperview();
  headerTaps_.clear();
  Session& data = Session::current();
  // To the screen's edge, not past it.
  headerView_ = std::make_shared<View>(Rect(40, systemFrom7() ? 20 : 0, platform::Screen::width() - 40, 105));

  auto picture = std::make_shared<platform::ImageView>(Rect(19, 25, 60, 60));
  picture->layer().cornerRadius = 30;
  picture->layer().borderWidth = 1.5;
  picture->layer().borderColor = kAvatarBorder;
  picture->setClipsToBounds(true);
  headerView_->addSubview(picture);
  setImageWithURL(picture, data.login().resultServerHeaderUrl(), Image::named("main_user_avatar"), false, false);

  std::weak_ptr<RightViewController> weak = self();
  auto tap = platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
    if (auto panel = weak.lock()) panel->myheaderclick();
  });
  platform::addGestureRecognizer(headerView_, tap);

  const std::string& name = data.login().resultServerCurrentName();
  nameLabel_ = makeLabel(Rect(95, 35, 150, 20), platform::Font::named(kFont, 13), Color::white());
  nameLabel_->setText(name.empty() ? platform::localizedString("Personal information request failed") : name);
  headerView_->addSubview(nameLabel_);

  // Why there is no name: under the date, left of the sign button, in
  // three short lines at most.
  reasonLabel_ = makeLabel(Rect(95, 72, 122, 33), platform::Font::named(kFont, 9), Color::white(0.85));
  reasonLabel_->setNumberOfLines(3);
  reasonLabel_->setText(name.empty() ? userFailure_ : "");
  reasonLabel_->setHidden(!name.empty() || userFailure_.empty());
  headerView_->addSubview(reasonLabel_);

  datelabel_ = makeLabel(Rect(95, 55, 150, 20), platform::Font::named(kFont, 10), Color::white());
  headerView_->addSubview(datelabel_);

  signWork_ = createButtonWithFrame(Rect(220, 33, 56, 60), "r_sign", platform::localizedString("Sign out"), kSignTag,
                                    kSign);
  signWork_->setHidden(true);
  headerView_->addSubview(signWork_);

  view()->addSubview(headerView_);
  getSignStatus();
}

std::string RightViewController::getCurrentData() const {
  return dateLine(platform::Clock::now(), Session::current().identity().clientLanguage());
}

std::string RightViewController::dateLine(double time, const std::string& language) {
  const platform::dates::Components day = platform::dates::components(time);
  // Our client language is the device's ("zh"); the phone called the same
  // language "zh-Hans" or "zh-Hant". Either is Chinese.
  const bool chinese = language == "zh" || platform::startsWith(language, "zh-") ||
                       platform::startsWith(language, "zh_");
  static const char* const kChineseWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                                 "星期四", "星期五", "星期六"};
  static const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                        "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
  const int weekday = std::clamp(day.weekday, 1, 7) - 1;
  const int month = std::clamp(day.month, 1, 12) - 1;
  if (chinese) {
    return std::to_string(day.year) + "年" + std::to_string(day.month) + "月" + std::to_string(day.day) + "日  " +
           kChineseWeekdays[weekday];
  }
  return std::string(kMonths[month]) + " " + std::to_string(day.day) + ". " + std::to_string(day.year) + "  " +
         kWeekdays[weekday];
}

void RightViewController::getSignStatus() {
  if (datelabel_) datelabel_->setText(getCurrentData());
  centre_.loadSignState();
}

void RightViewController::reloadUserInfo() {
  if (Session::current().login().resultServerCurrentName().empty()) centre_.loadUser();
}

// ---------------------------------------------------------------------------
// Buttons

std::shared_ptr<Button> RightViewController::createButtonWithFrame(const Rect& frame, const std::string& image,
                                                                   const std::string& title, int tag, int type) {
  auto button = std::make_shared<Button>(frame);
  button->setTag(tag);
  const double h = frame.size.height, w = frame.size.width;

  auto imageView = std::make_shared<platform::ImageView>(Rect((h - 26) / 2, 5, 26, 26));
  imageView->setTag(kImageTag);
  imageView->setUserInteractionEnabled(false);
  if (!image.empty()) imageView->setImage(Image::named(image));
  button->addSubview(imageView);

  auto label = makeLabel(Rect(0, 40, w, 15), platform::Font::named(kFont, 11), Color::white());
  label->setTag(kTitleTag);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setText(title);
  button->addSubview(label);

  switch (type) {
    case kSign:
      imageView->setFrame(Rect(12, 3, 30, 30));
      label->setFrame(Rect(12, 35, 30, 15));
      // Made for two Chinese characters: longer words shrink to fit.
      label->setAdjustsFontSizeToFitWidth(true);
      label->setMinimumScaleFactor(0.5);
      break;
    case kRow: {
      button->setBackgroundImage(platform::Image::withColor(Color::white(0.85), {1, 1}),
                                 platform::ControlState::Highlighted);
      button->setBackgroundColor(Color::white());
      imageView->setFrame(Rect(28, (h - 26) / 2, 26, 26));
      const platform::Font font = platform::Font::named(kFont, 15);
      label->setFont(font);
      label->setTextColor(kRowText);
      label->setTextAlignment(platform::TextAlignment::Left);
      const double width = platform::boundingSize(title, font, 100000).width;
      label->setFrame(Rect(70, 7, width + 10, 31));
      auto count = makeLabel(Rect(220, 7, 50, 31), platform::Font::named(kFont, 12), kCountGrey);
      count->setTag(kCountTag);
      count->setTextAlignment(platform::TextAlignment::Center);
      button->addSubview(count);
      break;
    }
    case kSystem:
      imageView->setFrame(Rect(0, 10, 26, 26));
      label->setFrame(Rect(30, 10, 30, 26));
      label->setTextColor(kCountGrey);
      label->setAdjustsFontSizeToFitWidth(true);
      label->setMinimumScaleFactor(0.5);
      break;
    default:
      break;
  }
  addTap(button, tag);
  return button;
}

void RightViewController::addTap(const View::Ptr& view, int tag) {
  std::weak_ptr<RightViewController> weak = self();
  std::weak_ptr<View> weakView = view;
  auto tap = platform::TapGestureRecognizer::make([weak, weakView](platform::GestureRecognizer&) {
    auto panel = weak.lock();
    auto tapped = weakView.lock();
    // The tag of the tapped view decides, as it stands at the tap.
    if (panel && tapped) panel->btnClick(static_cast<int>(tapped->tag()));
  });
  platform::addGestureRecognizer(view, tap);
}

// ---------------------------------------------------------------------------
// Taps

void RightViewController::btnClick(int tag) {
  // Every matching check runs, in this order.
  if (tag >= kQuickCreateFirstTag) openQuickCreate(static_cast<size_t>(tag - kQuickCreateFirstTag));
  if (tag == kBeConcernedTag) pushScreen(services::classname::kAttentionMeViewController);
  if (tag == kWriteBlogTag) pushScreen(services::classname::kNewBlogViewController);
  if (tag == kMyConcernedTag || tag == kMyconcernedRowTag) pushScreen(services::classname::kMyAttentionViewController);
  if (tag == kSystemTag) pushScreen(services::classname::kSettingView);
  if (tag == kSignTag) startSign();
  if (tag == kNewScheduleTag) newScheduleForMe();
  const Value menus = mailFucDict_.is_object() ? mailFucDict_.value("menuarray", Value()) : Value();
  if (menus.is_array() && tag >= kWebMenuFirstTag && tag <= kWebMenuFirstTag - 1 + static_cast<int>(menus.size()))
    openWebMenuEntry(static_cast<size_t>(tag - kWebMenuFirstTag));
  if (tag == kProcessAlertTag) pushScreen(services::classname::kWorkFlowSettingViewController);
  // The micro-blog category (215) shows its count but is not chosen.
  if (tag >= kCategoryTagBase + 1 && tag <= kCategoryTagBase + 4) chooseCategory(tag);
}

// The schedule form on a new entry for the user, through the registered
// schedule page; without one nothing opens. Right after login the user's
// id may not have come yet: it is asked for first, and without it no form
// opens (an entry without its recipient would be filed under no one).
// True when the form opened, or opens once the id has come. The id is the
// panel's own load of the user's details (its model's), so a failure is
// said under the name like any other. A tap while that load is out is the
// same wish: it joins the load, or a second form would open over the first
// when the id comes.
bool RightViewController::newScheduleForMe() {
  Session& data = Session::current();
  if (data.login().resultServerCurrentId().empty()) {
    askingUserForSchedule_ = true;
    // A load cut off (a logout) is heard by nobody: the next tap starts one.
    if (!centre_.loadingUser()) centre_.loadUser();
    return true;
  }
  auto pages = services::Registry::get<services::SchedulePage>();
  auto schedule = pages ? pages->schedulePage() : nullptr;
  if (!schedule) {
    // No schedule page yet (the centre shows the work centre): the schedule
    // module is opened in the centre first, so the form has its page and
    // the user lands on the schedule when the form closes.
    const Value& modules = data.login().resultServerModules();
    const auto entry = modules.is_array() ? std::find_if(modules.begin(), modules.end(),
                                                         [](const Value& m) {
                                                           return m.is_object() &&
                                                                  platform::stringOf(m, "module") == kScheduleModule;
                                                         })
                                          : modules.end();
    auto drawer = services::Registry::get<services::SideDrawer>();
    if (modules.is_array() && entry != modules.end() && drawer) {
      drawer->openModule(*entry);
      schedule = pages ? pages->schedulePage() : nullptr;
    }
  }
  if (!schedule) return false;
  data.scheduleHandOver().setToUserName(data.login().resultServerCurrentName());
  data.scheduleHandOver().setToUserId(data.login().resultServerCurrentId());
  schedule->addSchedule();
  return true;
}

bool RightViewController::namesNewSchedule(const std::string& address) {
  const auto parsed = platform::url::parse(address);
  if (!parsed) return false;
  std::string module, detail;
  for (const auto& [key, value] : parsed->queryItems()) {
    if (key == "module") module = value;
    if (key == "detailid") detail = value;
  }
  return module == kScheduleModule && detail.empty();
}

void RightViewController::openChatContacts() {
  Session& data = Session::current();
  if (data.config().orginOrlithServer().find("|true") == std::string::npos) return;
  if (!platform::ClassRegistry::shared().has(services::classname::kPersonListViewController)) return;
  const Value& modules = data.login().resultServerModules();
  if (!modules.is_array()) return;
  const auto chat = std::find_if(modules.begin(), modules.end(), [](const Value& m) {
    return m.is_object() && platform::stringOf(m, "module") == "12";
  });
  if (chat == modules.end()) return;
  auto drawer = services::Registry::get<services::SideDrawer>();
  if (!drawer) return;
  drawer->openModule(*chat);
  auto pages = services::Registry::get<services::ChatHomePage>();
  if (auto chatHome = pages ? pages->chatHome() : nullptr) chatHome->itemBarlable(1, 1);
}

void RightViewController::closeDrawer() {
  if (auto drawer = services::Registry::get<services::SideDrawer>()) drawer->closeSideBar();
}

void RightViewController::pushScreen(const char* name) {
  auto screen = platform::ClassRegistry::shared().create<platform::ViewController>(name);
  auto navigation = navigationController();
  if (!screen || !navigation) return;
  navigation->pushViewController(screen, true);
}

void RightViewController::openQuickCreate(size_t index) {
  const auto& entries = quickCreate_.entries();
  if (index >= entries.size()) return;
  const QuickCreateEntry entry = entries[index];
  const std::string address =
      Session::current().textOf(WorkCenterUtility::getURLWithNoClientDoString(entry.url));
  // A new entry of the schedule module opens the schedule's own form: a
  // page's form would reach neither the schedule store nor the reminders.
  if (namesNewSchedule(address) && newScheduleForMe()) {
    closeDrawer();
    return;
  }
  auto page = platform::ClassRegistry::shared().create<services::ServerPage>(services::classname::kWebViewController);
  if (!page) return;
  page->setUrl(address);
  std::weak_ptr<RightViewController> weak = self();
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, platform::Screen::width(), 44), nullptr, nullptr,
                                     entry.title, [weak](platform::Control&) {
                                       if (auto panel = weak.lock()) panel->dismissController();
                                     });
  page->setMyNavBar(bar);
  auto controller = page->viewController();
  controller->view()->addSubview(bar);
  webviewController_ = page;
  (void)presentViewController(controller, true, [] { closeDrawer(); });
}

void RightViewController::dismissController() {
  if (webviewController_) webviewController_->viewController()->dismissViewController(true);
}

void RightViewController::openWebMenuEntry(size_t index) {
  const Value menus = mailFucDict_.value("menuarray", Value::array());
  if (index >= menus.size() || !mailFucWeb_) return;
  mailFucWeb_->loadURL(Session::current().textOf(
      WorkCenterUtility::getURLWithNoClientDoString(platform::stringOf(menus[index], "url"))));
  closeDrawer();
}

void RightViewController::chooseCategory(int tag) {
  closeDrawer();
  if (auto drawer = services::Registry::get<services::SideDrawer>()) drawer->workCentreToFirstPage();
  auto area = functionView_;
  auto scroll = area ? area->viewWithTag(kCategoryScrollTag) : nullptr;
  if (!scroll) return;
  if (tag == tempTag_) {
    if (auto row = scroll->viewWithTag(tag))
      if (auto mark = row->viewWithTag(kMarkTag)) mark->setHidden(true);
    tempTag_ = kNoCategory;
    return;
  }
  for (const View::Ptr& row : scroll->subviews())
    if (auto mark = row->viewWithTag(kMarkTag); mark && row != mark) mark->setHidden(true);
  if (auto row = scroll->viewWithTag(tag))
    if (auto mark = row->viewWithTag(kMarkTag)) mark->setHidden(false);
  tempTag_ = tag;
}

void RightViewController::myheaderclick() {
  auto navigation = navigationController();
  auto page = platform::ClassRegistry::shared().create<services::ServerPage>(services::classname::kWebViewController);
  if (!page || !navigation) return;
  page->setUrl(Session::current().textOf(WorkCenterUtility::getURLWithNoClientDoString(kUserCenterPath)));
  std::weak_ptr<RightViewController> weak = self();
  auto bar = MyNavBar::initWithBackBarFrame(Rect(0, 20, platform::Screen::width(), 64), kUserCenterTitle,
                                            [weak](platform::Control&) {
                                              if (auto panel = weak.lock()) panel->clickBack();
                                            },
                                            false);
  page->setMyNavBar(bar);
  page->viewController()->view()->addSubview(bar);
  navigation->pushViewController(page->viewController(), true);
}

void RightViewController::clickBack() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace nimbra
