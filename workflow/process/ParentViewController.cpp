/*
 * Runs the screen of one request: it builds the title bar, the tabs and the operation bar and
 * passes control between them, the opinion panel and the submission's answer. The tabs reach it
 * through its channel or as their ProcessHost, and the model holds the form's answers, operations
 * and load markers they share. An operation's press first tells the model which opinion goes
 * along, then runs through PressSteps. A static list keeps a screen alive from viewWillAppear
 * until it closes or leaves the window, so callbacks hold it weakly and closing code keeps a
 * strong pointer of its own.
 */
#include "workflow/process/ParentViewController.h"

#include <algorithm>

#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "widgets/AlertView.h"
#include "widgets/MyBackButton.h"
#include "workflow/chart/ProcessViewController.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/parts/SubmitView.h"
#include "workflow/parts/WorkflowNotifications.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/status/AttachmentsViewController.h"
#include "workflow/status/StateViewController.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

const Color kTitleBlue = Color::rgb255(1, 122, 253);
// Marks the strip behind the status bar. Finding a view with this tag tells viewWillAppear that
// the other views have already been moved down.
constexpr int64_t kStatusStripTag = -10000;

// Screens shown now: each keeps itself alive until it closes, whatever
// else holds it.
std::vector<std::shared_ptr<ParentViewController>>& shownScreens() {
  static std::vector<std::shared_ptr<ParentViewController>> screens;
  return screens;
}

}  // namespace

ParentViewController::ParentViewController() = default;
ParentViewController::~ParentViewController() = default;

// Needs a shared_ptr owner, so it cannot be used in the constructor or the destructor.
std::shared_ptr<ParentViewController> ParentViewController::self() {
  return std::static_pointer_cast<ParentViewController>(shared_from_this());
}

size_t ParentViewController::shownCount() { return shownScreens().size(); }

// Once the view is built, the frame comes from contentView and so includes the shift below the
// status bar made at the first appearance. Before that, the host's general frame has to do.
platform::Rect ParentViewController::tabFrame() const {
  if (contentView) return contentView->frame();
  return ProcessHost::tabFrameIn(nullptr);
}

namespace {

// The tab list's choices, handed to its screen.
class TabListChoice : public PopoverViewDelegate {
 public:
  // The screen owns this object through tabListDelegate_, so a strong pointer back would keep both
  // alive for ever.
  explicit TabListChoice(std::weak_ptr<ParentViewController> screen) : screen_(std::move(screen)) {}
  void didSelectRow(int row, const std::string& groupName) override {
    if (auto s = screen_.lock()) s->didSelectRow(row, groupName);
  }

 private:
  std::weak_ptr<ParentViewController> screen_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Building the view

void ParentViewController::loadView() {
  auto v = std::make_shared<platform::View>(Rect(0, 0, Screen::width(), Screen::height()));
  v->setBackgroundColor(Color::white());
  setView(v);
}

void ParentViewController::viewDidLoad() {
  const double W = Screen::width(), H = Screen::height();
  observeNotifications();
  media = ProcessMedia::make(std::static_pointer_cast<ProcessMediaHost>(self()));
  media->observe();
  std::weak_ptr<ParentViewController> weak = self();
  more = std::make_shared<MoreList>([weak]() -> const std::vector<OperationEntry>& {
    // The list takes a reference, so a screen that is gone must still answer with a vector that
    // outlives the call.
    static const std::vector<OperationEntry> none;
    auto s = weak.lock();
    return s ? s->model.operationArr : none;
  },
                                    [weak](int row) {
                                      auto s = weak.lock();
                                      if (!s) return;
                                      const auto& entries = s->model.operationArr;
                                      // The first three operations have buttons of their own, so
                                      // row 0 is entry 3: with five operations, rows 0 and 1 stand
                                      // for entries 3 and 4. The model is told of the press before
                                      // chooseMoreRow() runs it, and only when the row has an
                                      // entry.
                                      const size_t index = static_cast<size_t>(row) + 3;
                                      if (row >= 0 && index < entries.size())
                                        s->model.pressing(opinionOfPress(s->handOver(), entries[index].callback));
                                      chooseMoreRow(s->model.operationArr, row, s->pressSteps());
                                    });
  buildTitleBar(W);
  model.markers = LoadMarkers{};

  // The bar ends 20 points above the bottom here (H - 75.5 + 55.5 = H - 20). viewWillAppear then
  // moves it down by the status bar's height, so with a bar of 20 points it meets the lower edge.
  toolBarView = std::make_shared<platform::ImageView>(Rect(0, H - 75.5, W, 55.5));
  toolBarView->setUserInteractionEnabled(true);
  toolBarView->setImage(platform::Image::named("bottom-bg"));
  buildLoadingOverlay();
  buildTabs();

  contentView = std::make_shared<platform::View>(ProcessHost::tabFrameIn(nullptr));
  // view() builds the view of every tab already at this point, but only the form's is put on the
  // screen; resetItemLabel() adds another one when it is chosen.
  for (const auto& tab : controllers) tab->tabController()->view()->setFrame(contentView->bounds());
  contentView->addSubview(menuVC->view());
  view()->addSubview(contentView);
  view()->addSubview(toolBarView);
}

void ParentViewController::buildTitleBar(double W) {
  auto v = view();
  const double w = v->bounds().width();
  auto bar = std::make_shared<platform::ImageView>(Rect(0, 0, W, 44));
  bar->setBackgroundColor(kTitleBlue);
  v->addSubview(bar);

  auto back = MyBackButton::buttonWithType();
  back->setFrame(Rect(0, 0, 54, 44));
  back->setBackgroundColor(kTitleBlue);
  std::weak_ptr<ParentViewController> weak = self();
  controls_ += back->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->goMainView();
      },
      platform::ControlEvent::TouchUpInside);
  v->addSubview(back);

  titleBtn = platform::Button::create();
  titleBtn->setBackgroundColor(Color::clear());
  titleBtn->setTitle(platform::localizedString("Process Form"));
  titleBtn->setTitleColor(Color::white());
  titleBtn->titleLabel()->setFont(platform::Font::named("MicrosoftYaHei", 19));
  // The tab names of some languages are longer than the button.
  titleBtn->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  titleBtn->titleLabel()->setMinimumScaleFactor(0.6);
  // Placed from the right edge: on a view 320 points wide the title runs from 115 to 215, and the
  // arrow starts where it ends.
  titleBtn->setFrame(Rect(w - 205, 7, 100, 30));
  // The title opens the tab list once the form has loaded.
  controls_ += titleBtn->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->titleTapped();
      },
      platform::ControlEvent::TouchUpInside);
  v->addSubview(titleBtn);

  navImageView = std::make_shared<platform::ImageView>(Rect(titleBtn->frame().maxX(), 19, 7.5, 6));
  navImageView->setImage(platform::Image::named("navigationbar_arrow_down"));
  v->addSubview(navImageView);

  pointView = std::make_shared<platform::ImageView>(Rect((w - 12) / 2, 37, 12, 8));
  pointView->setImage(platform::Image::named("popmenu"));
  pointView->setHidden(true);
  v->addSubview(pointView);
}

void ParentViewController::buildLoadingOverlay() {
  auto v = view();
  const double w = v->bounds().width(), h = v->bounds().height();
  // Starts 20 points too high and is 20 points taller because viewWillAppear moves it down with
  // the rest: after a shift of 20 it runs from 0 to h + 20 and covers the status strip as well.
  loadingView = std::make_shared<platform::View>(Rect(0, -20, w, h + 20));
  loadingView->setBackgroundColor(Color::rgba(0, 0, 0, 0.15));
  auto box = std::make_shared<platform::ImageView>(Rect((w - 250) / 2, (h - 65) / 2, 250, 65));
  box->setImage(platform::Image::named("loading_bg"));
  box->setBackgroundColor(Color::clear());
  box->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleRightMargin |
                           platform::Autoresizing::FlexibleTopMargin | platform::Autoresizing::FlexibleBottomMargin);
  loadingView->addSubview(box);
  loadingLabel = std::make_shared<platform::Label>(Rect(30, 0, 220, 60));
  loadingLabel->setBackgroundColor(Color::clear());
  loadingLabel->setFont(platform::Font::named("Helvetica-Bold", 14));
  loadingLabel->setTextColor(Color::black());
  loadingLabel->setTextAlignment(platform::TextAlignment::Center);
  loadingLabel->setText(platform::localizedString("Loading"));
  box->addSubview(loadingLabel);
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(26, 18, 24, 24));
  spinner->startAnimating();
  box->addSubview(spinner);
  loadingView->setHidden(true);
  v->addSubview(loadingView);
}

void ParentViewController::buildTabs() {
  // The screen owns its tabs, so they get it weakly; a strong host would make a cycle.
  std::weak_ptr<ProcessHost> host = std::static_pointer_cast<ProcessHost>(self());
  menuVC = std::make_shared<MenuViewController>();
  menuVC->setHost(host);
  menuVC->setWebURL(model.webURL());
  auto chartTab = std::make_shared<ProcessViewController>();
  chartTab->setHost(host);
  auto stateTab = std::make_shared<StateViewController>();
  stateTab->setHost(host);
  auto attachmentsTab = std::make_shared<AttachmentsViewController>();
  attachmentsTab->setHost(host);
  // The order is fixed: resetItemLabel() uses a ProcessTabIndex as the position in this vector,
  // and dismissAll() picks tabs by position too.
  controllers = {menuVC, chartTab, stateTab, attachmentsTab};
}

void ParentViewController::viewWillAppear(bool) {
  view()->setAlpha(1);
  reviewY = 20;
  auto& shown = shownScreens();
  // A screen can appear more than once, for instance when something presented over it closes. The
  // search keeps it to one entry, so shownCount() counts screens and not appearances.
  if (std::find(shown.begin(), shown.end(), self()) == shown.end()) shown.push_back(self());
  if (view()->viewWithTag(kStatusStripTag)) return;
  // Below the status bar, once.
  const double bar = Screen::statusBarHeight();
  for (const auto& sub : view()->subviews()) {
    Rect f = sub->frame();
    f.origin.y += bar;
    sub->setFrame(f);
  }
  // Added after the loop, so that the strip itself stays at the top. Views added later, such as
  // the tab list and the "More" cover, get no shift and must reckon with the status bar
  // themselves.
  auto strip = std::make_shared<platform::View>(Rect(0, 0, Screen::width(), bar));
  strip->setTag(kStatusStripTag);
  strip->setBackgroundColor(kTitleBlue);
  view()->addSubview(strip);
}

void ParentViewController::viewDidDisappear(bool) {
  // Off the window for good (a logout cleared it): nothing shows it any
  // more. Under its own next step it is still shown.
  if (presentedViewController() || platform::isInVisibleWindow(view().get())) return;
  auto& shown = shownScreens();
  auto keep = shared_from_this();  // until this call returns
  shown.erase(std::remove(shown.begin(), shown.end(), keep), shown.end());
}

// ---------------------------------------------------------------------------
// Notifications

void ParentViewController::observeNotifications() {
  std::weak_ptr<ParentViewController> weak = self();
  using Handler = void (*)(ParentViewController&, const Value&);
  // The screen's own channel: what its tabs, its panel and itself post.
  auto on = [&](const char* name, Handler handler) {
    // The screen is locked anew at each post and stays alive while the handler runs. dismissAll()
    // cancels these subscriptions, so a post that comes after closing does nothing here.
    observers_ += channel_->observe(name, [weak, handler](const Value& info) {
      if (auto s = weak.lock()) handler(*s, info);
    });
  };
  on(note::kHasAttachments, [](ParentViewController& s, const Value&) { s.hasAttachments(); });
  on(note::kHasNoAttachments, [](ParentViewController& s, const Value&) { s.hasNoAttachments(); });
  on(note::kShowLoadingView, [](ParentViewController& s, const Value& info) { s.showLoadingView(info); });
  on(note::kHideLoadingView, [](ParentViewController& s, const Value&) {
    if (s.loadingView) s.loadingView->setHidden(true);
  });
  on(note::kShowNextProcess, [](ParentViewController& s, const Value& info) { s.showNextProcess(info); });
  on(note::kShowSignature, [](ParentViewController& s, const Value&) { s.showSignature(); });
}

void ParentViewController::showLoadingView(const Value& info) {
  if (!loadingView) return;
  // viewDidLoad adds contentView and the operation bar after the overlay, so without this it would
  // show beneath them.
  view()->bringSubviewToFront(loadingView);
  // Without a label the overlay keeps the text of its last showing.
  const std::string label = info.is_object() && info.contains("label") && info["label"].is_string()
                                ? info["label"].get<std::string>()
                                : "";
  if (!label.empty()) loadingLabel->setText(label);
  loadingView->setHidden(false);
}

// The next step is a screen of its own presented over this one, which stays in the shown list
// meanwhile because viewDidDisappear finds a presented controller.
void ParentViewController::showNextProcess(const Value& info) {
  auto next = std::make_shared<NextProcessViewController>();
  next->setWebURL(platform::stringOf(info, "webURL"));
  presentedNext_ = next;
  (void)presentViewController(next, true);
}

void ParentViewController::hasAttachments() {
  model.hasAttachments = true;
  if (titleBtn) titleBtn->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Tab list and tabs

void ParentViewController::titleTapped() {
  // The failure text asks for this: a tap on the title loads the form again.
  if (menuVC && menuVC->loadLab() && !menuVC->timer()) {
    // A label with a timer is the loading text, still cycling; a label without one is the failure
    // text. Only the second reloads, so a tap during a load does not start another.
    menuVC->loadMenuWebView();
    return;
  }
  // Any other size than four or three leaves the list closed.
  const int entries = model.titleListSize();
  if (entries == 4) showItems();
  else if (entries == 3) showItems3();
}

void ParentViewController::showItems() { showTabList(4); }
void ParentViewController::showItems3() { showTabList(3); }

void ParentViewController::showTabList(int entries) {
  const double w = view()->bounds().width();
  navImageView->setImage(platform::Image::named("navigationbar_arrow_up"));
  if (!popOverview) {
    // The list keeps the entries it was first built with.
    std::vector<std::string> names;
    for (const auto& key : ProcessModel::tabListEntries(entries == 4)) names.push_back(platform::localizedString(key));
    // 35 points a row: four entries make 140, three make 105.
    const double height = entries == 4 ? 140 : 105;
    // The list is built after the other views were shifted, so its top counts the status bar in:
    // 44 for the title bar and 20 above it make 64.
    popOverview = PopoverView::initWithFrame(Rect((w - 190) / 2, 64, 190, height), view(), names);
    // Held in a member so that it lives as long as the screen, however the list itself keeps its
    // delegate.
    tabListDelegate_ = std::make_shared<TabListChoice>(self());
    popOverview->delegate = tabListDelegate_;
    backView = std::make_shared<platform::View>(Rect(0, 0, 320, Screen::height()));
    backView->setBackgroundColor(Color::clear());
    backView->addSubview(popOverview);
    view()->addSubview(backView);
    model.tabListBuilt = entries;
  }
  // The loading overlay may have been raised since the list was last open, so the list goes to the
  // front at each opening and not just when it is built.
  view()->bringSubviewToFront(backView);
  backView->setHidden(false);
  popOverview->setHidden(false);
  pointView->setHidden(false);
  if (popOverview->tableView) popOverview->tableView->reloadData();
}

// Also called by touches that come before the list was ever opened, hence the checks. On a closed
// list it just sets the same state again.
void ParentViewController::closeTabList() {
  if (navImageView) navImageView->setImage(platform::Image::named("navigationbar_arrow_down"));
  if (pointView) pointView->setHidden(true);
  if (backView) backView->setHidden(true);
  if (popOverview) popOverview->setHidden(true);
}

void ParentViewController::didSelectRow(int, const std::string& groupName) {
  // The row number is left unused: the entry's name alone picks the tab, because a row only has a
  // meaning together with the size of the list it came from.
  const int index = ProcessModel::indexOfEntry(groupName);
  resetItemLabel(index);
  titleBtn->setTitle(groupName);
}

// Shows the tab at `index` and closes the list, which happens even when the index belongs to no
// tab (below 0 or above 3). Tabs that this choice stops are halted and taken off first; then the
// chosen view is added or raised, and it loads only if the model says it still needs to.
void ParentViewController::resetItemLabel(int index) {
  closeTabList();
  if (index < 0 || index > 3) return;
  for (ProcessTabIndex stopped : ProcessModel::tabsStoppedBy(index)) {
    auto& tab = controllers[static_cast<size_t>(stopped)];
    // Neither label nor timer means that no load is under way and none has failed. Such a tab
    // keeps its view in contentView, and coming back to it only raises that view.
    if (!tab->loadLab() && !tab->timer()) continue;
    tab->stopLoading();
    tab->tabController()->view()->removeFromSuperview();
  }
  const auto chosen = static_cast<ProcessTabIndex>(index);
  auto& tab = controllers[static_cast<size_t>(index)];
  auto tabView = tab->tabController()->view();
  if (tabView->superview() != contentView) contentView->addSubview(tabView);
  else contentView->bringSubviewToFront(tabView);
  if (model.needsLoad(chosen)) tab->load();
}

// ---------------------------------------------------------------------------
// Opinion panel, list, closing

void ParentViewController::handleProcessVC() {
  // The panel stays in handleVC once it is made, so handOver() can still ask it for the opinion
  // when an operation is pressed later, and a second opening shows the same panel.
  if (!handleVC) {
    // The form's answers of this moment: later loads do not reach the panel.
    const FormAnswers& a = model.answers;
    handleVC = std::make_shared<opinions::HandleProcessViewController>(a.isFormSignature, a.detail, a.isWrite);
    handleVC->host = std::static_pointer_cast<ProcessHost>(self());
    handleVC->phrases = a.phrases;
    if (isShowPDFView) handleVC->isShowPDFView = true;
    if (!handleVC->phrases.empty()) handleVC->loadPhrases();
  }
  handleVC->isPopup = "isPopup";
  handleVC->modalPresentationStyle = platform::ModalPresentationStyle::OverFullScreen;
  // The panel is already up, so it must not be presented a second time.
  if (presentedViewController() == handleVC) return;
  (void)presentViewController(handleVC, true);
}

// ---------------------------------------------------------------------------
// Operations

void ParentViewController::showOperationItem() {
  model.markers.itemIsLoaded = "itemIsLoaded";
  // The buttons' tags are positions in this vector (itemBtnPress() looks them up there), so the
  // list and the buttons have to be renewed together.
  model.operationArr = OperationBar::entriesOf(model.answers.operationDict);
  // Before viewDidLoad there is no bar to fill; the entries are stored all the same.
  if (!toolBarView) return;
  std::weak_ptr<ParentViewController> weak = self();
  operationButtons = buildOperationButtons(
      toolBarView, model.operationArr,
      [weak](int tag) {
        if (auto s = weak.lock()) s->itemBtnPress(tag);
      },
      controls_);
}

// Bundles what an operation's press may do to the screen, so that the code running it needs no
// pointer to the screen. Each step locks its own weak pointer, because a step may be called after
// the screen has closed; the screen's part is then left out. `opinionAsked` changes one thing
// only: whether OK on the page's message opens the opinion panel.
PressSteps ParentViewController::pressSteps(bool opinionAsked) {
  std::weak_ptr<ParentViewController> weak = self();
  PressSteps steps;
  // An empty text is also the answer when the form has no web view, so the caller cannot tell that
  // from a script that returned nothing.
  steps.evaluate = [weak](const std::string& script) -> std::string {
    auto s = weak.lock();
    return s && s->menuVC && s->menuVC->menuWebView ? s->menuVC->menuWebView->stringByEvaluatingJavaScript(script)
                                                     : std::string();
  };
  steps.removeCover = [weak] {
    if (auto s = weak.lock()) s->removeCover();
  };
  steps.toggleMore = [weak] {
    if (auto s = weak.lock()) s->toggleMore();
  };
  // What the page says is missing ("请填写签字意见") stays until it is read
  // and closed: the self-closing alert went in under a second. When it is
  // the opinion the form asked for, its OK leaves the person where it is
  // written.
  steps.showMessage = [weak, opinionAsked](const std::string& text) {
    // The form refused the press: no page follows it.
    if (auto s = weak.lock()) s->model.pressRefused();
    // The namespace matters: the plain AlertView used further down is another class, the one with
    // alertWithMessage().
    auto alert = platform::AlertView::make("", text, {}, platform::localizedString("OK"));
    if (opinionAsked)
      alert->onClick = [weak](platform::AlertView&, int) {
        if (auto s = weak.lock()) s->writeOpinion();
      };
    alert->show();
  };
  steps.showLoading = [weak] {
    // The post comes back to showLoadingView() through this screen's own observer.
    if (auto s = weak.lock())
      s->channel_->post(note::kShowLoadingView, Value{{"label", platform::localizedString("Processing date")}});
  };
  steps.closePanel = [weak] {
    auto s = weak.lock();
    if (s && s->handleVC) s->handleVC->goProcessVC();
  };
  return steps;
}

OpinionHandOver ParentViewController::handOver() const {
  OpinionHandOver handOver;
  // The opinion stays unset as long as no panel has been made. itemBtnPress() treats that and an
  // empty text alike, as nothing written yet.
  if (handleVC) handOver.opinion = handleVC->opinionText();
  handOver.paletteUploadkey = model.paletteUploadkey;
  handOver.speechUploadkey = model.speechUploadkey;
  handOver.imageStr = model.imageStr;
  return handOver;
}

void ParentViewController::itemBtnPress(int tag) {
  // Holds the screen until the press has run through, even if one of the steps closes it.
  auto keep = self();
  const OpinionHandOver handOver = this->handOver();
  // For example, isWrite "true" with a panel that was never opened: the opinion is unset,
  // value_or() makes it "", and the result is true. Any written text makes it false.
  const bool opinionAsked = model.answers.isWrite == "true" && handOver.opinion.value_or("").empty();
  // An operation's press (not the "More" button's) submits what it hands over.
  const auto& entries = model.operationArr;
  // The tag alone does not tell: with fewer than five entries there is no "More" button, and a tag
  // from kMoreTag on is an ordinary operation. Opening the list submits nothing, so the model must
  // not hear of a press then.
  const bool opensMore = tag >= OperationBar::kMoreTag && entries.size() >= 5;
  // Has to come before pressOperation(): if the page refuses the press, showMessage takes it back
  // with pressRefused(), which needs a press already noted.
  if (tag >= 0 && static_cast<size_t>(tag) < entries.size() && !opensMore)
    model.pressing(opinionOfPress(handOver, entries[static_cast<size_t>(tag)].callback));
  pressOperation(model.operationArr, tag, handOver, pressSteps(opinionAsked));
}

// handleProcessVC() comes first because it makes the panel if there is none; only then is there an
// opinion field to focus.
void ParentViewController::writeOpinion() {
  handleProcessVC();
  if (handleVC) handleVC->focusOpinion();
}

void ParentViewController::toggleMore() {
  if (more) more->toggle(view());
}

void ParentViewController::removeCover() {
  if (more) more->close();
}

void ParentViewController::touchesEnded(const platform::Touches& touches) {
  removeCover();
  closeTabList();
  platform::ViewController::touchesEnded(touches);
}

// The page is told through its own callback and its answer is dropped; without a web view the
// notification has no effect.
void ParentViewController::showSignature() {
  if (menuVC && menuVC->menuWebView) (void)menuVC->menuWebView->stringByEvaluatingJavaScript("getFormSignatureCallback();");
}

void ParentViewController::showSubmissionResult(const std::string& answer) {
  // goMainView() takes the screen off the shown list, which may have held its last strong pointer.
  // dismissAll() protects itself only until it returns, so without this the lines after it could
  // run on a destroyed object.
  auto keep = self();
  // Read before anything closes, because dismissAll() resets menuVC and with it the address used
  // here.
  const SubmissionResult result = readSubmissionResult(answer, menuVC ? menuVC->webURL : model.webURL());
  if (!result.success) {
    // The screen stays with the opinion, the panel and the uploads, so the
    // user can change them and press again.
    const std::string failed = platform::localizedString("Process failure");
    AlertView::alertWithMessage(result.reason.empty() ? failed : failed + "\n" + result.reason);
    return;
  }
  // The order counts: this screen clears its views away first, the follow-up then goes into the
  // window, and the message comes last. `result` is a local copy, so it outlasts the closing.
  goMainView();
  if (result.followUp) showFollowUp(*result.followUp);
  AlertView::alertWithMessage(platform::localizedString("Process success"));
}

void ParentViewController::showFollowUp(const Value& description) {
  platform::Window::Ptr window;
  if (auto delegate = platform::Application::shared().delegate()) window = delegate->window();
  if (!window) window = platform::Window::keyWindow();
  if (!window) return;
  auto next = std::make_shared<ParentViewController>();
  // The description must be in place before view() is called: loading the view runs buildTabs(),
  // which takes the form's address from the model.
  next->setDictionary(description);
  // This member does not keep the new screen for long, since its owner has just closed and may
  // soon be released. What keeps it is its entry in shownScreens(), made when it appears.
  followUp = next;
  // Without a transition and without "style": the request follows from the
  // submission, not from the list.
  window->addSubview(next->view());
}

// Goes to the application's default center and not to channel_, which carries only what belongs to
// this one screen.
void ParentViewController::refreshMiddleList() {
  platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshListByWeb, this,
                                                     model.refreshListInfo());
}

// Leaves with a refresh of the list, while goListView() leaves without one. The refresh is posted
// first, while the model has not been ended yet.
void ParentViewController::goMainView() {
  refreshMiddleList();
  dismissAll();
}

void ParentViewController::goListView() { dismissAll(); }

// Closes the screen for good. Requests, media and observers end before the views are taken apart,
// so no late answer or post meets a half-cleared screen. Afterwards menuVC is null and controllers
// is empty, so whatever a caller needs from them must be read before. Leaving the shown list comes
// last, as that may release the screen.
void ParentViewController::dismissAll() {
  // Only this screen's own requests: another screen's load goes on.
  model.end();
  if (media) media->end();
  observers_.cancelAll();
  if (menuVC) menuVC->stopLoading();
  // A next step lies over the screen it came from and leaves the stored style to that one; only
  // the first screen removes it.
  if (!isNextStep()) (void)platform::UserDefaults::standardUserDefaults().removeObjectForKey(services::kStyleDefaultsKey);
  // Asking isViewLoaded() first avoids building a view merely to remove it. The fourth tab is not
  // handled here; if its view was added, it goes with contentView below.
  for (size_t i = 0; i < controllers.size() && i < 3; ++i) {
    auto controller = controllers[i]->tabController();
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
  }
  if (isViewLoaded()) {
    // Walks a copy, because removeFromSuperview() changes the list of subviews during the loop.
    for (const auto& sub : std::vector<platform::View::Ptr>(view()->subviews())) sub->removeFromSuperview();
    view()->removeFromSuperview();
  }
  menuVC.reset();
  controllers.clear();
  auto& shown = shownScreens();
  auto keep = shared_from_this();  // until this call returns
  shown.erase(std::remove(shown.begin(), shown.end(), keep), shown.end());
}

void ParentViewController::showPDFView(const std::string& fileURL) {
  if (media) media->showPDFView(fileURL);
}

// An empty place tells the caller that there is no opinion panel to put a review on.
ProcessMediaHost::ReviewPlace ParentViewController::reviewPlace() {
  if (!handleVC) return {};
  return ReviewPlace{handleVC->view(), static_cast<double>(reviewY)};
}

// Changes the stacking only: an overlay that is hidden stays hidden.
void ParentViewController::bringLoadingToFront() {
  if (loadingView) view()->bringSubviewToFront(loadingView);
}

std::shared_ptr<platform::WebView> ParentViewController::formPage() { return menuVC ? menuVC->menuWebView : nullptr; }

// An upload can finish after the screen has closed; menuVC is null by then and the answer is
// dropped.
void ParentViewController::answerFormUpload(const std::optional<std::string>& script) {
  if (menuVC) menuVC->answerUpload(script);
}

void ParentViewController::answerFormCode(const std::string& text, const std::string& function) {
  if (menuVC) menuVC->processQRCode(text, function);
}

// Pictures and documents go to the panel that asked for them; if none was ever made, they are
// dropped.
void ParentViewController::showOpinionPicture(const std::shared_ptr<platform::Image>& image,
                                              const std::string& isPostil, const std::string& uploadKey) {
  if (handleVC) handleVC->showSelectImages(image, isPostil, uploadKey);
}

void ParentViewController::showOpinionDocument(const std::string& data, const std::string& pdfName,
                                               const std::string& isPostil, const std::string& uploadKey,
                                               const std::string& pdfEditName) {
  if (handleVC) handleVC->showPdfFiles(data, pdfName, isPostil, uploadKey, pdfEditName);
}

void ParentViewController::showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                                           const std::shared_ptr<platform::ViewController>& presenter) {
  if (media) media->showPanelPicker(source, style, presenter);
}

void ParentViewController::uploadBtnClick(platform::Button& sender) {
  if (media && media->pictureUpload) media->pictureUpload->uploadBtnClick(sender);
}

// Unlike the base version this posts no refresh of the list. "noReload" is set while menuVC still
// exists, since dismissAll() resets it. The presented controller is dismissed last, and `keep` is
// needed for that call, because dismissAll() may have let go of the last other pointer to this
// screen.
void NextProcessViewController::goMainView() {
  if (menuVC) menuVC->reload = "noReload";
  auto keep = shared_from_this();
  dismissAll();
  dismissViewController(true);
}

}  // namespace nimbra::workflow
