/*
 * Builds the composer's views once in viewDidLoad() and from then on keeps them in step with the
 * model. loadMembersView() redraws the grid from the recipient list on each appearance, after a
 * removal and when the picker closes. Taps come back from the grid as tags or indices and change
 * the model first, then the views. Sending hands the text to the model, whose outcome decides
 * between an alert and closing the composer.
 */
#include "chat/broadcast/BroadcastViewController.h"

#include "contacts/picker/BrowserView.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

std::string composerText(const char* key) { return platform::localizedString(key); }

const Color kComposerBlue = Color::rgb255(1, 122, 253);

}  // namespace

void BroadcastViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<im::BroadcastScreen>(
      kClassName, [] { return std::static_pointer_cast<im::BroadcastScreen>(create()); });
}

std::shared_ptr<BroadcastViewController> BroadcastViewController::create(std::shared_ptr<im::MessageData> chat) {
  // The constructor is protected, which rules out std::make_shared here; a null `chat` falls back
  // to the shared engine.
  return std::shared_ptr<BroadcastViewController>(
      new BroadcastViewController(chat ? std::move(chat) : im::MessageData::sharedInstance()));
}

void BroadcastViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::rgb255(240, 239, 246));
  const double screenWidth = platform::Screen::width();
  const double width = root->bounds().size.width;
  // shared_from_this() yields the base controller, so it is cast down once here to reach the
  // delegate interfaces below. This needs the screen to be owned by a shared_ptr already, as
  // create() ensures.
  auto self = std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this());
  if (platform::Screen::systemMajorVersion() > 6) {
    // The strip lies at y -20, outside the root's bounds, so clipping the root to its bounds would
    // hide it.
    auto strip = std::make_shared<platform::View>(Rect(0, -20, screenWidth, 20));
    strip->setBackgroundColor(kComposerBlue);
    root->addSubview(strip);
  }

  navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, screenWidth, 44));
  navView_->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self);
  navView_->backLabel->setText(composerText("Back"));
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

  MemberGridView::Style look;
  look.panel = Color::white();
  look.names = Color::gray();
  look.addImage = "grid_add_round.png";
  look.deleteImage = "grid_del_round.png";
  // The height of 110 is provisional: loadMembersView() sets the frame again from the grid's own
  // panel height.
  gridView_ = MemberGridView::make(Rect(10, 44 + kTextHeight + 10, width - 20, 110), look);
  // The screen owns the grid and the grid owns these callbacks, so a strong pointer in them would
  // form a cycle and neither would be freed.
  std::weak_ptr<BroadcastViewController> weak = self;
  gridView_->onTile = [weak](int tag) {
    if (auto s = weak.lock()) s->buttonSelect(tag);
  };
  gridView_->onBadge = [weak](int index) {
    if (auto s = weak.lock()) s->deletePerson(index);
  };
  root->addSubview(gridView_);

  layer_ = std::make_unique<PickerLayer>(*this, nullptr);
  layer_->install(root);
}

void BroadcastViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // setLoginIdArr() changes only the model, so recipients set while the screen was away first show
  // through this reload.
  loadMembersView();
}

// ---------------------------------------------------------------------------
// The grid

void BroadcastViewController::loadMembersView() {
  // Before viewDidLoad() there is no grid; the recipients stay in the model and are drawn at the
  // next appearance.
  if (!gridView_) return;
  const MemberGrid grid({kRecipientsPerPage, true, true}, static_cast<size_t>(model_.count()));
  const double width = view()->bounds().size.width - 20;
  const double height = grid.panelHeight();
  // Placed from the text's actual frame: with the text ending at 44 + 180 = 224, the panel starts
  // at 234.
  gridView_->setFrame(Rect(10, myTextView_->frame().maxY() + 10, width, height));
  // A recipient unknown to the directory keeps the placeholder and no
  // name; he still gets the broadcast.
  std::vector<platform::Value> records;
  // One record goes in per recipient, found or not, so a tile's index stays the index in the
  // model's list. Skipping one would make deletePerson() take off the wrong person.
  for (const auto& id : model_.loginIdArr()) records.push_back(QuelorDBUtils::querySingleDataHrmResource(id));
  gridView_->build(grid, records, Rect(0, 0, width, height));
  // The user alone: there is nobody to take off.
  if (auto remove = gridView_->button(MemberGrid::kDeleteTag)) remove->setHidden(model_.count() == 1);
  // Dots that show on the white panel.
  if (auto dots = gridView_->indicator()) {
    dots->setPageIndicatorTintColor(Color::rgb255(200, 200, 200));
    dots->setCurrentPageIndicatorTintColor(kComposerBlue);
  }
  // Edit mode outlives a rebuild, so the marks are set again on the new tiles and one removal can
  // follow another.
  showMarks();
}

void BroadcastViewController::showMarks() {
  gridView_->showBadges([this](int tag) {
    // The control tiles' marks are ruled out by tag first, because markShown() takes its argument
    // for a recipient's index and a long enough list could contain that number.
    return tag != MemberGrid::kAddBadgeTag && tag != MemberGrid::kDeleteBadgeTag && model_.markShown(tag);
  });
}

void BroadcastViewController::buttonSelect(int tag) {
  if (tag == MemberGrid::kAddTag) {
    // Edit mode has to end before showMarks(), which reads it from the model; the marks are then
    // gone while people are being added.
    model_.leaveEdit();
    showMarks();
    addGroupMembers();
  } else if (tag == MemberGrid::kDeleteTag) {
    model_.toggleEdit();
    showMarks();
  } else {
    // A tap on an avatar ends edit mode; its marks go at the next rebuild.
    model_.leaveEdit();
  }
}

void BroadcastViewController::deletePerson(int index) {
  // A refused index leaves the grid alone. After a removal the rebuild is required, because later
  // recipients move down: with 0 to 3 listed, taking off 1 turns the old 2 into 1, and the tiles'
  // tags must follow.
  if (!model_.removeRecipient(index)) return;
  loadMembersView();
}

void BroadcastViewController::addGroupMembers() {
  closeKeyboard();
  auto picker = std::make_shared<contacts::BrowserView>();
  // removePopoveController() reloads the grid only for this same word, so the two must change
  // together.
  picker->setSelectStyle(std::string("broadcast"));
  // Through this interface loginIdArr() hands out the model's own list by reference, so a change
  // made there needs only a grid rebuild to show.
  picker->opener().broadcastVC =
      std::static_pointer_cast<contacts::BroadcastComposer>(std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this()));
  layer_->addPopover(picker);
}

void BroadcastViewController::removePopoveController(bool animated, const std::string& style) {
  if (layer_) layer_->removePopoveController(animated);
  // The grid lies under the sliding picker: it shows the new recipients as
  // the picker uncovers it.
  if (style == "broadcast") loadMembersView();
}

// ---------------------------------------------------------------------------
// The text and sending

bool BroadcastViewController::textViewShouldChangeText(platform::TextView&, platform::TextRange,
                                                       const std::string& replacement) {
  // Only a replacement that is exactly one line break counts as Done; pasted text such as "a\nb"
  // goes in with its break.
  if (replacement != "\n") return true;
  // The return key (Done) closes the keyboard and types nothing.
  closeKeyboard();
  return false;
}

void BroadcastViewController::closeKeyboard() {
  if (myTextView_ && myTextView_->isEditing()) (void)myTextView_->resignFirstResponder();
  isKeyShow_ = false;
}

void BroadcastViewController::changeSelectViewColorHighLight() {
  if (navView_) navView_->drawView->setImage(platform::Image::named("sure_pressed.png"));
}

void BroadcastViewController::changeSelectViewColorNomal() {
  if (navView_) navView_->drawView->setImage(platform::Image::named("sure_normal.png"));
}

void BroadcastViewController::clickBackt() {
  closeKeyboard();
  // The drawer is held weakly, so the composer does not keep it alive; once it is gone, this does
  // nothing.
  if (auto drawer = rightSideVC_.lock()) drawer->removePopove();
}

void BroadcastViewController::say(const std::string& message) {
  alert_ = platform::AlertView::make("", message, {}, composerText("OK"));
  alert_->show();
}

void BroadcastViewController::rightDrawerButtonPress() {
  const std::string text = myTextView_ ? myTextView_->text() : std::string();
  switch (model_.send(text, *chat_)) {
    case BroadcastModel::SendOutcome::Empty: {
      std::weak_ptr<BroadcastViewController> weak =
          std::dynamic_pointer_cast<BroadcastViewController>(shared_from_this());
      // The alert waits for a later turn of the main loop, after this call has returned. The weak
      // pointer lets the screen go in the meantime, and then no alert appears.
      platform::MainLoop::shared().post([weak] {
        if (auto s = weak.lock()) s->say(composerText("Can't send empty content"));
      });
      return;
    }
    case BroadcastModel::SendOutcome::Offline:
      // The text stays in place and the composer stays open, so the user can send again without
      // retyping.
      say(composerText("The chat is offline: the broadcast was not sent"));
      return;
    case BroadcastModel::SendOutcome::Sent:
      closeKeyboard();
      if (auto drawer = rightSideVC_.lock()) drawer->removePopove();
      // No null check is needed: without a text view the text is empty and the outcome would have
      // been Empty. The recipients are kept; only the text is cleared.
      myTextView_->setText("");
      return;
  }
}

}  // namespace nimbra::chat
