/*
 * Runs the people picker: it waits for the directory, then shows three tabs of people and keeps
 * the user's choice. viewDidLoad builds the frame of the screen and starts a timer; once the
 * directory is ready, timeFire1 applies the link and initMainView builds the tabs, so code that
 * can run earlier checks that they exist. Ticks arrive as notifications, go through `choice_` and
 * come back as an animation, a reload and a new count. The list of chosen people and the popover
 * layer slide over the tabs, and `answers_` decides what happens to the finished choice.
 */
#include "contacts/picker/BrowserView.h"

#include <algorithm>

#include "contacts/models/DirectoryWait.h"
#include "contacts/picker/QuelorContactsSelectedCtrl.h"

#include "contacts/parts/QuelorUtils.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::Screen;

namespace {
// initBottomView places the bar this much too high, and moveBelowStatusBar then pushes it down by
// kStatusBarHeight. The two must stay equal for the bar to end at the view's foot: in a view 568
// high, 568 - 55 - 20 = 493, moved to 513, and 513 + 55 = 568.
constexpr double kBottomOffset = 20;
constexpr double kStatusBarHeight = 20;
const Color kBlue = Color::rgb255(3, 121, 255);

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, const Color& color,
                                       const Color& background) {
  auto out = std::make_shared<platform::Label>(frame);
  out->setText(text);
  out->setTextColor(color);
  out->setBackgroundColor(background);
  return out;
}
}  // namespace

// The choice works on the selection BrowserData holds, not on one of its own. The answers get that
// choice to work from and this screen to call back.
BrowserView::BrowserView()
    : choice_(BrowserData::sharedInstance()->sharedSelection()), answers_(choice_, *this) {}

// The timer repeats, so it is stopped with the picker; the weak pointer in its callback would only
// turn further ticks into no-ops.
BrowserView::~BrowserView() { stopChecking(); }

// Works only once a shared_ptr owns the picker, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<BrowserView> BrowserView::self() {
  return std::static_pointer_cast<BrowserView>(shared_from_this());
}

void BrowserView::setDelegate(std::weak_ptr<services::SelectedPersonDelegate> delegate) {
  answers_.delegate = std::move(delegate);
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void BrowserView::viewDidLoad() {
  // The observer, the timer and the buttons outlive single calls and are held by or for the
  // picker, so their callbacks take this weak pointer and do not keep it alive.
  std::weak_ptr<BrowserView> weak = self();
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.observe(kSelectedPerson, [weak](const platform::Notification& note) {
    if (auto picker = weak.lock()) picker->addSelectedPerson(note);
  }));

  // The picker draws its own title bar in initTitleView, so the navigation controller's bar is
  // hidden.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  view()->setBackgroundColor(Color::rgb255(233, 233, 233));
  contentView = std::make_shared<platform::View>(Rect(0, 44, Screen::width(), Screen::height() - 88));
  contentView->setClipsToBounds(true);
  view()->addSubview(contentView);
  // The order sets the stacking: each of these adds its views over those added before, so the
  // title bar lies over the fan menu, which is as large as the screen.
  initLoadingView();
  initBottomView();
  initTitleView();

  loadingView->setHidden(false);
  // Set before the first showDirectoryWait, which measures the waiting time from it.
  checkingSince_ = platform::Clock::now();
  showDirectoryWait();
  // The first tick comes only after one interval, which is why the waiting text was already set by
  // the call above.
  checkTimer_ = platform::Timer::scheduled(kCheckInterval, true, [weak](platform::Timer&) {
    if (auto picker = weak.lock()) picker->timeFire1();
  });

  const double w = view()->bounds().width();
  // Parked one width to the right, out of sight, until addPopover slides it in. Its y of 0 becomes
  // 20 in moveBelowStatusBar, the same y that addPopover and removePopoveController use.
  popoverContainer = std::make_shared<platform::View>(Rect(w, 0, w, layerHeight()));
  popoverContainer->setClipsToBounds(true);
  popoverContainer->setBackgroundColor(Color::clear());
  view()->addSubview(popoverContainer);
  view()->bringSubviewToFront(popoverContainer);
  // Must come last: it shifts only the views that exist now. Views added to the picker later have
  // to count the 20 pt of the status bar in their own frames.
  moveBelowStatusBar();
}

// The strip's tag doubles as the mark that the shift is done, so a second call returns before
// moving anything again.
void BrowserView::moveBelowStatusBar() {
  // The screen runs under the status bar: everything moves down by its
  // height once, under a blue strip.
  if (view()->viewWithTag(kStatusStripTag)) return;
  for (const auto& sub : view()->subviews()) {
    Rect f = sub->frame();
    f.origin.y += kStatusBarHeight;
    sub->setFrame(f);
  }
  // Added after the loop so that it stays at y 0 itself.
  auto strip = std::make_shared<platform::View>(Rect(0, 0, Screen::width(), kStatusBarHeight));
  strip->setTag(kStatusStripTag);
  strip->setBackgroundColor(Color::rgb255(1, 122, 253));
  view()->addSubview(strip);
}

// Built hidden and only once. The full-size shade follows the view's size, while the box keeps its
// 250 by 65 and stays centred because all four of its margins are flexible.
void BrowserView::initLoadingView() {
  if (loadingView) return;
  loadingView = std::make_shared<platform::View>(view()->bounds());
  loadingView->setBackgroundColor(Color::rgba(0, 0, 0, 0.15));
  loadingView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  auto box = std::make_shared<platform::ImageView>(Image::named("loading_bg.png"));
  const Rect b = loadingView->bounds();
  box->setFrame(Rect((b.width() - 250) / 2, (b.height() - 65) / 2, 250, 65));
  box->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleRightMargin |
                           platform::Autoresizing::FlexibleTopMargin | platform::Autoresizing::FlexibleBottomMargin);
  loadingView->addSubview(box);
  // The spinner at the left, the words (often two lines of sync progress)
  // beside it: neither covers the other.
  loadingLabel = label(Rect(46, 0, 194, 65), platform::localizedString("Loading Data. . ."), Color::black(),
                       Color::clear());
  loadingLabel->setFont(platform::Font::named("Helvetica-Bold", 14));
  loadingLabel->setTextAlignment(platform::TextAlignment::Center);
  // 0 lifts the limit on lines, as the sync progress can need more than one.
  loadingLabel->setNumberOfLines(0);
  box->addSubview(loadingLabel);
  loadingSpinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  loadingSpinner->setFrame(Rect(14, 20, 24, 24));
  loadingSpinner->startAnimating();
  box->addSubview(loadingSpinner);
  loadingView->setHidden(true);
  view()->addSubview(loadingView);
}

void BrowserView::initBottomView() {
  const Rect v = view()->bounds();
  bg_bottomView = std::make_shared<platform::View>(Rect(0, v.height() - 55 - kBottomOffset, v.width(), 55));
  bg_bottomView->setBackgroundColor(Color::white());
  bg_bottomView->setClipsToBounds(true);
  bg_bottomView->layer().borderWidth = 0.5;
  bg_bottomView->layer().borderColor = Color::rgb255(168, 168, 168);
  view()->addSubview(bg_bottomView);

  // The fan menu is needed before the directory is ready, so the first tab is looked up here for
  // its name and again in initMainView, where it is shown.
  const PickerTab& first = firstTab(Session::current().config().hrmbtnshow());
  currentCtrl = first.name;
  std::vector<FanMenuItem::Ptr> items;
  for (int i = 0; i < 3; ++i) {
    const auto bg = Image::named("thumb_item_bg.png");
    items.push_back(std::make_shared<FanMenuItem>(bg, bg, bg, nullptr));
  }
  menu = FanMenu::make(Rect(0, 0, Screen::width(), Screen::height()), items, currentCtrl);
  menu->delegate = std::static_pointer_cast<FanMenuDelegate>(self());
  view()->addSubview(menu);

  auto capsule = std::make_shared<platform::ImageView>(Image::named("bottom_btn_r.png"));
  // Ends 10 pt before the right edge: in a view 320 wide it runs from 181 to 310. The clear
  // `selectButton` ends at the same place but is 80 wide, so it covers the capsule from 230 on.
  capsule->setFrame(Rect(v.width() - 139, 13, 129, 32));
  capsule->setBackgroundColor(Color::clear());
  bg_bottomView->addSubview(capsule);
  auto icon = std::make_shared<platform::ImageView>(Image::named("bottom_btn_r_image.png"));
  icon->setFrame(Rect(23, 8, 15, 16));
  capsule->addSubview(icon);
  auto selected = label(Rect(43, 10, 40, 16), platform::localizedString("Selected("), kBlue, Color::white());
  // A longer translation shrinks into the capsule rather than losing its end.
  selected->setFont(platform::Font::systemFont(12));
  selected->setAdjustsFontSizeToFitWidth(true);
  capsule->addSubview(selected);
  // The room for the count is measured once, for a single digit, and is not measured again when
  // the count grows; the 15 pt added to `numLabel` are the reserve for more digits.
  const double w = QuelorUtils::widthForString("0", 14, 25);
  // A white plate under the count that reaches exactly to the closing bracket: 83 + w + 20 is the
  // bracket's 103 + w. With a digit 8 wide, the plate runs from 83 to 111 and the count from 86 to
  // 109.
  capsule->addSubview(label(Rect(83, 10, w + 20, 16), "", Color::white(), Color::white()));
  // 16 high like its neighbours: at 11 the label cut its digit in half.
  numLabel = label(Rect(86, 10, w + 15, 16), "0", kBlue, Color::white());
  numLabel->setTextAlignment(platform::TextAlignment::Center);
  numLabel->setFont(platform::Font::systemFont(14));
  numLabel->setClipsToBounds(true);
  capsule->addSubview(numLabel);
  auto close = label(Rect(103 + w, 10, 5, 16), ")", kBlue, Color::white());
  close->setFont(platform::Font::systemFont(12));
  capsule->addSubview(close);

  selectButton = platform::Button::create();
  selectButton->setFrame(Rect(v.width() - 90, 7.5, 80, 35));
  selectButton->setBackgroundColor(Color::clear());
  std::weak_ptr<BrowserView> weak = self();
  selectButtonAction_ = selectButton->addTarget(
      [weak](platform::Control&) {
        if (auto picker = weak.lock()) picker->selectedAction();
      },
      platform::ControlEvent::TouchUpInside);
  bg_bottomView->addSubview(selectButton);
}

void BrowserView::initTitleView() {
  const double sw = Screen::width();
  bg_titleView = std::make_shared<NavigationBarView>(Rect(0, 0, view()->bounds().width(), 44));
  bg_titleView->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self());
  bg_titleView->backLabel->setText(platform::localizedString("Back"));
  // The bar's own label, not a copy: what is set on `titleLabel` shows in the title bar.
  titleLabel = bg_titleView->titleLabel;
  // 47 pt are kept free on both sides so that the title is centred on the screen: 226 wide on a
  // screen of 320. fanMenu restores this frame after a group name has changed it.
  titleLabel->setFrame(Rect(47, 0, sw - 94, 44));
  bg_titleView->drawView->setFrame(Rect(11, 10, 24, 24));
  bg_titleView->drawView->setImage(Image::named("sure_normal.png"));
  // A clear button over the title, added after it. It stays there on each tab; selectGroupMembers
  // ignores the tap unless the groups tab is showing.
  titleButton = platform::Button::create();
  titleButton->setFrame(Rect(56, 0, sw - 112, 49));
  titleButton->setBackgroundColor(Color::clear());
  std::weak_ptr<BrowserView> weak = self();
  titleButtonAction_ = titleButton->addTarget(
      [weak](platform::Control&) {
        if (auto picker = weak.lock()) picker->selectGroupMembers();
      },
      platform::ControlEvent::TouchUpInside);
  bg_titleView->addSubview(titleButton);
  hintView = std::make_shared<platform::ImageView>(Image::named("navigationbar_arrow_down.png"));
  hintView->setHidden(true);
  bg_titleView->addSubview(hintView);
  view()->addSubview(bg_titleView);
}

void BrowserView::viewWillAppear(bool) {
  // The selection is shared, so the count is read afresh each time the screen appears.
  if (numLabel) numLabel->setText(std::to_string(choice_.count()));
}

void BrowserView::willMoveToParentViewController(platform::ViewController* parent) {
  // Leaving the opener: nobody will see the tabs, so stop looking for the
  // directory and stop listening.
  if (parent) return;
  stopChecking();
  observers_.clear();
  selectPersonObserver_ = {};
}

// May be called repeatedly, and also from the timer's own callback: without a timer it does
// nothing.
void BrowserView::stopChecking() {
  if (checkTimer_) checkTimer_->invalidate();
  checkTimer_.reset();
}

void BrowserView::timeFire1() {
  auto browser = BrowserData::sharedInstance();
  if (browser->isDirectoryReady()) {
    // Stopped first, so that no further tick can build the tabs a second time. The link is applied
    // before initMainView because that passes on whether only one person may be chosen.
    stopChecking();
    choice_.applyLink(readPickerLink(urlString));
    initMainView();
    return;
  }
  showDirectoryWait();
}

void BrowserView::showDirectoryWait() {
  if (!loadingLabel) return;
  // Still waiting: what the sync is doing, or why its last run failed; with
  // no run under way, after a while that the directory is late.
  const DirectoryProgress progress = BrowserData::sharedInstance()->progress();
  const auto wait = directoryWait(progress);
  std::string text = platform::localizedString("Loading Data. . .");
  if (progress.step == DirectoryProgress::Step::Waiting) {
    // While no run is under way, the plain loading text stays until kLateAfter has passed since
    // viewDidLoad; then the user is told that the directory is late.
    if (platform::Clock::now() - checkingSince_ >= kLateAfter) text = platform::localizedString("Directory not here yet");
  } else if (wait) {
    text = wait->text;
  }
  loadingLabel->setText(text);
  // Without a wait description the spinner turns; with one, the description decides, so a state
  // that asks for no spinner hides it and leaves only the words.
  const bool spinning = !wait || wait->spinning;
  if (loadingSpinner) {
    loadingSpinner->setHidden(!spinning);
    if (spinning) loadingSpinner->startAnimating();
    else loadingSpinner->stopAnimating();
  }
}

void BrowserView::initMainView() {
  // The ids already selected are looked up as records, and the choice starts with those people.
  // The count is set after that, so it includes them.
  choice_.startWith(QuelorDBUtils::querySelectedPeople(BrowserData::sharedInstance()->getSelect()));
  numLabel->setText(std::to_string(choice_.count()));

  contactsGroupsCtrl = std::make_shared<QuelorContactsGroupsCtrl>();
  // The delegate and the single-selection flag are set before view() is first asked for below, so
  // they are in place when the tab builds its view.
  contactsGroupsCtrl->delegate = groupList();
  contactsGroupsCtrl->isSingleSelection = choice_.isSingleSelection();
  Rect frame = contentView->bounds();
  frame.origin.x -= frame.width();
  contactsGroupsCtrl->view()->setFrame(frame);
  contactsCtrl = std::make_shared<QuelorContactsCtrl>();
  contactsOrgCtrl = std::make_shared<QuelorContactsOrgCtrl>();

  const PickerTab& first = firstTab(Session::current().config().hrmbtnshow());
  currentCtrl = first.name;
  // An empty title key leaves the title as it stands.
  if (*first.titleKey) titleLabel->setText(platform::localizedString(first.titleKey));
  showView(first.number);
  // The shade goes only after the first tab has been put in place, so the empty content area is
  // not uncovered.
  loadingView->setHidden(true);
  coverOpener();
}

void BrowserView::coverOpener() {
  // The picker covers its opener whole: bars its opener brought forward
  // since (a page's tool bar) must not lie over the tabs or the fan menu.
  if (auto host = view()->superview()) host->bringSubviewToFront(view());
}

void BrowserView::didMoveToParentViewController(platform::ViewController* parent) {
  // This covers the moment the picker is added; initMainView does it again, since the opener may
  // have brought its bars forward during the wait.
  if (parent) coverOpener();
}

// ---------------------------------------------------------------------------
// Tabs
// ---------------------------------------------------------------------------

platform::View::Ptr BrowserView::viewOfTab(int number) const {
  // Null for a number without a tab and for a tab not built yet, so showView can ask for the
  // previous tab without checking its number first.
  switch (number) {
    case 1:
      return contactsCtrl ? contactsCtrl->view() : nullptr;
    case 2:
      return contactsGroupsCtrl ? contactsGroupsCtrl->view() : nullptr;
    case 3:
      return contactsOrgCtrl ? contactsOrgCtrl->view() : nullptr;
    default:
      return nullptr;
  }
}

void BrowserView::showTab(const std::shared_ptr<platform::ViewController>& tab) {
  // The tabs are not child controllers: they hear of their showing here.
  tab->beginAppearanceTransition(true, false);
  tab->endAppearanceTransition();
}

void BrowserView::showView(int number) {
  auto next = viewOfTab(number);
  if (!next) return;
  // The old number must be saved before it is overwritten. Showing the current tab again leaves no
  // previous one, so the tab just slides in once more and is not removed at the end.
  previousType = currentType;
  currentType = number;
  auto previous = previousType == number ? nullptr : viewOfTab(previousType);
  const Rect bounds = contentView->bounds();
  // The new tab starts one width to the left and the old one leaves to the right: at a width of
  // 320, one goes from -320 to 0 while the other goes from 0 to 320.
  next->setFrame(Rect(-bounds.width(), 0, bounds.width(), bounds.height()));
  contentView->addSubview(next);
  if (number == 1) showTab(contactsCtrl);
  if (number == 2) showTab(contactsGroupsCtrl);
  if (number == 3) showTab(contactsOrgCtrl);
  platform::Animation::animate(
      kSlideSeconds, 0, platform::AnimationCurve::EaseInOut,
      [next, previous, bounds] {
        if (previous) previous->setFrame(Rect(bounds.width(), 0, bounds.width(), bounds.height()));
        next->setFrame(Rect(0, 0, bounds.width(), bounds.height()));
      },
      [previous, next](bool) {
        // Removed only when the slide is over; sooner, the old tab would vanish instead of sliding
        // out.
        if (previous && previous != next) previous->removeFromSuperview();
      });
}

void BrowserView::fanMenu(FanMenu& fan, int index) {
  const PickerTab* tab = tabOfFanIndex(index);
  // The fan menu is there during the wait for the directory, so a pick before the tabs are built
  // is dropped, as is an index without a tab.
  if (!tab || !tabsBuilt()) return;
  const double sw = Screen::width();
  if (tab->number == 2) {
    // The groups tab has the chosen group's name as its title; it is kept in `titleName` and so
    // comes back after a visit to another tab.
    titleLabel->setText(titleName);
    layoutTitle(titleName);
    hintView->setImage(Image::named("navigationbar_arrow_down.png"));
    hintView->setHidden(false);
  } else {
    // layoutTitle fitted the label to a group name, so the full frame is restored before another
    // tab's title goes in.
    titleLabel->setFrame(Rect(47, 0, sw - 94, 44));
    hintView->setHidden(true);
    titleLabel->setText(platform::localizedString(tab->titleKey));
    if (tab->number == 1) {
      contactsCtrl->loadData();
      // Cells take their ticks from the shared selection as they are drawn; without a reload,
      // ticks made on another tab would not show here.
      if (contactsCtrl->personTableView) contactsCtrl->personTableView->reloadData();
    }
  }
  currentCtrl = tab->name;
  showView(tab->number);
  fan.change(currentCtrl);
}

void BrowserView::layoutTitle(const std::string& text) {
  // Measured in the label's own font, so that the arrow's place follows from the width the name
  // really takes.
  const auto size = platform::measureText(text, titleLabel->font());
  const auto layout = titleLayout(size, Screen::width());
  titleLabel->setFrame(layout.title);
  hintView->setFrame(layout.hint);
}

// ---------------------------------------------------------------------------
// Group list
// ---------------------------------------------------------------------------

void BrowserView::layoutPopoerView(const std::vector<std::string>& names) {
  // An empty list changes nothing. If no names have come before, `popoverView` stays null, and a
  // tap on the title opens nothing.
  if (names.empty()) return;
  titleName = names.front();
  titleLabel->setText(titleName);
  hintView->setHidden(false);
  layoutTitle(titleName);
  const double w = view()->bounds().width();
  // The views are made once; later calls only give them the new names and height.
  if (!popoverView) {
    backPoperView = platform::Button::create();
    backPoperView->setFrame(Rect(0, 0, w, view()->bounds().height()));
    backPoperView->setBackgroundColor(Color::clear());
    std::weak_ptr<BrowserView> weak = self();
    layerAction_ = backPoperView->addTarget(
        [weak](platform::Control&) {
          // selectGroupMembers toggles, so a tap on the backdrop may pass only while the list is
          // open; otherwise it would open it.
          if (auto picker = weak.lock(); picker && picker->hidepopover) picker->selectGroupMembers();
        },
        platform::ControlEvent::TouchUpInside);
    pointView = std::make_shared<platform::ImageView>(Image::named("popmenu.png"));
    // These views are added after moveBelowStatusBar, so their y counts the status bar: the list
    // starts at 20 + 44 = 64. The pointer ends at 57 + 8 = 65 and so overlaps it by 1 pt.
    pointView->setFrame(Rect((w - 12) / 2, 57, 12, 8));
    popoverView = PopoverView::initWithFrame(Rect((w - 190) / 2, 64, 190, groupListHeight(names.size())), view(),
                                             names);
  }
  popoverView->groupArr = names;
  Rect frame = popoverView->frame();
  frame.size.height = groupListHeight(names.size());
  popoverView->setFrame(frame);
  // The order matters: the backdrop goes in first and lies under the pointer and the list, which
  // would otherwise lose their taps to it. The casts give the braced list one element type.
  for (const platform::View::Ptr& part : {platform::View::Ptr(backPoperView), platform::View::Ptr(pointView),
                                          platform::View::Ptr(popoverView)}) {
    part->setHidden(true);
    view()->addSubview(part);
  }
  // Read this flag against its name: true means the list is open. It is false here because the
  // three views were just hidden.
  hidepopover = false;
  popoverView->delegate = groupList();
  if (popoverView->tableView) popoverView->tableView->reloadData();
}

// One link, made on first use, serves both the groups tab and the popover as delegate.
// `groupList_` keeps it alive and the link holds the picker weakly, so the two do not keep each
// other alive.
std::shared_ptr<GroupListLink> BrowserView::groupList() {
  if (!groupList_) groupList_ = std::make_shared<GroupListLink>(self());
  return groupList_;
}

void GroupListLink::layoutPopoerView(const std::vector<std::string>& names) {
  // A report that arrives after the picker is gone is dropped.
  if (auto picker = picker_.lock()) picker->layoutPopoerView(names);
}

void GroupListLink::didSelectRow(int row, const std::string& groupName) {
  if (auto picker = picker_.lock()) picker->didSelectRow(row, groupName);
}

void BrowserView::selectGroupMembers() {
  // Opens or closes the group list, and only on the groups tab. With the keyboard up, the first
  // tap just closes the keyboard and the next one toggles the list.
  if (currentType != 2 || !contactsGroupsCtrl) return;
  if (contactsGroupsCtrl->showKeyboard) {
    if (contactsGroupsCtrl->quelorSearchBar) contactsGroupsCtrl->quelorSearchBar->resignFirstResponder();
    contactsGroupsCtrl->showKeyboard = false;
    return;
  }
  if (!popoverView) return;
  hidepopover = !hidepopover;
  backPoperView->setHidden(!hidepopover);
  pointView->setHidden(!hidepopover);
  popoverView->setHidden(!hidepopover);
  hintView->setImage(Image::named(hidepopover ? "navigationbar_arrow_up.png" : "navigationbar_arrow_down.png"));
  // Reloaded on opening only, so the rows are fresh when they come into sight.
  if (hidepopover && popoverView->tableView) popoverView->tableView->reloadData();
}

void BrowserView::didSelectRow(int row, const std::string& name) {
  titleName = name;
  titleLabel->setText(name);
  layoutTitle(name);
  hintView->setImage(Image::named("navigationbar_arrow_down.png"));
  if (contactsGroupsCtrl) contactsGroupsCtrl->selectIndexRow(row, name);
  // The row was picked in the open list, so this toggle closes it.
  selectGroupMembers();
}

// ---------------------------------------------------------------------------
// The choice
// ---------------------------------------------------------------------------

void BrowserView::addSelectedPerson(const platform::Notification& note) {
  // The record and the cell themselves are the posting tab's.
  const PersonTickSource* source = nullptr;
  // The sender is compared as a PersonTickSource pointer because a tab has several bases and the
  // address of that part can differ from the tab's own. A tab not built yet is null and is
  // skipped; a sender that is none of this picker's tabs is ignored.
  for (const PersonTickSource* tab :
       {static_cast<const PersonTickSource*>(contactsCtrl.get()),
        static_cast<const PersonTickSource*>(contactsOrgCtrl.get()),
        static_cast<const PersonTickSource*>(contactsGroupsCtrl.get())})
    if (tab && note.sender == tab) source = tab;
  if (!source) return;
  // A copy, so the person and the cell stay alive through the reload below even if the tab's last
  // tick changes.
  const PersonTick tick = source->lastTick();
  const auto taken = choice_.take(tick.person);
  // The flight starts from the cell as it stands, so it must begin before a reload can hand the
  // cell to another row.
  if (taken.fly && tick.cell) tick.cell->beginAnimations();
  if (taken.reloadTab) reloadTabOnScreen();
  changeNum();
}

// Reloads only the table in sight, chosen by `currentType`; reloadData below does all three.
void BrowserView::reloadTabOnScreen() {
  if (currentType == 3 && contactsOrgCtrl && contactsOrgCtrl->orgTableView) contactsOrgCtrl->orgTableView->reloadData();
  if (currentType == 1 && contactsCtrl && contactsCtrl->personTableView) contactsCtrl->personTableView->reloadData();
  if (currentType == 2 && contactsGroupsCtrl && contactsGroupsCtrl->personTableView)
    contactsGroupsCtrl->personTableView->reloadData();
}

void BrowserView::changeNum() {
  // The callbacks hold the label, not the picker: it lives until the animation has ended. The
  // count grows to one and a half times its size and drops back to normal at the end.
  auto count = numLabel;
  count->setText(std::to_string(choice_.count()));
  platform::Animation::animate(
      kSlideSeconds, [count] { count->setTransform(platform::AffineTransform::scale(1.5, 1.5)); },
      [count](bool) { count->setTransform(platform::AffineTransform::identity()); });
}

// Can run before the tabs are built, so each table is checked; the count is set in either case.
void BrowserView::reloadData() {
  if (contactsCtrl && contactsCtrl->personTableView) contactsCtrl->personTableView->reloadData();
  if (contactsOrgCtrl && contactsOrgCtrl->orgTableView) contactsOrgCtrl->orgTableView->reloadData();
  if (contactsGroupsCtrl && contactsGroupsCtrl->personTableView) contactsGroupsCtrl->personTableView->reloadData();
  if (numLabel) numLabel->setText(std::to_string(choice_.count()));
}

// ---------------------------------------------------------------------------
// The list of chosen people
// ---------------------------------------------------------------------------

void BrowserView::selectedAction() {
  if (choice_.count() == 0) {
    showHud(platform::localizedString("Please select a staff"), PersonPickerAnswers::kSelectedButtonHudOffset);
    return;
  }
  // At most one list is open: an old one is sent away first, without a refresh.
  if (selectedCtrl) closeSelectedList(false);
  selectedCtrl = std::make_shared<QuelorContactsSelectedCtrl>(
      SelectedPeopleList(choice_.chosen(), choice_.loginIds(), choice_.selection()));
  selectedCtrl->setHost(std::static_pointer_cast<SelectedListHost>(self()));
  auto list = selectedCtrl->view();
  // Starts one screen height down, out of sight, and rises to y 20, just below the blue strip.
  list->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height()));
  addChildViewController(selectedCtrl);
  view()->addSubview(list);
  platform::Animation::animate(kSlideSeconds,
                               [list] { list->setFrame(Rect(0, kBottomOffset, Screen::width(), Screen::height())); });
}

void BrowserView::closeSelectedList(bool refresh) {
  auto list = selectedCtrl;
  // Cleared before the slide starts, so a second call finds no list and returns. The local `list`
  // keeps the controller alive until it has left the screen.
  selectedCtrl.reset();
  if (!list) return;
  auto listView = list->view();
  std::weak_ptr<BrowserView> weak = self();
  platform::Animation::animate(
      kSlideSeconds, [listView] { listView->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height())); },
      [weak, list, listView, refresh](bool) {
        listView->removeFromSuperview();
        list->removeFromParentViewController();
        auto picker = weak.lock();
        // The list is taken down even if the picker is gone; only the refresh needs the picker.
        if (!picker || !refresh) return;
        picker->reloadData();
      });
}

// People may have been taken off in the list, so the tabs' ticks and the count are redrawn.
void BrowserView::selectPersonback() { closeSelectedList(true); }

// Closes the list without redrawing the tabs behind it.
void BrowserView::selectPersonbackAndSubmit() { closeSelectedList(false); }

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

void BrowserView::changeSelectViewColorHighLight() { bg_titleView->drawView->setImage(Image::named("sure_pressed.png")); }

void BrowserView::changeSelectViewColorNomal() { bg_titleView->drawView->setImage(Image::named("sure_normal.png")); }

bool BrowserView::closeGroupsKeyboard() {
  // True only when a keyboard was up and has now been closed, so the caller can tell whether the
  // tap was used up by that.
  if (!contactsGroupsCtrl || !contactsGroupsCtrl->showKeyboard) return false;
  if (contactsGroupsCtrl->quelorSearchBar) contactsGroupsCtrl->quelorSearchBar->resignFirstResponder();
  contactsGroupsCtrl->showKeyboard = false;
  return true;
}

void BrowserView::showHud(const std::string& text, double yOffset) {
  auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
  hud->mode = platform::ProgressHUDMode::Text;
  hud->labelText = text;
  hud->margin = 10;
  hud->yOffset = yOffset;
  // The message hides by itself after 2 seconds and then leaves the view, so repeated messages do
  // not pile up.
  hud->removeFromSuperViewOnHide = true;
  hud->setNeedsLayout();
  hud->hide(true, 2.0);
}

void BrowserView::openNamingScreen() {
  // Made by its registered name, so the picker needs only the DiscussionNaming interface. If
  // nothing is created under that name, no screen opens.
  auto naming =
      platform::ClassRegistry::shared().create<DiscussionNaming>(classname::kDiscussTeamViewController);
  if (!naming) return;
  auto screen = naming->viewController();
  if (!screen) return;
  // The room style, the login ids and the way back are handed over before the screen is shown.
  naming->setRoomStyle(answers_.roomStyle);
  naming->setLoginIdArr(choice_.loginIds());
  naming->setBrowserVC(std::static_pointer_cast<DiscussionHost>(self()));
  naming->setPersonListVC(answers_.opener.personListVC);
  addPopover(platform::NavigationController::withRoot(screen));
}

void BrowserView::askToForward() {
  // The tag travels with the alert and is what the dismissal passes on to `answers_` along with
  // the button's index.
  forwardAlert = platform::AlertView::make(platform::localizedString("Hints"),
                                           platform::localizedString("Sure is sent to the selected staff"),
                                           std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                           platform::localizedString("NO"), {platform::localizedString("YES")});
  forwardAlert->setTag(PersonPickerAnswers::kForwardAlertTag);
  forwardAlert->show();
}

void BrowserView::willDismissWithButtonIndex(platform::AlertView& alert, int index) {
  if (&alert == forwardAlert.get()) forwardAlert.reset();
  answers_.alertDismissed(static_cast<int>(alert.tag()), index);
}

void BrowserView::addPopover(const std::shared_ptr<platform::ViewController>& controller) {
  if (!controller) return;
  if (popoverController) {
    // Loops over a copy, because removing a view changes the container's own list. The layer holds
    // one controller at a time, so the old one leaves completely before the new one is stored.
    for (const auto& sub : std::vector<platform::View::Ptr>(popoverContainer->subviews())) sub->removeFromSuperview();
    popoverController->removeFromParentViewController();
    popoverController.reset();
  }
  popoverController = controller;
  // The layer stands below the status bar and ends with the picker: a
  // screen as tall as the whole screen would lose its foot (a
  // conversation's input bar) under the layer's clipped edge.
  Rect layer = popoverContainer->frame();
  // Computed afresh each time, since the view's height may have changed since viewDidLoad made the
  // layer.
  layer.size.height = layerHeight();
  popoverContainer->setFrame(layer);
  controller->view()->setFrame(popoverContainer->bounds());
  // A navigation controller made its first screen as tall as the screen
  // and keeps that size when its own view shrinks: the first screen is
  // fitted to it here (the screens it pushes later take its size).
  if (auto stack = std::dynamic_pointer_cast<platform::NavigationController>(controller))
    if (auto first = stack->topViewController()) first->view()->setFrame(stack->view()->bounds());
  addChildViewController(controller);
  popoverContainer->addSubview(controller->view());
  popoverContainer->setClipsToBounds(true);
  // The bottom bar, the fan menu and the title bar are siblings of the layer, so it is brought
  // over them before it slides in.
  view()->bringSubviewToFront(popoverContainer);
  auto container = popoverContainer;
  const double w = view()->bounds().width(), h = layerHeight();
  platform::Animation::animate(kSlideSeconds,
                               [container, w, h] { container->setFrame(Rect(0, kStatusBarHeight, w, h)); });
}

void BrowserView::removePopoveController() {
  auto container = popoverContainer;
  const double w = view()->bounds().width(), h = layerHeight();
  std::weak_ptr<BrowserView> weak = self();
  // The content stays in place during the slide and is taken out only in the completion, so the
  // layer does not leave empty.
  platform::Animation::animate(
      kSlideSeconds, [container, w, h] { container->setFrame(Rect(w, kStatusBarHeight, w, h)); },
      [weak](bool) {
        auto picker = weak.lock();
        if (!picker) return;
        // Back from the naming screen is back in the picker, whose choice
        // stands: its boxes are drawn from the selection, so the selection
        // stays as it is (emptied, a search would draw the chosen unticked).
        for (const auto& sub : std::vector<platform::View::Ptr>(picker->popoverContainer->subviews()))
          sub->removeFromSuperview();
        if (picker->popoverController) picker->popoverController->removeFromParentViewController();
        // Cleared last, after the controller has left its parent, so the next addPopover finds no
        // old screen to remove.
        picker->popoverController.reset();
      });
}

double BrowserView::layerHeight() {
  // The view's height less the status bar: 568 gives 548. A view lower than 20 gives 0, never a
  // negative height.
  return std::max(0.0, view()->bounds().height() - kStatusBarHeight);
}

void BrowserView::goBackPersonListVC() {
  // The drawer is held weakly: if the opener gave none, or it is gone by now, nothing happens.
  if (auto drawer = answers_.opener.rightSideVC.lock()) drawer->removePopove();
}

}  // namespace nimbra::contacts
