/*
 * Shows the workflow types and their workflows as a table of tick boxes and saves which of them
 * should alert. The settings object holds the rows and carries out each change; this controller
 * turns taps into calls on it and redraws the rows it reports. viewDidLoad starts the fetch, and
 * loaded enables the save button once there are rows. A save runs from btnClick through
 * showAlertWith, confirmed and save to saved. IsClickImage follows whether everything is ticked,
 * and picks both the header box's picture and the question that box asks.
 */
#include "workflow/pickers/WorkFlowSettingViewController.h"

#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::workflow {

using platform::Color;
using platform::IndexPath;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
const Color kNameColour = Color::rgb255(24, 24, 24);
const Color kLineColour = Color::rgb255(212, 212, 212);
// Margin around the tick picture inside its button: the picture shrinks while the whole square
// still takes the touch.
constexpr double kBoxInset = 7;

std::string tr(const char* key) { return platform::localizedString(key); }
}  // namespace

// Twelve rows fill the height left under the 64 points of status and navigation bar: a screen 568
// high gives (568 - 64) / 12 = 42.
double WorkFlowSettingViewController::rowHeight() { return (Screen::height() - 64) / 12; }

void WorkFlowSettingViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double W = Screen::width();
  const double H = Screen::height();
  auto root = view();
  root->setBackgroundColor(Color::white());
  // The bar is a member, so a strong pointer in its callback would keep the controller alive
  // through itself.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // From system version 7 the bar starts 20 points down and the table at 20 + 44 = 64; before that
  // they start at 0 and 44.
  const bool seven = Screen::systemMajorVersion() >= 7;
  navBar = MyNavBar::initWithBackBarFrame(
      Rect(0, seven ? 20 : 0, W, 44), tr("Process message alert"),
      [weak](platform::Control& sender) {
        if (auto me = std::static_pointer_cast<WorkFlowSettingViewController>(weak.lock())) me->btnClick(sender.tag());
      },
      true);
  // Null when the tagged view is absent or no Button, which is why each later use checks it.
  rightButton = std::dynamic_pointer_cast<platform::Button>(navBar->viewWithTag(MyNavBar::kRightTag));
  // Stays off until loaded finds rows, so a tree that has not arrived cannot be saved.
  if (rightButton) rightButton->setEnabled(false);
  (void)MyNavBar::createStatusBarForView(root);
  root->addSubview(navBar);
  IsClickImage = true;

  auto self = std::static_pointer_cast<WorkFlowSettingViewController>(shared_from_this());

  tableView = std::make_shared<platform::TableView>(Rect(0, seven ? 64 : 44, 320, H - 64));
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  root->addSubview(tableView);

  // Over the table only: the bar's back button stays usable.
  HUD = platform::ProgressHUD::showHUDAddedTo(tableView, true);
  HUD->labelText = tr("Loading Data");
  HUD->setNeedsLayout();

  // The tree is read when the list comes: the directory may build it meanwhile.
  std::weak_ptr<WorkFlowSettingViewController> weakSelf = self;
  settings.fetch(
      [] {
        // Without a registered PersonLists service the tree is simply an empty list.
        auto lists = services::Registry::get<services::PersonLists>();
        return lists ? lists->workFlowArray() : services::PersonLists::WorkFlowList{};
      },
      [weakSelf](const platform::Result<void>& answer) {
        // An answer that comes after the screen has gone is dropped here.
        if (auto me = weakSelf.lock()) me->loaded(answer);
      });
}

void WorkFlowSettingViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // The tree is shared: the next screen starts from all closed and ticked.
  AlertSettings::reset(settings.rows());
}

// ---------------------------------------------------------------------------
// Answers

void WorkFlowSettingViewController::loaded(const platform::Result<void>& answer) {
  // After a failure there is no header and the save button stays off; the back button still works,
  // since the indicator covers only the table.
  if (!answer) {
    finishHUD(tr("Loading Failed"), answer.error().message());
    return;
  }
  if (!settings.rows().empty()) {
    // This call also creates objectbtn, so the header box exists only when there are rows.
    tableView->setTableHeaderView(createViewWithFrame(Rect(0, 0, Screen::width(), rowHeight())));
    if (rightButton) rightButton->setEnabled(true);
    loaded_ = true;
  } else {
    // The question succeeded but listed nothing: the user is told, and the save button stays
    // disabled.
    auto alert = platform::AlertView::make("", tr("Wrong, there is no request to process data, please try again!"),
                                           {}, std::nullopt, {tr("OK")});
    alert->show();
  }
  // Must follow the header's creation: showBox draws on objectbtn, which is null before that, and
  // the new header always starts with the ticked picture.
  IsClickImage = settings.allTicked();
  showBox();
  tableView->reloadData();
  if (HUD) {
    HUD->removeFromSuperViewOnHide = true;
    HUD->hide(true);
    // Let go at once, so a later save makes its own indicator instead of reusing the one fading
    // out.
    HUD = nullptr;
  }
}

// Ends what save began: whatever the result, the button turned off there is turned on again here.
void WorkFlowSettingViewController::saved(const platform::Result<void>& stored) {
  // Not stored, the choice stays on the screen: the user may save again.
  if (stored) finishHUD(tr("Save success"));
  else finishHUD(tr("Save failure"), stored.error().message());
  if (rightButton) rightButton->setEnabled(true);
}

void WorkFlowSettingViewController::finishHUD(const std::string& text, const std::string& details) {
  // Reuses the indicator still out, so "Loading Data" or "Saving data" turns into the result in
  // place; with none out, a new one is made.
  if (!HUD) HUD = platform::ProgressHUD::showHUDAddedTo(tableView, true);
  HUD->mode = platform::ProgressHUDMode::Text;
  HUD->labelText = text;
  HUD->detailsLabelText = details;
  HUD->setNeedsLayout();
  HUD->removeFromSuperViewOnHide = true;
  // Hides after kResultSeconds, leaving time to read the text. The member is cleared right away,
  // so a save started meanwhile does not touch this indicator.
  HUD->hide(true, kResultSeconds);
  HUD = nullptr;
}

// ---------------------------------------------------------------------------
// Rows

platform::View::Ptr WorkFlowSettingViewController::createViewWithFrame(const Rect& frame) {
  auto header = std::make_shared<platform::View>(frame);
  header->setBackgroundColor(Color::white());
  const double h = frame.height();
  auto line = std::make_shared<platform::View>(Rect(0, h - 0.5, frame.width(), 0.5));
  line->setBackgroundColor(kLineColour);
  header->addSubview(line);
  // A square as wide as the header is high: with a height of 42 the label starts at 42 + 12.5 =
  // 54.5.
  objectbtn = std::make_shared<platform::Button>(Rect(0, 0, h, h));
  objectbtn->setImage(platform::Image::named("workfClick"));
  objectbtn->setImageEdgeInsets(platform::EdgeInsets{kBoxInset, kBoxInset, kBoxInset, kBoxInset});
  // The button belongs to the header, which belongs to the controller's table, so the callback
  // holds the controller weakly to avoid a cycle.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  objectbtn->addTarget(
      nullptr,
      [weak](platform::Control&) {
        if (auto me = std::static_pointer_cast<WorkFlowSettingViewController>(weak.lock())) me->objectBtnClick();
      },
      platform::ControlEvent::TouchUpInside);
  header->addSubview(objectbtn);
  auto label = std::make_shared<platform::Label>(Rect(objectbtn->frame().maxX() + 12.5, 0, 200, h));
  label->setFont(platform::Font::named("MicrosoftYaHei", 16));
  label->setTextColor(kNameColour);
  label->setBackgroundColor(Color::clear());
  label->setText(tr("Process of need alert"));
  header->addSubview(label);
  return header;
}

void WorkFlowSettingViewController::showBox() {
  // Does nothing until loaded has built the header.
  if (objectbtn) objectbtn->setImage(platform::Image::named(IsClickImage ? "workfClick" : "workfNoClick"));
}

platform::View::Ptr WorkFlowSettingViewController::createViewWithNode(const WorkFlowSettingMode& node, int row) {
  // isParent is a text; a node without one is laid out as a workflow.
  const bool type = platform::intValue(node.isParent().value_or("")) == 1;
  const double h = rowHeight();
  // Types start at 50 - 35 = 15 and workflows at 50, which shows the nesting. The width is what
  // remains, so both end at the table's right edge.
  const double x = 50 - 35 * (type ? 1 : 0);
  const double width = tableView->bounds().width() - x;
  auto rowView = std::make_shared<platform::View>(Rect(x, 0, width, h));
  rowView->setTag(kRowViewTag);
  auto line = std::make_shared<platform::View>(Rect(0, h - 0.5, width, 0.5));
  line->setBackgroundColor(kLineColour);
  rowView->addSubview(line);
  auto box = std::make_shared<platform::Button>(Rect(0, 0, h, h));
  box->setImage(platform::Image::named(AlertSettings::ticked(node) ? "workfClick" : "workfNoClick"));
  box->setImageEdgeInsets(platform::EdgeInsets{kBoxInset, kBoxInset, kBoxInset, kBoxInset});
  // The box knows its row through its cell when tapped: the row may move.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The callback is stored in the box itself; a strong pointer to the box would keep it alive
  // forever.
  std::weak_ptr<platform::View> boxWeak = box;
  box->addTarget(
      nullptr,
      [weak, boxWeak](platform::Control&) {
        auto me = std::static_pointer_cast<WorkFlowSettingViewController>(weak.lock());
        auto b = boxWeak.lock();
        if (!me || !b) return;
        // Looks for the visible cell that contains this box and asks the table for its present
        // row. A row number captured when the view was built would be wrong once a type above had
        // opened or closed.
        for (const auto& cell : me->tableView->visibleCells())
          if (b->isDescendantOf(cell.get()))
            if (auto path = me->tableView->indexPathForCell(cell.get())) me->cellBtnClick(path->row);
      },
      platform::ControlEvent::TouchUpInside);
  rowView->addSubview(box);
  const std::string text = node.name().value_or("");
  const auto font = platform::Font::named("MicrosoftYaHei", type ? 14 : 12);
  // Measured with a limit of 1000 points, so the label is as wide as its text in the font for this
  // kind of row.
  const double w = platform::boundingSize(text, font, 1000).width;
  auto name = std::make_shared<platform::Label>(Rect(box->frame().maxX() + 12.5, 0, w, h));
  name->setFont(font);
  name->setTextColor(kNameColour);
  name->setBackgroundColor(Color::clear());
  name->setText(text);
  rowView->addSubview(name);
  if (type) {
    // 25 points square and centred in height; starting 40 from the right edge, it leaves a margin
    // of 15.
    auto arrow = std::make_shared<platform::ImageView>(Rect(width - 40, (h - 25) / 2, 25, 25));
    const bool open = platform::intValue(node.isOpen().value_or("")) == 1;
    arrow->setImage(platform::Image::named(open ? "work_center_push_down" : "work_center_push_up"));
    rowView->addSubview(arrow);
  }
  (void)row;
  return rowView;
}

platform::TableViewCell::Ptr WorkFlowSettingViewController::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = t.dequeueReusableCell("cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "cell");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  }
  // A reused cell still carries the view of the row it showed before; without this the two would
  // lie on top of each other.
  if (auto old = cell->contentView()->viewWithTag(kRowViewTag)) old->removeFromSuperview();
  const auto& rows = settings.rows();
  // A row outside the list gives an empty cell instead of reading past the end.
  if (path.row >= 0 && static_cast<size_t>(path.row) < rows.size())
    cell->contentView()->addSubview(createViewWithNode(*rows[static_cast<size_t>(path.row)], path.row));
  return cell;
}

void WorkFlowSettingViewController::reloadRows(const std::vector<int>& rows) {
  std::vector<IndexPath> paths;
  for (int row : rows) paths.push_back(IndexPath::forRow(row, 0));
  // A change that touches no row makes no table call.
  if (!paths.empty()) tableView->reloadRows(paths, platform::TableViewRowAnimation::None);
}

void WorkFlowSettingViewController::didSelectRow(platform::TableView&, const IndexPath& path) {
  // The rows change first and the table is told afterwards, because the table counts its rows from
  // settings.
  const AlertSettings::RowChange change = settings.tapRow(path.row);
  std::vector<IndexPath> inserted, deleted;
  for (int row : change.inserted) inserted.push_back(IndexPath::forRow(row, 0));
  for (int row : change.deleted) deleted.push_back(IndexPath::forRow(row, 0));
  if (!inserted.empty()) tableView->insertRows(inserted, platform::TableViewRowAnimation::None);
  for (const auto& p : deleted) tableView->deleteRows({p}, platform::TableViewRowAnimation::None);
  // The tapped row is redrawn as well, since its arrow is drawn from isOpen when the view is
  // built. The check covers a tap outside the list.
  if (path.row >= 0 && static_cast<size_t>(path.row) < settings.rows().size()) reloadRows({path.row});
}

void WorkFlowSettingViewController::cellBtnClick(int row) {
  // Only the rows tapBox reports are redrawn. The header box is worked out afresh afterwards, as
  // one tick can make or break "all ticked".
  reloadRows(settings.tapBox(row));
  IsClickImage = settings.allTicked();
  showBox();
}

// ---------------------------------------------------------------------------
// Questions and saving

void WorkFlowSettingViewController::showAlertWith(const std::string& message, int tag) {
  question = platform::AlertView::make(tr("Hints"), message, {}, tr("Cancel"), {tr("OK")});
  question->setTag(tag);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The tag travels with the callback and tells confirmed what was agreed to. Index 1 is OK,
  // listed after Cancel; any other index changes nothing.
  question->onClick = [weak, tag](platform::AlertView&, int index) {
    auto me = std::static_pointer_cast<WorkFlowSettingViewController>(weak.lock());
    if (!me) return;
    me->question = nullptr;
    if (index == 1) me->confirmed(tag);
  };
  question->show();
}

void WorkFlowSettingViewController::objectBtnClick() {
  // With everything ticked the box offers to clear; with even one row unticked it offers to select
  // all.
  if (IsClickImage) showAlertWith(tr("Whether to clear all the process to remind"), kClearAllTag);
  else showAlertWith(tr("Whether you want to select all processes to remind"), kSelectAllTag);
}

void WorkFlowSettingViewController::btnClick(int64_t tag) {
  if (tag == MyNavBar::kLeftTag) {
    // Leaves without asking, so ticks that were not saved are lost.
    if (auto nav = navigationController()) (void)nav->popViewController(true);
    return;
  }
  if (tag == MyNavBar::kRightTag) showAlertWith(tr("Are you sure you want to save?"), kSaveTag);
}

void WorkFlowSettingViewController::confirmed(int tag) {
  if (tag == kSaveTag) {
    save();
    return;
  }
  // Only the select-all and clear-all tags get this far, so anything but select-all means clear.
  settings.setAll(tag == kSelectAllTag);
  IsClickImage = settings.allTicked();
  showBox();
  // Any row's box may have changed, so the whole table is redrawn rather than single rows.
  tableView->reloadData();
}

void WorkFlowSettingViewController::save() {
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The callback holds the controller weakly, so the screen may close while the save is out; its
  // answer is then ignored.
  const bool sent = settings.save([weak](const platform::Result<void>& stored) {
    if (auto me = std::static_pointer_cast<WorkFlowSettingViewController>(weak.lock())) me->saved(stored);
  });
  // Returning here leaves the indicator and the disabled button as the save already out has set
  // them.
  if (!sent) return;  // one save at a time: the one out answers
  if (HUD) HUD->removeFromSuperview();
  HUD = platform::ProgressHUD::showHUDAddedTo(tableView, true);
  HUD->labelText = tr("Saving data");
  HUD->setNeedsLayout();
  // Off until saved turns it on again, so the save question cannot be raised from the bar
  // meanwhile.
  if (rightButton) rightButton->setEnabled(false);
}

}  // namespace nimbra::workflow
