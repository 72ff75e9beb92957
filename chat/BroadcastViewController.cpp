/*
 * Runs the screen on which a user writes a text and sends it to a set of recipients, shown as a
 * paged grid of round avatars. viewDidLoad builds the fixed views once; loadMembersView then lays
 * out the grid from model_ and runs again when the screen appears, a recipient is taken off or the
 * picker closes. Edit mode lives in the model too, and showMarks brings the delete marks in line
 * with it without a rebuild. Sending hands the text and chat_ to the model, whose outcome decides
 * between a message and closing the drawer.
 */
#include "chat/BroadcastViewController.h"

#include "contacts/BrowserView.h"
#include "core/MobileData.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "widgets/ServerImage.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

std::string composerText(const char* key) { return platform::localizedString(key); }

const Color kComposerBlue = Color::rgb255(1, 122, 253);

}  // namespace

// Lets code that knows only im::BroadcastScreen make this screen by its class name. The cast
// matters because the factory is registered for that interface type.
void BroadcastViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<im::BroadcastScreen>(
      kClassName, [] { return std::static_pointer_cast<im::BroadcastScreen>(create()); });
}

// A null chat falls back to the shared one, so chat_ can be dereferenced when sending. The result
// must stay owned by a shared_ptr, as the methods below call shared_from_this().
std::shared_ptr<BroadcastViewController> BroadcastViewController::create(std::shared_ptr<im::MessageData> chat) {
  return std::shared_ptr<BroadcastViewController>(
      new BroadcastViewController(chat ? std::move(chat) : im::MessageData::sharedInstance()));
}

void BroadcastViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::rgb255(240, 239, 246));
  const double screenWidth = platform::Screen::width();
  const double width = root->bounds().size.width;
  auto self = std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this());
  // From iOS 7 on the status bar is drawn over the app's content. The strip lies just above the
  // root view, from y = -20 to 0, and colours that area like the bar below it.
  if (platform::Screen::systemMajorVersion() > 6) {
    auto strip = std::make_shared<platform::View>(Rect(0, -20, screenWidth, 20));
    strip->setBackgroundColor(kComposerBlue);
    root->addSubview(strip);
  }

  navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, screenWidth, 44));
  navView_->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self);
  navView_->backLabel->setText(composerText("Back"));
  // The same 47 points are left free on both sides, which keeps the title centred: on a width of
  // 320 it gets 226.
  navView_->titleLabel->setFrame(Rect(47, 0, screenWidth - 94, 44));
  navView_->titleLabel->setText(composerText("Broadcast"));
  navView_->drawView->setFrame(Rect(11, 10, 24, 24));
  navView_->drawView->setImage(platform::Image::named("sure_normal.png"));
  root->addSubview(navView_);

  myTextView_ = std::make_shared<platform::TextView>(Rect(0, 44, width, kTextHeight));
  myTextView_->setFont(Font::named("MicrosoftYaHei", 15));
  myTextView_->setReturnKeyType(platform::ReturnKeyType::Done);
  myTextView_->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(self));
  root->addSubview(myTextView_);

  // The frames of this panel, the scroll view and the page control are only provisional;
  // loadMembersView sets them again from the number of recipients.
  backView_ = std::make_shared<platform::View>(Rect(10, 44 + kTextHeight + 10, width - 20, 110));
  backView_->setBackgroundColor(Color::white());
  root->addSubview(backView_);
  myScrollView_ = std::make_shared<platform::ScrollView>(backView_->bounds());
  myScrollView_->pagingEnabled = true;
  myScrollView_->showsHorizontalScrollIndicator = false;
  myScrollView_->setClipsToBounds(true);
  myScrollView_->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(self));
  backView_->addSubview(myScrollView_);
  pageControl_ = std::make_shared<platform::PageControl>(Rect(0, 95, width - 20, 15));
  pageControl_->setCurrentPageIndicatorTintColor(kComposerBlue);
  pageControl_->setPageIndicatorTintColor(Color::rgb255(200, 200, 200));
  pageControl_->setCurrentPage(0);
  backView_->addSubview(pageControl_);

  // The layer refers back to this controller and is owned by it, so it doesn't outlive it. It is
  // installed after the other views have been added to the root.
  layer_ = std::make_unique<PickerLayer>(*this, nullptr);
  layer_->install(root);
}

void BroadcastViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Rebuilt at each appearance, because the recipients may have changed while the screen was away.
  loadMembersView();
}

// ---------------------------------------------------------------------------
// The grid

void BroadcastViewController::loadMembersView() {
  // Rebuilds the whole grid from the model. Before viewDidLoad there are no views to fill, and the
  // call does nothing.
  if (!backView_) return;
  const TileGrid grid({kRecipientsPerPage, true, true}, model_.count());
  const double width = view()->bounds().size.width - 20;
  const double height = grid.panelHeight();
  // The panel must have its new frame before the pages are made: loadMemberView takes the page
  // width from it.
  backView_->setFrame(Rect(10, myTextView_->frame().maxY() + 10, width, height));
  myScrollView_->setFrame(Rect(0, 0, width, height));
  myScrollView_->setContentSize(platform::Size(grid.pages() * width, height));
  // Taking a page off takes its tiles along. The button lists are emptied with it, so that
  // showMarks doesn't go on working on tiles no longer shown.
  for (const auto& page : pages_) page->removeFromSuperview();
  pages_.clear();
  tileButtons_.clear();
  deleteBtnArr_.clear();
  for (int p = 0; p < grid.pages(); ++p) loadMemberView(p, grid, height - TileGrid::kIndicatorHeight);
  pageControl_->setFrame(Rect(0, height - TileGrid::kIndicatorHeight, width, TileGrid::kIndicatorHeight));
  pageControl_->setNumberOfPages(grid.pages());
  pageControl_->setHidden(!grid.indicatorShown());
  // The page shown stays in the grid it now has.
  const double most = (grid.pages() - 1) * width;
  // With two pages of 300 points the largest offset is 300; an offset of 600, left from a third
  // page that is now gone, is pulled back to 300.
  if (myScrollView_->contentOffset().x > most) myScrollView_->setContentOffset(platform::Point(most, 0));
  // Set here as well as in scrollViewDidScroll, since an offset that did not change need not
  // report a scroll.
  pageControl_->setCurrentPage(TileGrid::pageAt(myScrollView_->contentOffset().x, width));
}

// Fills page p, placed p widths to the right. Each tile gets the same four views (avatar, button,
// name, mark), and those that an add or delete tile doesn't need are hidden, so both button lists
// hold one entry per tile.
void BroadcastViewController::loadMemberView(int p, const TileGrid& grid, double pageHeight) {
  const double width = backView_->bounds().size.width;
  auto page = std::make_shared<platform::View>(Rect(p * width, 0, width, pageHeight));
  myScrollView_->addSubview(page);
  pages_.push_back(page);
  // The handlers hold the controller weakly: it owns the buttons, and a strong pointer inside them
  // would be a cycle that keeps both alive.
  std::weak_ptr<BroadcastViewController> weak =
      std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this());
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  auto& data = MobileData::sharedInstance();
  const auto& ids = model_.loginIdArr();
  for (const GridTile& tile : grid.page(p)) {
    const bool person = tile.kind == TileKind::Person;
    auto avatar = std::make_shared<platform::ImageView>(tile.frame);
    avatar->setClipsToBounds(true);
    // Half the width as radius turns a square tile into a circle.
    avatar->layer().cornerRadius = tile.frame.width() / 2;
    avatar->setImage(placeholder);
    avatar->setHidden(!person);
    page->addSubview(avatar);
    auto button = std::make_shared<platform::Button>(tile.frame);
    button->setTag(tile.tag);
    button->setClipsToBounds(true);
    button->layer().cornerRadius = tile.frame.width() / 2;
    if (tile.kind == TileKind::Add) button->setImage(platform::Image::named("grid_add_round.png"));
    if (tile.kind == TileKind::Delete) {
      button->setImage(platform::Image::named("grid_del_round.png"));
      // The user alone: there is nobody to take off.
      button->setHidden(model_.count() == 1);
    }
    const int tag = tile.tag;
    button->addTarget(
        this,
        [weak, tag](platform::Control&) {
          if (auto s = weak.lock()) s->buttonSelect(tag);
        },
        platform::ControlEvent::TouchUpInside);
    page->addSubview(button);
    tileButtons_.push_back(button);
    auto name = std::make_shared<platform::Label>(tile.labelFrame);
    name->setBackgroundColor(Color::clear());
    name->setTextColor(Color::gray());
    name->setFont(Font::systemFont(12));
    name->setTextAlignment(platform::TextAlignment::Center);
    name->setHidden(!person);
    page->addSubview(name);
    auto mark = std::make_shared<platform::Button>(tile.markFrame);
    mark->setTag(tile.markTag);
    mark->setImage(platform::Image::named("AlbumRedDelete.png"));
    // The same condition as in showMarks; the two must agree, or the marks would change between a
    // rebuild and a toggle.
    mark->setHidden(!(person && model_.markShown(tile.index)));
    // The handler keeps this position for as long as the button lives, so a change of the
    // recipients needs a rebuild; otherwise a mark could take off the wrong person.
    const int index = tile.index;
    mark->addTarget(
        this,
        [weak, index](platform::Control&) {
          if (auto s = weak.lock()) s->deletePerson(index);
        },
        platform::ControlEvent::TouchUpInside);
    page->addSubview(mark);
    deleteBtnArr_.push_back(mark);
    // Only a person's index may be used to read ids, so the other tiles end here.
    if (!person) continue;
    // A recipient unknown to the directory keeps the placeholder and no
    // name; he still gets the broadcast.
    const platform::Value record = QuelorDBUtils::querySingleDataHrmResource(ids[static_cast<size_t>(tile.index)]);
    name->setText(platform::stringOf(record, "Name"));
    const std::string header = platform::stringOf(record, "HeaderURL");
    // Without a picture address the placeholder set above simply stays.
    if (!header.empty()) setImageWithURL(avatar, data.textOf(data.getHeadUrlWithString(header)), placeholder, true, false);
  }
}

// Shows or hides the marks on the existing tiles, so that switching edit mode neither looks up the
// directory nor loads pictures again. A person's mark carries the recipient's index as its tag;
// the two special tags are sorted out first because they are no index.
void BroadcastViewController::showMarks() {
  for (const auto& mark : deleteBtnArr_) {
    const int tag = mark->tag();
    const bool person = tag != TileGrid::kAddMarkTag && tag != TileGrid::kDeleteMarkTag;
    mark->setHidden(!(person && model_.markShown(tag)));
  }
}

// Adding ends edit mode before the picker opens, so no marks are left when it closes. The delete
// tile switches: one tap shows the marks, the next hides them.
void BroadcastViewController::buttonSelect(int tag) {
  if (tag == TileGrid::kAddTag) {
    model_.leaveEdit();
    showMarks();
    addGroupMembers();
  } else if (tag == TileGrid::kDeleteTag) {
    model_.toggleEdit();
    showMarks();
  } else {
    // A tap on an avatar ends edit mode; its marks go at the next rebuild.
    model_.leaveEdit();
  }
}

void BroadcastViewController::deletePerson(int index) {
  // When the model refuses, nothing has changed and the grid stays. After a removal the rebuild
  // gives the remaining tiles their new indexes.
  if (!model_.removeRecipient(index)) return;
  loadMembersView();
}

void BroadcastViewController::addGroupMembers() {
  closeKeyboard();
  auto picker = std::make_shared<contacts::BrowserView>();
  picker->setSelectStyle(std::string("broadcast"));
  // The picker reaches this screen through its opener, which is therefore set before the picker is
  // shown.
  picker->opener().broadcastVC =
      std::static_pointer_cast<contacts::BroadcastComposer>(std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this()));
  layer_->addPopover(picker);
}

// Closes the picker. The grid is rebuilt only for the style "broadcast", the one addGroupMembers
// gives its picker; for another style the recipients shown stay as they are.
void BroadcastViewController::removePopoveController(bool animated, const std::string& style) {
  if (layer_) layer_->removePopoveController(animated);
  // The grid lies under the sliding picker: it shows the new recipients as
  // the picker uncovers it.
  if (style == "broadcast") loadMembersView();
}

void BroadcastViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (pageControl_) pageControl_->setCurrentPage(TileGrid::pageAt(scrollView.contentOffset().x, scrollView.bounds().width()));
}

// ---------------------------------------------------------------------------
// The text and sending

bool BroadcastViewController::textViewShouldChangeText(platform::TextView&, platform::TextRange,
                                                       const std::string& replacement) {
  // Only a replacement that is exactly one line break counts as the return key; a pasted "a\nb"
  // goes into the text with its break.
  if (replacement != "\n") return true;
  // The return key (Done) closes the keyboard and types nothing.
  closeKeyboard();
  return false;
}

void BroadcastViewController::closeKeyboard() {
  // Gives up the focus only while the text is being edited; the flag below is cleared in either
  // case.
  if (myTextView_ && myTextView_->isEditing()) (void)myTextView_->resignFirstResponder();
  isKeyShow_ = false;
}

void BroadcastViewController::changeSelectViewColorHighLight() {
  if (navView_) navView_->drawView->setImage(platform::Image::named("sure_pressed.png"));
}

void BroadcastViewController::changeSelectViewColorNomal() {
  if (navView_) navView_->drawView->setImage(platform::Image::named("sure_normal.png"));
}

// Leaves without sending. The text is not cleared here, unlike after a send. If the drawer no
// longer exists, only the keyboard closes.
void BroadcastViewController::clickBackt() {
  closeKeyboard();
  if (auto drawer = rightSideVC_.lock()) drawer->removePopove();
}

void BroadcastViewController::say(const std::string& message) {
  alert_ = platform::AlertView::make("", message, {}, composerText("OK"));
  alert_->show();
}

void BroadcastViewController::rightDrawerButtonPress() {
  // Without a text view the text counts as empty, and the model decides what follows.
  const std::string text = myTextView_ ? myTextView_->text() : std::string();
  switch (model_.send(text, *chat_)) {
    case BroadcastModel::SendOutcome::Empty: {
      std::weak_ptr<BroadcastViewController> weak =
          std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this());
      // This message waits for a later turn of the main loop, after the current tap has been
      // handled. The screen may be gone by then, hence the weak pointer.
      platform::MainLoop::shared().post([weak] {
        if (auto s = weak.lock()) s->say(composerText("Can't send empty content"));
      });
      return;
    }
    case BroadcastModel::SendOutcome::Offline:
      // The drawer stays open and the text is kept, so the user can try again.
      say(composerText("The chat is offline: the broadcast was not sent"));
      return;
    case BroadcastModel::SendOutcome::Sent:
      closeKeyboard();
      if (auto drawer = rightSideVC_.lock()) drawer->removePopove();
      // The text is cleared only here, once the model has reported the broadcast as sent.
      myTextView_->setText("");
      return;
  }
}

}  // namespace nimbra::chat
