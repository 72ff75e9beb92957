/*
 * Builds the list screen's views in code and feeds the table straight from list_, which is the
 * only state the table callbacks read. Deleting, moving, searching and emptying each change list_
 * first; all but moving then tell the table, so the row count it asks for matches the new
 * contents. Leaving and emptying go to the picker through a weak host pointer, and do nothing
 * there when the host is gone. The views exist only after viewDidLoad, which the emptying step
 * depends on.
 */
#include "contacts/picker/QuelorContactsSelectedCtrl.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screen.h"
#include "widgets/MyBackButton.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Image;
using platform::Rect;

namespace {
// Gap left under the bottom bar: with a height of 55 its top is at h - 75 and its lower edge at h
// - 20.
constexpr double kBottomOffset = 20;
const Color kBlue = Color::rgb255(3, 121, 255);
}  // namespace

// Needs the controller to be held by a shared_ptr already, because shared_from_this() is called
// here.
void QuelorContactsSelectedCtrl::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::rgb255(239, 239, 244));
  const double w = root->bounds().width();
  const double h = root->bounds().height();
  // The handlers end up in controls this controller itself holds, so capturing a strong pointer
  // would form a cycle and keep the screen alive for good. Each handler locks the weak one when it
  // fires.
  std::weak_ptr<QuelorContactsSelectedCtrl> weak =
      std::static_pointer_cast<QuelorContactsSelectedCtrl>(shared_from_this());

  // Title bar: back, title, OK.
  bg_titleView = std::make_shared<platform::View>(Rect(0, 0, w, 49));
  bg_titleView->setBackgroundColor(Color::rgb255(1, 122, 253));
  root->addSubview(bg_titleView);
  backButton = std::make_shared<MyBackButton>(Rect(0, 0, 68, 49));
  // The subscriptions are kept in actions_, so they last as long as the controller does.
  actions_.push_back(backButton->addTarget(
      [weak](platform::Control&) {
        if (auto self = weak.lock()) self->backAction();
      },
      platform::ControlEvent::TouchUpInside));
  bg_titleView->addSubview(backButton);
  bg_titleView->addSubview(std::make_shared<platform::ImageView>(Image::named("title_line")));
  // back() is the divider added on the line above; adding another subview in between would resize
  // the wrong view.
  bg_titleView->subviews().back()->setFrame(Rect(68, 0, 1, 49));
  // The title is centred and the parts to its right hang off its edge. With w = 320 it covers 69.5
  // to 250.5, the second divider ends at 251.5 and the OK button at 319.5, which mirrors the 68
  // wide back button.
  auto title = std::make_shared<platform::Label>(Rect((w - 181) / 2, 0, 181, 49));
  title->setText(platform::localizedString("Human Resources"));
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setTextColor(Color::white());
  title->setBackgroundColor(Color::clear());
  bg_titleView->addSubview(title);
  auto line = std::make_shared<platform::ImageView>(Image::named("title_line"));
  line->setFrame(Rect(title->frame().maxX(), 0, 1, 49));
  bg_titleView->addSubview(line);
  okButton = platform::Button::create();
  okButton->setFrame(Rect(line->frame().maxX(), 0, 68, 49));
  okButton->setImage(Image::named("sure_normal.png"), platform::ControlState::Normal);
  okButton->setImage(Image::named("sure_pressed.png"), platform::ControlState::Highlighted);
  actions_.push_back(okButton->addTarget(
      [weak](platform::Control&) {
        if (auto self = weak.lock()) self->okAction();
      },
      platform::ControlEvent::TouchUpInside));
  bg_titleView->addSubview(okButton);

  // Search and list.
  searchBar = std::make_shared<platform::SearchBar>(Rect(0, 49, w, 40));
  searchBar->setDelegate(weak);
  root->addSubview(searchBar);
  // Starts under the title bar (49) and the search bar (40). The height comes from the screen, not
  // from h, so the table ends 65 above the screen's full height.
  personTableView = std::make_shared<platform::TableView>(Rect(0, 89, w, platform::Screen::height() - 154));
  personTableView->setBackgroundColor(Color::rgb255(233, 233, 233));
  personTableView->showsVerticalScrollIndicator = false;
  personTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  personTableView->setDataSource(weak);
  personTableView->setDelegate(weak);
  // The table stays in editing mode for its whole life, since deleting and dragging rows are what
  // the list is for; commitEditingStyle() and moveRow() receive the results.
  personTableView->setEditing(true);
  root->addSubview(personTableView);
  personTableView->reloadData();

  // Bottom bar with "Empty".
  bg_bottomView = std::make_shared<platform::ImageView>(Image::named("bg_bottom.png"));
  bg_bottomView->setFrame(Rect(0, h - 55 - kBottomOffset, w, 55));
  bg_bottomView->setBackgroundColor(Color::clear());
  // Touches have to get through the bar to the button inside it, so interaction is switched on for
  // both image views.
  bg_bottomView->setUserInteractionEnabled(true);
  root->addSubview(bg_bottomView);
  auto button = std::make_shared<platform::ImageView>(Image::named("bottom_btn_r.png"));
  button->setFrame(Rect(w - 109, 13, 99, 32));
  button->setUserInteractionEnabled(true);
  bottomButton = button;
  bg_bottomView->addSubview(bottomButton);
  // The button is an image view, not a Control, so it has no touch events to subscribe to and gets
  // a tap recogniser instead.
  platform::addGestureRecognizer(bottomButton, platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
                                   if (auto self = weak.lock()) self->clearAllPerson();
                                 }));
  bottomIcon = std::make_shared<platform::ImageView>(Image::named("clear_all.png"));
  bottomIcon->setFrame(Rect(10, 8, 15, 16));
  bottomButton->addSubview(bottomIcon);
  Label1 = std::make_shared<platform::Label>(Rect(35, 8, 50, 16));
  Label1->setText(platform::localizedString("Empty"));
  Label1->setFont(platform::Font::systemFont(14));
  Label1->setAdjustsFontSizeToFitWidth(true);
  Label1->setTextColor(kBlue);
  Label1->setTextAlignment(platform::TextAlignment::Center);
  Label1->setBackgroundColor(Color::clear());
  bottomButton->addSubview(Label1);
}

platform::TableViewCell::Ptr QuelorContactsSelectedCtrl::cellForRow(platform::TableView& t,
                                                                    const platform::IndexPath& path) {
  static const std::string kIdentifier = "svTableViewCell";
  auto cell = t.dequeueReusableCell(kIdentifier);
  // The divider is added only when a cell is made; adding it on reuse would stack another one each
  // time. It runs from 43.5 to 45, the bottom of a row of kRowHeight.
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kIdentifier);
    auto divider = std::make_shared<platform::ImageView>(Image::named("devide_line.png"));
    divider->setFrame(Rect(0, 43.5, 320, 1.5));
    cell->contentView()->addSubview(divider);
  }
  cell->showsReorderControl = true;
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  cell->textLabel()->setBackgroundColor(Color::clear());
  const auto& rows = list_.rows();
  const size_t row = static_cast<size_t>(path.row);
  // The text is set on every pass, to "" if need be, because a reused cell still carries its
  // former row's name. A negative row turns into a huge size_t and fails the range test like any
  // row past the end.
  cell->textLabel()->setText(row < rows.size() && rows[row] ? rows[row]->name().value_or("") : "");
  return cell;
}

void QuelorContactsSelectedCtrl::commitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                                                    const platform::IndexPath& path) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (path.row < 0 || static_cast<size_t>(path.row) >= list_.rows().size()) return;
  // The entry has to leave list_ before deleteRows(), because the table then asks for the row
  // count again and expects it to be one lower.
  list_.remove(static_cast<size_t>(path.row));
  t.deleteRows({path}, platform::TableViewRowAnimation::Bottom);
}

void QuelorContactsSelectedCtrl::moveRow(platform::TableView&, const platform::IndexPath& from,
                                         const platform::IndexPath& to) {
  // Negative rows are turned away before the cast, which would make them huge positions. The table
  // has already moved the row on screen, so no reload follows.
  if (from.row < 0 || to.row < 0) return;
  list_.move(static_cast<size_t>(from.row), static_cast<size_t>(to.row));
}

std::optional<platform::IndexPath> QuelorContactsSelectedCtrl::willSelectRow(platform::TableView&,
                                                                             const platform::IndexPath& path) {
  // A tap on a row also puts the search keyboard away. Returning the path unchanged lets the
  // selection go on; an empty result would cancel it.
  closeKeyboard();
  return path;
}

void QuelorContactsSelectedCtrl::scrollViewWillBeginDragging(platform::ScrollView&) { closeKeyboard(); }

void QuelorContactsSelectedCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // A search may change which rows are shown, so the whole table is reloaded. The row numbers of
  // later deletes and moves refer to list_ as it stands after the search.
  list_.search(text);
  if (personTableView) personTableView->reloadData();
}

void QuelorContactsSelectedCtrl::closeKeyboard() {
  if (searchBar) searchBar->resignFirstResponder();
}

void QuelorContactsSelectedCtrl::backAction() {
  if (auto host = host_.lock()) host->selectPersonback();
}

void QuelorContactsSelectedCtrl::okAction() {
  // The local strong pointer keeps the host alive across both calls, even if the first one makes
  // it let go of this list. The order matters to the host: it closes the list first and redraws
  // after.
  auto host = host_.lock();
  if (!host) return;
  host->selectPersonbackAndSubmit();
  host->reloadData();
}

void QuelorContactsSelectedCtrl::clearAllPerson() {
  // Called for its effect on the choice, not as a question whether the list is empty.
  list_.empty();
  if (personTableView) personTableView->reloadData();
  // The button takes the look of the picker's count capsule.
  const double w = view()->bounds().width();
  // The button grows from 99 to 129 to fit the longer count title, while its right edge stays at w
  // - 10.
  bottomButton->setFrame(Rect(w - 139, 13, 129, 32));
  bottomIcon->setFrame(Rect(10, 8, 15, 16));
  bottomIcon->setImage(Image::named("bottom_btn_r_image.png"));
  Label1->setFrame(Rect(15, 8, 104, 16));
  // Read after the list was emptied, so the title gives the new count.
  Label1->setText(list_.countTitle());
  if (auto host = host_.lock()) host->reloadData();
}

}  // namespace nimbra::contacts
