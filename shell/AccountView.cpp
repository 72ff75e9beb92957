/*
 * Draws the account list straight from the model and turns taps into model calls. Neither rows nor
 * tick are kept here: the table asks the model on each reload, and the model calls back when its
 * list changes or a request fails. A confirm press passes through btnClick(), one turn of the main
 * loop, changeUserAccount() and, on success, switchSucceeded(). Along that path the waiting alert
 * is held strongly and the screen weakly, so the alert can be closed even when the screen is gone.
 */
#include "shell/AccountView.h"

#include <algorithm>
#include <cstdio>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/HomeContainer.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

std::string text(const Value& row, const char* key) { return platform::stringOf(row, key); }

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& value, double size,
                                       const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::named("MicrosoftYaHei", size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  l->setText(value);
  return l;
}

void showResult(const std::string& title, const std::string& message) {
  platform::AlertView::make(title, message, {}, tr("Dismiss"))->show();
}

}  // namespace

AccountView::AccountView() { model_.setObserver(this); }

// Members are destroyed after this body, so model_ still exists here; the pointer to the
// half-destroyed screen is taken back before that.
AccountView::~AccountView() { model_.setObserver(nullptr); }

std::optional<platform::IndexPath> AccountView::lastIndexPath() const {
  if (!model_.tickedRow()) return std::nullopt;
  return platform::IndexPath(*model_.tickedRow(), 0);
}

// ---------------------------------------------------------------------------
// Screen

void AccountView::viewWillAppear(bool) {
  auto root = view();
  root->setBackgroundColor(Color::white());
  // This runs on every appearance, so the bar and table of the previous one are taken out first;
  // otherwise they would pile up under the new ones.
  if (navBar_) navBar_->removeFromSuperview();
  if (table_) table_->removeFromSuperview();

  const double W = platform::Screen::width();
  const double top = platform::Screen::systemMajorVersion() > 6 ? 64 : 44;
  // The screen owns the bar and the bar keeps this handler: a strong capture would close a cycle
  // and neither would be freed.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithFrame(Rect(0, 0, W, top), nullptr, platform::Image::named("personsure"),
                                    tr("Switch accounts"), [weak](platform::Control& sender) {
                                      if (auto self = std::static_pointer_cast<AccountView>(weak.lock()))
                                        self->btnClick(sender);
                                    });
  root->addSubview(navBar_);

  const Rect bounds = root->bounds();
  // Down to the screen's bottom edge: the last saved accounts scroll into
  // view instead of lying under it.
  table_ = std::make_shared<platform::TableView>(Rect(0, top, bounds.width(), bounds.height() - top));
  auto self = std::static_pointer_cast<AccountView>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->rowHeight = kRowHeight;
  table_->setBackgroundColor(Color(0.96, 0.96, 0.96, 1));
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->setAutoresizesSubviews(true);
  auto backdrop = std::make_shared<platform::View>();
  backdrop->setBackgroundColor(Color::clear());
  table_->backgroundView = backdrop;
  root->addSubview(table_);
  table_->reloadData();

  loadData();
}

// The tick is the model's, so building a new table on the next appearance would not drop it; it is
// cleared here.
void AccountView::viewWillDisappear(bool) { model_.clearTick(); }

// ---------------------------------------------------------------------------
// The list

void AccountView::accountsChanged() {
  // The model can report before the first viewWillAppear() has built the table, since loadData()
  // is public.
  if (table_) table_->reloadData();
}

void AccountView::accountListFailed(const std::string& words) { showResult(tr("Failedserver"), words); }

int AccountView::numberOfRows(platform::TableView&, int) { return static_cast<int>(model_.rows().size()); }

platform::TableViewCell::Ptr AccountView::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  char identifier[48];
  // Each row has a name of its own, such as "Cell0_3" for row 3, so a cell comes back only to the
  // position it was made for. With 32-bit ints the longest name takes 4 + 11 + 1 + 11 + 1 = 28
  // bytes, inside the 48.
  std::snprintf(identifier, sizeof identifier, "Cell%d_%d", path.section, path.row);
  auto cell = table.dequeueReusableCell(identifier);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, identifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::white());
  }
  auto content = cell->contentView();
  // A reused cell still holds its earlier views. The loop walks a copy because each removal
  // changes the list it would be iterating.
  for (const auto& sub : std::vector<platform::View::Ptr>(content->subviews())) sub->removeFromSuperview();
  const Value& rows = model_.rows();
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) return cell;
  const Value& account = rows[path.row];
  auto& mobile = Session::current();

  auto avatar = std::make_shared<platform::ImageView>(Rect(15, 15, 35, 35));
  avatar->layer().cornerRadius = avatar->frame().width() / 2;
  avatar->setClipsToBounds(true);
  auto icon = platform::Image::named("icon_user.png");
  avatar->setImage(icon);
  const std::string picture = text(account, "headerpic");
  // A full address is loaded as it stands, with the icon passed along; any other non-empty value
  // is first turned into an address by the session; an empty one keeps the icon set above.
  if (platform::startsWith(picture, "http"))
    setImageWithURL(avatar, picture, icon, false, false);
  else if (!picture.empty())
    setImageWithURL(avatar, mobile.textOf(mobile.getHeadUrlWithString(picture)), nullptr, true, true);
  content->addSubview(avatar);

  const platform::Font nameFont = platform::Font::named("MicrosoftYaHei", 13);
  const std::string name = text(account, "name");
  // Measured in the font and size the label uses, because the job title starts 10 after the name's
  // end: the avatar ends at 50, the name starts at 60, and a name 40 wide puts the title at 110.
  const double nameWidth = platform::boundingSize(name, nameFont, 1000).width;
  auto nameLabel = label(Rect(avatar->frame().maxX() + 10, 15, std::min(nameWidth, 1000.0), 18), name, 13,
                         Color::rgb255(60, 68, 68));
  content->addSubview(nameLabel);
  content->addSubview(label(Rect(nameLabel->frame().maxX() + 10, 15, 100, 18), text(account, "jobtitle"), 12,
                            Color(0.09, 0.51, 0.99, 1)));
  content->addSubview(label(Rect(avatar->frame().maxX() + 10, 35, 265, 18),
                            text(account, "dept") + " / " + text(account, "subcom"), 10, Color(0.4, 0.4, 0.4, 1)));

  auto line = std::make_shared<platform::View>(Rect(10, 64, cell->bounds().width(), 0.5));
  line->setBackgroundColor(Color(212 / 255.0, 212 / 255.0, 212 / 255.0, 1));
  content->addSubview(line);

  auto tick = std::make_shared<platform::ImageView>(Rect(platform::Screen::width() - 45, 19, 26, 26));
  tick->setImage(platform::Image::named("workfClick"));
  tick->setTag(kTickTag);
  // An empty optional equals no row, so without a tick every row's image stays hidden.
  tick->setHidden(model_.tickedRow() != path.row);
  content->addSubview(tick);
  return cell;
}

void AccountView::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  // The cells draw the tick where the model has it.
  (void)model_.pick(path.row);
}

// ---------------------------------------------------------------------------
// Switch

void AccountView::btnClick(platform::Control& sender) {
  if (sender.tag() == kTagBack) {
    if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
    return;
  }
  // A second confirm while a switch runs is dropped here. The tick is checked before
  // beginSwitch(), so a press without a choice does not mark the model as switching.
  if (sender.tag() != kTagConfirm || model_.isSwitching()) return;
  if (!model_.hasTickedAccount()) {
    platform::AlertView::make(tr("Error"), tr("Choose accounts"), {}, tr("Dismiss"))->show();
    return;
  }
  (void)model_.beginSwitch();
  // No buttons are given to this alert, so each way out of the switch has to close it in code.
  auto waiting = platform::AlertView::make("", tr("Do switch accounts"));
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::WhiteLarge);
  spinner->setFrame(Rect(126, 55, 32, 32));
  spinner->startAnimating();
  waiting->accessoryView = spinner;
  waiting->show();
  // The press returns at once; the switch starts at the next turn.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::dispatchMain([weak, waiting] {
    if (auto self = std::static_pointer_cast<AccountView>(weak.lock()))
      self->changeUserAccount(waiting);
    else
      waiting->dismissWithClickedButtonIndex(0, true);
  });
}

void AccountView::changeUserAccount(const platform::AlertView::Ptr& waiting) {
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  const bool started = model_.switchAccounts([weak, waiting](platform::Result<void> switched) {
    // Both calls have ended, on every road: the screen is free again.
    waiting->dismissWithClickedButtonIndex(0, true);
    if (!switched) {
      showResult(tr("Error"), switched.error().message());
      return;
    }
    if (auto self = std::static_pointer_cast<AccountView>(weak.lock())) self->switchSucceeded();
    showResult(tr("OK"), tr("Succeed in switching account"));
  });
  // When nothing was started, the callback is not relied on to close the alert, so it is closed
  // here.
  if (!started) waiting->dismissWithClickedButtonIndex(0, true);
}

void AccountView::switchSucceeded() {
  auto nav = navigationController();
  // A new session's home; the old one goes with the stack it stood in.
  shell::HomeContainer home = shell::buildHomeContainer();
  if (home && nav) {
    // Only the first login screen is carried over: [LoginView, old home, AccountView] becomes
    // [LoginView, new home], and a stack without one becomes the new home alone.
    std::vector<platform::ViewController::Ptr> stack;
    for (const auto& screen : nav->viewControllers()) {
      if (screen->className() == "LoginView") {
        stack.push_back(screen);
        break;
      }
    }
    stack.push_back(home.controller);
    // This takes the screen itself off the stack; the caller's `self` keeps it alive until the
    // method returns.
    nav->setViewControllers(std::move(stack), false);
    return;
  }
  // Without a home the session has moved all the same; this screen stays
  // and shows where it runs now.
  if (table_) table_->reloadData();
  loadData();
}

}  // namespace nimbra
