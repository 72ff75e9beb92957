/*
 * Runs a room's page as a shell over model_: touches go to the model, and the page then shows what
 * the model holds. setConversation comes before the view loads; viewDidLoad hands the room over,
 * starts watching the engine and builds the table with the member grid as its header. Removing a
 * member or leaving is answered later, so such an action starts with showWaiting and ends in
 * roomChangeEnded or roomDeparted, which settle the indicator and act on the outcome. Closures
 * given to the grid, the sheets and the rename link hold the page weakly.
 */
#include "chat/room/GroupInfoViewController.h"

#include <cstdio>
#include <utility>

#include "contacts/picker/BrowserView.h"
#include "contacts/cards/UserDetailViewController.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "widgets/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Rect;

namespace {

std::string L(const std::string& key) { return platform::localizedString(key, ""); }

const Color kHairline = Color::rgb255(210, 210, 211);

std::shared_ptr<platform::Label> rowLabel(const std::string& text) {
  auto label = std::make_shared<platform::Label>(Rect(15, 0, 250, 45));
  label->setText(text);
  label->setTextColor(Color::black());
  label->setBackgroundColor(Color::clear());
  label->setFont(platform::Font::named("Helvetica-Bold", 15));
  return label;
}

// The line runs from x to the cell's right edge, x = 15 in a 320 wide cell giving 305, so the cell
// needs its frame before this is called.
void hairline(const platform::View::Ptr& cell, double x, double y) {
  auto line = std::make_shared<platform::View>(Rect(x, y, cell->bounds().width() - x, 0.5));
  line->setBackgroundColor(kHairline);
  cell->addSubview(line);
}

}  // namespace

// The model is built from engine_, not from the parameter, which may have been moved away; engine_
// therefore has to stand before model_ in the class.
GroupInfoViewController::GroupInfoViewController(std::shared_ptr<im::MessageData> engine)
    : engine_(engine ? std::move(engine) : im::MessageData::sharedInstance()), model_(engine_) {}

void GroupInfoViewController::setConversation(std::shared_ptr<im::Conversation> conversation) {
  conversation_ = std::move(conversation);
  // The conversation's engine, whichever made the page.
  if (conversation_ && conversation_->engineShared() != engine_) {
    engine_ = conversation_->engineShared();
    // A new model starts without what the old one was told, so this has to happen before
    // viewDidLoad gives the model its room and host.
    model_ = RoomInfoModel(engine_);
  }
  room_.roomId = conversation_ ? conversation_->loginId() : std::string();
  room_.chatType = conversation_ ? conversation_->address().chatType : std::string();
}

std::shared_ptr<GroupInfoViewController> GroupInfoViewController::self() {
  return std::static_pointer_cast<GroupInfoViewController>(shared_from_this());
}

void GroupInfoViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::rgb255(240, 240, 240));
  const double s = platform::Screen::width(), w = view()->bounds().width(), h = view()->bounds().height();
  auto me = self();
  // What the opener set is the model's from here (an all-staff room's
  // members are not copied again).
  model_.setRoom(std::exchange(room_, {}));
  // room_ is empty from here on, so the id to watch is read from the model, which must have its
  // room first.
  model_.setHost(std::static_pointer_cast<RoomInfoModel::Host>(me));
  // What the chat server says of this room comes here, whoever opened it.
  watching_ = engine_->watchRoom(model_.room().roomId, std::static_pointer_cast<im::RoomWatcher>(me));

  navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, s, 44));
  navView_->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(me);
  navView_->backLabel->setText(L("Back"));
  navView_->selectView->setHidden(true);
  navView_->titleLabel->setFrame(Rect(47, 0, s - 94, 44));
  view()->addSubview(navView_);

  // On this path table_, grid_ and layer_ stay null, which is why loadMembersView, the engine's
  // answers and removePopoveController test table_ or layer_ before using them.
  if (!model_.known()) {
    // Nothing here can act on a room the chat server does not list.
    unknown_ = std::make_shared<platform::Label>(Rect(20, 64, w - 40, 60));
    unknown_->setText(L("This discussion is not known to the chat server"));
    unknown_->setNumberOfLines(0);
    unknown_->setTextAlignment(platform::TextAlignment::Center);
    unknown_->setBackgroundColor(Color::clear());
    view()->addSubview(unknown_);
    return;
  }

  table_ = std::make_shared<platform::TableView>(Rect(0, 44, w, h - 44));
  table_->setBackgroundColor(Color::clear());
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  table_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  view()->addSubview(table_);

  grid_ = MemberGridView::make(Rect(0, 0, w, 0), {});
  std::weak_ptr<GroupInfoViewController> weak = me;
  grid_->onTile = [weak](int tag) {
    if (auto page = weak.lock()) page->buttonSelect(tag);
  };
  grid_->onBadge = [weak](int record) {
    if (auto page = weak.lock()) page->deletePerson(record);
  };
  loadMembersView();

  layer_ = std::make_unique<PickerLayer>(*this, [](bool) {});
  layer_->install(view());
}

void GroupInfoViewController::viewWillAppear(bool) {
  if (navView_) navView_->titleLabel->setText(L(model_.rights().titleKey));
  // The files are asked for at each appearance, so the count in row 1 can catch up after a visit
  // to another screen, once roomFilesArrived answers.
  if (model_.known()) model_.askFiles();
}

void GroupInfoViewController::loadMembersView() {
  if (!table_) return;
  const double w = view()->bounds().width();
  const double height = model_.headerHeight();
  // The panel keeps 10 points at the top and sides and 20 below: a header of 230 gives it a height
  // of 200, from y = 10 to 210.
  grid_->setFrame(Rect(0, 0, w, height));
  // The grid asks for the records of the pages it shows as they come into
  // view: an all-staff room's grid holds thousands of pages.
  std::weak_ptr<GroupInfoViewController> weak = self();
  grid_->build(
      model_.grid(),
      [weak](int record) -> const platform::Value* {
        // The model's list can change between layouts, so the index is tested against it at each
        // call. The pointer leads into that list and must not be kept beyond the immediate read.
        auto page = weak.lock();
        if (!page || record < 0 || record >= static_cast<int>(page->model_.records().size())) return nullptr;
        return &page->model_.records()[static_cast<size_t>(record)];
      },
      Rect(10, 10, w - 20, height - 30));
  // During the first build the grid has no rule for badges and makes them hidden; this call gives
  // it one and goes over the pages just made.
  showBadges();
  table_->setTableHeaderView(grid_);
}

void GroupInfoViewController::showBadges() {
  std::weak_ptr<GroupInfoViewController> weak = self();
  // The rule asks the model at the moment it is run. Nothing tells the grid of a change of mode,
  // so this has to be called again after one.
  grid_->showBadges([weak](int tag) {
    auto page = weak.lock();
    return page && page->model_.badgeShown(tag);
  });
}

void GroupInfoViewController::membersRead() { loadMembersView(); }

// ---- the grid's touches ---------------------------------------------------------------

void GroupInfoViewController::buttonSelect(int tag) {
  const auto tap = model_.tapTile(tag);
  switch (tap.action) {
    case RoomInfoModel::TileAction::AddPeople:
      showBadges();
      addGroupMembers();
      break;
    case RoomInfoModel::TileAction::DeleteModeToggled:
      showBadges();
      break;
    case RoomInfoModel::TileAction::OpenCard: {
      auto people = QuelorDBUtils::queryInformationByID(tap.resourceId);
      auto navigation = navigationController();
      if (people.empty() || !navigation) return;
      auto card = std::make_shared<contacts::UserDetailViewController>();
      card->setPerson(people.front());
      navigation->pushViewController(card, true);
      break;
    }
    case RoomInfoModel::TileAction::Nothing:
      break;
  }
}

void GroupInfoViewController::deletePerson(int record) {
  // True means the request is on its way: the indicator stays until roomChangeEnded, which also
  // lays the grid out again. On false the reason the model holds, if there is one, is shown.
  if (model_.removeMember(record)) showWaiting();
  else showFailure();
}

void GroupInfoViewController::addGroupMembers() {
  auto picker = std::make_shared<contacts::BrowserView>();
  picker->setSelectStyle(std::string("addPerson"));
  picker->opener().groupInfoVC = std::static_pointer_cast<contacts::GroupMembersPage>(self());
  layer_->addPopover(picker);
}

void GroupInfoViewController::addGroupLeaguers(const contacts::LoginIds& loginIds) {
  model_.addMembers(loginIds);
  loadMembersView();
  showFailure();
}

void GroupInfoViewController::removePopoveController() {
  if (layer_) layer_->removePopoveController(true);
}

// ---- the engine's answers ----------------------------------------------------------------

void GroupInfoViewController::roomFilesArrived(const std::vector<im::RoomFile>& files) {
  // The shared-files page hears its room's lists itself.
  model_.filesArrived(files);
  if (table_) table_->reloadData();
}

void GroupInfoViewController::roomChanged() {
  model_.roomChanged();
  loadMembersView();
  if (table_) table_->reloadData();
}

void GroupInfoViewController::roomChangeEnded() {
  // The order matters: the indicator is settled first, and the refused name is looked at before
  // showFailure, which would use up the reason that renameRefused needs.
  showWaiting();
  loadMembersView();
  // The name row shows the name the room has (a refused rename's undone).
  if (table_) table_->reloadData();
  if (auto typed = model_.takeRefusedName()) return renameRefused(*typed);
  showFailure();
}

// A refused rename ends where the user is: the renaming handed him back to
// the conversation, whose title showed the new name. Its title goes back,
// and it says why and offers the typed name again; on this page (he came
// back to it) the page says why as well.
void GroupInfoViewController::renameRefused(const std::string& typed) {
  auto conversation = messageVC_.lock();
  auto navigation = navigationController();
  // With the page on top the old title is put back and the note appears here; otherwise the
  // conversation must tell the user, as a note on this page would not be seen.
  const bool pageShown = navigation && navigation->topViewController() == self();
  if (!conversation) return showFailure();
  if (pageShown) {
    conversation->roomRenamed(model_.room().groupName);
    return showFailure();
  }
  // Taking the reason empties it in the model, so this page does not show it a second time.
  const std::string reason = model_.takeFailure().value_or("");
  std::weak_ptr<GroupInfoViewController> weak = self();
  conversation->roomRenameRefused(model_.room().groupName, typed, reason, [weak, typed] {
    if (auto page = weak.lock()) page->renameAgain(typed);
  });
}

void GroupInfoViewController::renameAgain(const std::string& typed) {
  auto conversation = messageVC_.lock();
  // The new try can be refused at once, handled below with the same offer, or be sent and refused
  // later, which comes back through roomChangeEnded. The retry closure leads here again, so the
  // user can repeat this as often as he likes.
  auto sent = model_.rename(typed);
  if (table_) table_->reloadData();
  if (!conversation) return;
  if (!sent) {
    std::weak_ptr<GroupInfoViewController> weak = self();
    return conversation->roomRenameRefused(model_.room().groupName, typed, sent.error().message(), [weak, typed] {
      if (auto page = weak.lock()) page->renameAgain(typed);
    });
  }
  conversation->roomRenamed(model_.room().groupName);
}

void GroupInfoViewController::roomDeparted() {
  showWaiting();
  goBackRootView();
}

// Brings the indicator in line with the model, so callers run it after a step that starts or ends
// a wait.
void GroupInfoViewController::showWaiting() {
  const auto& waiting = model_.waiting();
  if (!waiting) {
    if (hud_) hud_->hide(false);
    hud_.reset();
    return;
  }
  // One indicator, shown anew for every wait; it takes every touch.
  if (hud_) hud_->hide(false);
  hud_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  hud_->removeFromSuperViewOnHide = true;
  hud_->mode = platform::ProgressHUDMode::Indeterminate;
  hud_->labelText = L(*waiting);
  hud_->setNeedsLayout();
}

void GroupInfoViewController::showFailure() {
  // The reason is taken, not read, so two calls in a row show it once; with none left this does
  // nothing.
  auto failure = model_.takeFailure();
  if (!failure) return;
  shownFailure_ = *failure;
  auto note = platform::ProgressHUD::showHUDAddedTo(view(), true);
  note->mode = platform::ProgressHUDMode::Text;
  note->labelText = *failure;
  note->margin = 10;
  note->removeFromSuperViewOnHide = true;
  note->setNeedsLayout();
  note->hide(true, 2.0);
}

void GroupInfoViewController::goBackRootView() {
  auto navigation = navigationController();
  if (!navigation) return;
  // Locking keeps the conversation alive over the pop, which may release its screen, so
  // leaveConversation can still be called after it.
  auto conversation = messageVC_.lock();
  const std::string style = conversation ? conversation->conversationRoomStyle() : "";
  if (departureReturn(style) == DepartureReturn::StackRoot) {
    navigation->popToRootViewController(false);
    if (conversation) conversation->leaveConversation();
    return;
  }
  leaveToChatHome();
}

// The renamed room's own conversation, with its new name; where no
// conversation is known (a page pushed alone), the chat home's container.
void GroupInfoViewController::leaveAfterRename() {
  auto navigation = navigationController();
  auto conversation = messageVC_.lock();
  if (!navigation) return;
  if (conversation) {
    conversation->roomRenamed(model_.room().groupName);
    for (const auto& screen : navigation->viewControllers())
      if (screen == conversation->conversationController()) {
        navigation->popToViewController(screen, true);
        return;
      }
  }
  leaveToChatHome();
}

// Back to the screen the conversation was opened from (the chat home's
// container); the second screen of the stack when the conversation is not
// in it.
void GroupInfoViewController::leaveToChatHome() {
  auto navigation = navigationController();
  if (!navigation) return;
  const auto stack = navigation->viewControllers();
  auto host = messageVC_.lock();
  auto conversation = host ? host->conversationController() : nullptr;
  // Starting at 1 makes stack[i - 1] valid. With root, container, conversation and this page, the
  // match is at i = 2 and the pop goes to the container. Without a match stack[1] is taken, and a
  // stack of one screen stays as it is.
  for (size_t i = 1; i < stack.size(); ++i)
    if (conversation && stack[i] == conversation) {
      navigation->popToViewController(stack[i - 1], true);
      return;
    }
  if (stack.size() > 1) navigation->popToViewController(stack[1], true);
}

void GroupInfoViewController::goMessageVC() {
  model_.leaveDeleteMode();
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

// ---- the rows ---------------------------------------------------------------------------

int GroupInfoViewController::numberOfRows(platform::TableView&, int) { return 5; }

double GroupInfoViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  // The button starts at 20 and is 42 high, so 77 leaves 15 points under it.
  return path.row == 4 ? 77 : 45;
}

platform::TableViewCell::Ptr GroupInfoViewController::cellForRow(platform::TableView& t,
                                                                 const platform::IndexPath& path) {
  // Each call makes a new cell, so reloadData is how a changed model reaches the rows, and switch_
  // and departure_ mean the controls made last.
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default,
                                                        "row" + std::to_string(path.row));
  // The frame comes first: the lines, the switch and the button are measured from the cell's
  // bounds.
  cell->setFrame(Rect(0, 0, t.bounds().width(), heightForRow(t, path)));
  cell->setBackgroundColor(path.row == 4 ? Color::clear() : Color::white());
  auto content = cell->contentView();
  const auto& rights = model_.rights();
  switch (path.row) {
    case 0:
      content->addSubview(rowLabel(model_.room().groupName));
      if (rights.canRename) cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
      else cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      hairline(cell, 0, 0);
      break;
    case 1: {
      char text[512];
      std::snprintf(text, sizeof text, "%s(%d)", L("The Shared file").c_str(), model_.filesCount());
      content->addSubview(rowLabel(text));
      cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
      hairline(cell, 15, 0);
      break;
    }
    case 2:
      content->addSubview(rowLabel(L("Empty the chat record")));
      hairline(cell, 15, 0);
      break;
    case 3: {
      content->addSubview(rowLabel(L("Receiving a new message notification")));
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      switch_ = std::make_shared<platform::Switch>();
      const auto size = switch_->sizeThatFits({});
      // Ten points from the right edge and centred in 45: a 51 by 31 switch in a 320 wide cell
      // goes to x = 259, y = 7.
      switch_->setFrame(Rect(cell->bounds().width() - 10 - size.width, (45 - size.height) / 2, size.width, size.height));
      // Set before the handler is attached, so filling the row does not count as a change by the
      // user.
      switch_->setOn(model_.notificationsOn());
      std::weak_ptr<GroupInfoViewController> weak = self();
      switchChanged_ = switch_->addTarget(
          [weak](platform::Control& c) {
            if (auto page = weak.lock()) page->switchIsChanged(static_cast<platform::Switch&>(c).isOn());
          },
          platform::ControlEvent::ValueChanged);
      content->addSubview(switch_);
      hairline(cell, 15, 0);
      hairline(cell, 0, 44.5);
      break;
    }
    case 4: {
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      departure_ = std::make_shared<platform::Button>(Rect(15, 20, cell->bounds().width() - 30, 42));
      departure_->layer().cornerRadius = 8;
      departure_->setClipsToBounds(true);
      departure_->setBackgroundImage(platform::Image::named("退出.png"));
      departure_->setTitle(L(rights.buttonKey));
      std::weak_ptr<GroupInfoViewController> weak = self();
      departurePressed_ = departure_->addTarget(
          [weak](platform::Control&) {
            if (auto page = weak.lock()) page->buttonPressed();
          },
          platform::ControlEvent::TouchUpInside);
      content->addSubview(departure_);
      break;
    }
    default:
      break;
  }
  return cell;
}

void GroupInfoViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, true);
  // Rows 3 and 4 have no action here, because their switch and button report for themselves.
  if (path.row == 0 && model_.rights().canRename) editGroupName();
  else if (path.row == 1) checkSharedFile();
  else if (path.row == 2) clearRecordAsked();
}

void GroupInfoViewController::editGroupName() {
  auto navigation = navigationController();
  if (!navigation) return;
  if (!renamePage_) renamePage_ = std::make_shared<EditGroupNameViewController>();
  if (!renameLink_) {
    std::weak_ptr<GroupInfoViewController> weak = self();
    // The rename page takes its host as a weak pointer, so this page has to hold the link in
    // renameLink_; held nowhere, it would be gone by the time the name is confirmed, and the name
    // would not be sent.
    renameLink_ = std::make_shared<RoomRenameLink>(
        model_,
        [weak] {
          if (auto page = weak.lock(); page && page->table_) page->table_->reloadData();
        },
        [weak] {
          if (auto page = weak.lock()) page->leaveAfterRename();
        });
  }
  renamePage_->setGroupInfoVC(renameLink_);
  renamePage_->setChatType(model_.room().chatType);
  renamePage_->setGroupName(model_.room().groupName);
  navigation->pushViewController(renamePage_, true);
}

void GroupInfoViewController::checkSharedFile() {
  auto navigation = navigationController();
  if (!navigation) return;
  // The page is made by name through the registry and is null when that yields none; then an alert
  // is shown and nothing is pushed. Once made it is kept and gets fresh values before each push.
  if (!sharedFiles_)
    sharedFiles_ = platform::ClassRegistry::shared().create<SharedFiles>(classname::kShareFilesViewController);
  if (!sharedFiles_) {
    nimbra::AlertView::alertWithMessage(L("ChatScreenMissing"));
    return;
  }
  sharedFiles_->setConversation(conversation_);
  sharedFiles_->setGroupInfoVC(filesLink_);
  sharedFiles_->setRoom({model_.room().roomId, model_.room().creator, model_.room().chatType});
  sharedFiles_->setFilesArr(model_.files());
  navigation->pushViewController(sharedFiles_->viewController(), true);
}

void GroupInfoViewController::switchIsChanged(bool on) {
  // If storing a turn to on fails and the model still holds off, the switch goes back to off.
  if (auto stored = model_.setNotificationsOn(on); !stored) {
    // The switch shows what is kept.
    if (switch_) switch_->setOn(model_.notificationsOn());
  }
}

void GroupInfoViewController::confirm(const std::string& text, const std::string& destructive, int tag,
                                      std::function<void()> action) {
  // The text comes in already translated, while destructive is a key looked up here.
  sheet_ = platform::ActionSheet::make(text, {}, L("Cancel"), L(destructive), {});
  sheet_->setTag(tag);
  // What the destructive button does is carried by the sheet itself.
  sheet_->onClick = [action = std::move(action)](platform::ActionSheet& sheet, int index) {
    if (index == sheet.destructiveButtonIndex()) action();
  };
  sheet_->showInView(view());
}

void GroupInfoViewController::buttonPressed() {
  const auto& rights = model_.rights();
  if (rights.departure == Departure::None) return;
  std::weak_ptr<GroupInfoViewController> weak = self();
  confirm(L(rights.confirmKey), "OK", rights.departure == Departure::Dissolve ? kDissolveSheetTag : kQuitSheetTag,
          [weak] {
            auto page = weak.lock();
            if (!page) return;
            // After true the page stays under the indicator until roomDeparted takes it away.
            if (page->model_.depart()) page->showWaiting();
            else page->showFailure();
          });
}

void GroupInfoViewController::clearRecordAsked() {
  std::weak_ptr<GroupInfoViewController> weak = self();
  confirm("", "Empty the chat record", kClearSheetTag, [weak] {
    if (auto page = weak.lock()) page->model_.clearRecord();
  });
}

void registerRoomPageClasses() {
  // A page made by name is given no engine and starts on the shared one; setConversation moves it
  // to the conversation's engine when that differs. This has to run before the page is asked for
  // by name.
  platform::ClassRegistry::shared().registerFactory<RoomInformation>(classname::kGroupInfoViewController, [] {
    return std::static_pointer_cast<RoomInformation>(std::make_shared<GroupInfoViewController>());
  });
}

}  // namespace nimbra::chat
