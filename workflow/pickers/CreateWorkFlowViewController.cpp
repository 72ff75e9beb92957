/*
 * Shows a searchable list of processes that can be started and opens the form of the one tapped.
 * The rows live in `list`: the search bar and the first load send it keywords through ask, and
 * answered redraws the table or shows the error. A tap goes through toNextOrg, which either
 * mirrors a type's opening or closing in the table or hands a workflow's path to openWorkflow.
 * backClick ends the request and sets closed_, after which answers are ignored.
 */
#include "workflow/pickers/CreateWorkFlowViewController.h"

#include "core/Session.h"
#include "core/text/WorkCenterUtility.h"
#include "home/ProcessScreens.h"
#include "platform/base/Localization.h"
#include "platform/base/Overloaded.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/base/ClassRegistry.h"
#include "widgets/AlertView.h"

namespace nimbra::workflow {

using platform::Color;
using platform::IndexPath;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
const Color kNameColour = Color::rgb255(24, 24, 24);
const Color kLineColour = Color::rgb255(212, 212, 212);
constexpr double kOpenSeconds = 0.3;

// The table has a single section, so rows 2 and 3 become paths (0, 2) and (0, 3), in the same
// order.
std::vector<IndexPath> pathsOf(const std::vector<int>& rows) {
  std::vector<IndexPath> paths;
  for (int row : rows) paths.push_back(IndexPath::forRow(row, 0));
  return paths;
}
}  // namespace

void CreateWorkFlowViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  const double W = Screen::width();
  const double H = Screen::height();
  auto root = view();
  root->setBackgroundColor(Color::white());
  // The bar belongs to this controller, so a strong pointer in its handler would keep the two
  // alive through each other.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  const double barY = Screen::systemMajorVersion() >= 7 ? 20 : 0;
  navBar = MyNavBar::initWithBackBarFrame(
      Rect(0, barY, W, 44), platform::localizedString("New Process"),
      [weak](platform::Control&) {
        if (auto me = std::static_pointer_cast<CreateWorkFlowViewController>(weak.lock())) me->backClick();
      },
      false);
  (void)MyNavBar::createStatusBarForView(root);
  root->addSubview(navBar);

  auto self = std::static_pointer_cast<CreateWorkFlowViewController>(shared_from_this());
  searchBar = std::make_shared<platform::SearchBar>(Rect(0, navBar->frame().maxY(), W, 40));
  searchBar->setTag(kSearchBarTag);
  searchBar->setDelegate(std::static_pointer_cast<platform::SearchBarDelegate>(self));
  searchBar->setPlaceholder(platform::localizedString("SearchKeyword"));
  root->addSubview(searchBar);

  // With the bar at 20, the table starts at 20 + 44 + 40 = 104, and a height of H - 104 takes it
  // exactly to the bottom edge.
  tableView = std::make_shared<platform::TableView>(Rect(0, searchBar->frame().maxY(), W, H - 104));
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  root->addSubview(tableView);

  // The back button and the search bar stay usable during the first load:
  // the full list, or the one its opener asked for.
  if (!firstKeyword_.empty()) searchBar->setText(firstKeyword_);
  ask(firstKeyword_, false);
}

// `blocking` decides whether the indicator takes the touches over the view while the request runs;
// searches pass true, the first load false.
void CreateWorkFlowViewController::ask(const std::string& keyword, bool blocking) {
  // One indicator: the new request's takes the place of one still up.
  if (HUD) HUD->removeFromSuperview();
  // Put up before the request starts, so that an answer given at once still finds an indicator to
  // hide.
  HUD = platform::ProgressHUD::showHUDAddedTo(view(), true);
  HUD->setUserInteractionEnabled(blocking);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  list.ask(keyword, [weak](const platform::Result<void>& answer) {
    // The controller may be gone when the answer comes; then it is dropped.
    if (auto me = std::static_pointer_cast<CreateWorkFlowViewController>(weak.lock())) me->answered(answer);
  });
}

void CreateWorkFlowViewController::hideHUD() {
  if (!HUD) return;
  // While it fades it no longer holds touches.
  HUD->setUserInteractionEnabled(false);
  // The pointer is given up below while the fade is still running, so the indicator has to remove
  // itself at the end. A new ask in the meantime makes its own and leaves the fading one alone.
  HUD->removeFromSuperViewOnHide = true;
  HUD->hide(true);
  HUD = nullptr;
}

void CreateWorkFlowViewController::answered(const platform::Result<void>& answer) {
  // Once the user has gone back, a late answer must neither redraw the table nor raise an alert
  // over the screen beneath.
  if (closed_) return;
  hideHUD();
  if (answer) {
    if (tableView) tableView->reloadData();
    return;
  }
  // The list shown stays and nothing is kept: the same search asks again.
  AlertView::alertWithMessage(answer.error().message());
}

void CreateWorkFlowViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
  // A returned keyword means the server has to be asked. Without one, `list` already holds the
  // rows to show and a redraw is enough.
  if (auto keyword = list.search(bar.text())) ask(*keyword, true);
  else tableView->reloadData();
  (void)bar.resignFirstResponder();
}

void CreateWorkFlowViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // Typing alone starts nothing; the search button does. Only emptying the field acts at once.
  if (!text.empty()) return;
  if (auto keyword = list.textChanged(text)) ask(*keyword, true);
  else tableView->reloadData();
}

void CreateWorkFlowViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  // Dragging the list puts the keyboard away, so it does not cover the rows.
  if (auto bar = view()->viewWithTag(kSearchBarTag)) (void)bar->resignFirstResponder();
}

// Builds the whole content of a cell under one tagged view, which lets cellForRow find and replace
// it in a reused cell.
platform::View::Ptr CreateWorkFlowViewController::createViewWithRow(const NewProcessRow& row) const {
  const double W = Screen::width();
  auto rowView = std::make_shared<platform::View>(Rect(0, 0, W, kRowHeight));
  rowView->setTag(kRowViewTag);
  auto name = std::make_shared<platform::Label>(Rect(40, 0, W - 40, kRowHeight));
  name->setFont(platform::Font::named("MicrosoftYaHei", 14));
  name->setTextColor(kNameColour);
  name->setBackgroundColor(Color::clear());
  name->setText(row.name);
  rowView->addSubview(name);
  // A type's line starts at 10, under its arrow; a workflow's starts at 40, level with the name.
  // On a screen 320 wide they are 310 and 280 long.
  const double lineX = row.isType ? 10 : 40;
  auto line = std::make_shared<platform::View>(Rect(lineX, 43.5, W - lineX, 0.5));
  line->setBackgroundColor(kLineColour);
  rowView->addSubview(line);
  if (row.isType) {
    auto arrow = std::make_shared<platform::ImageView>(Rect(10, 12, 20, 20));
    arrow->setImage(platform::Image::named(row.open ? "work_center_push_up.png" : "work_center_push_right.png"));
    rowView->addSubview(arrow);
  }
  return rowView;
}

platform::TableViewCell::Ptr CreateWorkFlowViewController::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = t.dequeueReusableCell("cell");
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "cell");
  // A reused cell still carries the row it showed before; left in place, the old name would show
  // through the new one, as the labels have clear backgrounds.
  if (auto old = cell->contentView()->viewWithTag(kRowViewTag)) old->removeFromSuperview();
  const auto& rows = list.rows();
  // A path beyond the current rows gives an empty cell instead of reading past the end.
  if (path.row >= 0 && static_cast<size_t>(path.row) < rows.size())
    cell->contentView()->addSubview(createViewWithRow(*rows[static_cast<size_t>(path.row)]));
  return cell;
}

void CreateWorkFlowViewController::didSelectRow(platform::TableView& t, const IndexPath& path) {
  t.deselectRow(path, true);
  toNextOrg(path.row);
}

// The list changes first and the table is told afterwards, because the table checks its row count
// against the data source when rows are inserted or deleted.
void CreateWorkFlowViewController::toNextOrg(int row) {
  const NewProcessList::Tap tap = list.tap(row);
  std::visit(platform::Overloaded{
                 [](const NewProcessList::Nothing&) {},
                 [&](const NewProcessList::Expanded& e) {
                   tableView->insertRows(pathsOf(e.inserted), platform::TableViewRowAnimation::None);
                   // Redraws the tapped type so its arrow turns. Its number is reused after the
                   // insert, which holds as long as the new rows lie below it.
                   tableView->reloadRows({IndexPath::forRow(row, 0)}, platform::TableViewRowAnimation::Fade);
                 },
                 [&](const NewProcessList::Collapsed& c) {
                   tableView->deleteRows(pathsOf(c.deleted), platform::TableViewRowAnimation::Fade);
                   tableView->reloadRows({IndexPath::forRow(row, 0)}, platform::TableViewRowAnimation::Fade);
                 },
                 [&](const NewProcessList::OpenWorkflow& o) { openWorkflow(o.url); },
             },
             tap);
}

// Does nothing when there is no window to show the form in or no form screen can be made.
void CreateWorkFlowViewController::openWorkflow(const std::string& url) {
  platform::Window::Ptr window;
  if (auto delegate = platform::Application::shared().delegate()) window = delegate->window();
  // The application delegate's window comes first; the key window is only the fallback.
  if (!window) window = platform::Window::keyWindow();
  if (!window) return;
  // The server base followed by the entry's path as it came (it starts with
  // its own "/"), escaped once in the plug-in's encoding (escapes already in
  // it stay), with the session key the form submits with.
  const std::string address = Session::current().textOf(WorkCenterUtility::getNewRequestFormURL(url));
  // Made by its registered name, so this code needs only the ProcessScreen interface and not the
  // screen's own class.
  auto screen = platform::ClassRegistry::shared().create<services::ProcessScreen>(services::classname::kParentViewController);
  auto controller = screen ? screen->viewController() : nullptr;
  if (!controller) return;
  // The address is set before the screen is shown, so it is there when the form starts to load.
  screen->setWebURL(address);
  ProcessScreens::shared().show(window, controller, platform::TransitionSubtype::FromRight, kOpenSeconds);
  opened = screen;
  (void)platform::UserDefaults::standardUserDefaults().setString("1", "style");
}

// The indicator has to be hidden here, since answered returns early once closed_ is set and would
// leave it up.
void CreateWorkFlowViewController::backClick() {
  list.cancel();
  closed_ = true;
  hideHUD();
  dismissViewController(true);
}

}  // namespace nimbra::workflow
