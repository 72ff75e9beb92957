/*
 * Builds a colleague's card in code and routes its taps. The layout and the meaning of each tag
 * come from the colleague functions, while this class makes the views and hands actions to
 * CallORMessage. Buttons report a tag to btnClick, and table rows go through didSelectRow. The
 * tile counts are asked for while the view loads and arrive later, found again by tile tag. The
 * onScreen_ flag, set and cleared by the appearance methods, decides whether a late followed count
 * is still shown.
 */
#include "contacts/cards/UserDetailViewController.h"

#include "contacts/cards/ContactExport.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "directory/PersonLists.h"
#include "home/services/MicroBlog.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/MyBackButton.h"
#include "widgets/ServerImage.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

platform::Font yaHei(double size) { return platform::Font::named("MicrosoftYaHei", size); }

// The background is clear so that the picture, button or cell behind the text shows through.
std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, const platform::Font& font,
                                       const Color& color, platform::TextAlignment alignment) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(font);
  l->setTextColor(color);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(Color::clear());
  return l;
}

const Color kTileBorder = Color::rgb255(212, 212, 212);

// A caption laid out for the short Chinese words: the longer words of
// other languages shrink a little to read whole rather than end in "…".
std::shared_ptr<platform::Label> shrinking(std::shared_ptr<platform::Label> l) {
  l->setAdjustsFontSizeToFitWidth(true);
  // A 14 point caption may go down to 10.5 points; a word too long even for that is still cut.
  l->setMinimumScaleFactor(0.75);
  return l;
}

}  // namespace

// Needs the card to be owned by a shared_ptr already, so it cannot be used from the constructor.
std::shared_ptr<UserDetailViewController> UserDetailViewController::self() {
  return std::static_pointer_cast<UserDetailViewController>(shared_from_this());
}

// On a screen 568 points high this gives (568 - 260) / 8 = 38.5 points a row.
double UserDetailViewController::rowHeight() const { return (platform::Screen::height() - 260) / 8; }

void UserDetailViewController::viewDidLoad() {
  // A card opened without a person gets an empty one, because the build steps and the tap handlers
  // dereference it without a check.
  if (!person) person = std::make_shared<QuelorPersonMode>();
  callSomething = std::make_shared<CallORMessage>();

  const Rect bounds = view()->bounds();
  // Opened from the user's own header on system 7 or later, the content starts 20 points down and
  // is 20 points shorter, so its bottom edge stays where the view ends.
  const Rect frame = isFromMyHeader && platform::Screen::systemMajorVersion() >= 7
                         ? Rect(0, 20, platform::Screen::width(), view()->frame().height() - 20)
                         : bounds;
  containerView = std::make_shared<platform::View>(frame);
  containerView->setBackgroundColor(Color::rgba(0.96, 0.96, 0.96));
  buildHeader();
  buildActionStrip();
  // Has to run before buildDetails, which places itself by the number of tiles found here.
  buildShortcuts();
  buildDetails();
  // The order is also the drawing order: the later areas lie over whatever part of the header's
  // tall background reaches beneath them.
  for (const auto& area : {headerView, actionStrip, shortcutView, detailView}) containerView->addSubview(area);
  view()->addSubview(containerView);
}

// Makes both looks of button. Type 1 has its picture at the top and an optional white caption
// along the bottom edge; any other type is a white tile with picture, caption and count side by
// side. Either way the tap ends in btnClick with the given tag.
std::shared_ptr<platform::Button> UserDetailViewController::createButton(const Rect& frame, const std::string& image,
                                                                         const std::optional<std::string>& title,
                                                                         int tag, int type) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTag(tag);
  // The card keeps its buttons in controls_, so a strong pointer in the handler would tie the two
  // in a cycle and the card would not be freed.
  std::weak_ptr<UserDetailViewController> weak = self();
  actions_ += button->addTarget(
      [weak, tag](platform::Control&) {
        if (auto card = weak.lock()) card->btnClick(tag);
      },
      platform::ControlEvent::TouchUpInside);
  const double w = frame.width(), h = frame.height();
  auto picture = std::make_shared<platform::ImageView>(Rect((w - 30) / 2, 2, 25, 25));
  picture->setImage(platform::Image::named(image));
  button->addSubview(picture);
  if (type == 1) {
    if (title)
      // Centred under the picture across the whole slot, as wide as the
      // slot lets the word be.
      button->addSubview(label(Rect(0, h - 15, w, 15), platform::localizedString(*title), yaHei(10),
                               Color::white(), platform::TextAlignment::Center));
  } else {
    button->setBackgroundColor(Color::white());
    // The tile's picture moves to the left edge, centred on a 25 point line: in a tile 35 points
    // high, y is 5.
    picture->setFrame(Rect(9, (h - 25) / 2, 23, 23));
    button->addSubview(shrinking(label(Rect(50, (h - 25) / 2, 70, 25), title ? platform::localizedString(*title) : "",
                                       yaHei(14), Color::rgb255(60, 68, 68), platform::TextAlignment::Left)));
    auto count = label(Rect(120, (h - 25) / 2, 40, 25), "", yaHei(12), Color::rgb255(175, 175, 175),
                       platform::TextAlignment::Center);
    // Each tile uses the same tag for its count label, which is unambiguous because countLabel
    // searches inside one tile only.
    count->setTag(colleague::kCountLabelTag);
    button->addSubview(count);
  }
  // Kept in building order for controlWithTag.
  controls_.push_back(button);
  return button;
}

void UserDetailViewController::buildHeader() {
  headerView = std::make_shared<platform::View>(Rect(0, 0, 320, 110));
  // From system 7 on the picture is pulled up 20 points, covering -20 to 180 instead of 0 to 200.
  const double y = platform::Screen::systemMajorVersion() >= 7 ? -20 : 0;
  auto background = std::make_shared<platform::ImageView>(Rect(0, y, 320, 200));
  background->setImage(platform::Image::named("personbackground"));
  headerView->addSubview(background);

  avatarView = std::make_shared<platform::ImageView>(Rect(130, 15, 60, 60));
  // Half of the 60 point side, which makes the square a circle; the clipping below is what cuts
  // the image to it.
  avatarView->layer().cornerRadius = 30;
  avatarView->setClipsToBounds(true);
  avatarView->layer().borderWidth = 1;
  avatarView->layer().borderColor = Color::rgba(0.21, 0.48, 0.49);
  // Set first, so a person without a head picture address still shows the stock avatar.
  avatarView->setImage(platform::Image::named("main_user_avatar.png"));
  const std::string head = person->headUrl().value_or("");
  if (!head.empty()) {
    auto& data = Session::current();
    setImageWithURL(avatarView, data.textOf(data.getHeadUrlWithString(head)),
                    platform::Image::named("main_user_avatar.png"), true, false);
  }
  headerView->addSubview(avatarView);

  nameLabel = label(Rect(0, 80, 320, 18), person->name().value_or(""), yaHei(14), Color::white(),
                    platform::TextAlignment::Center);
  titleLabel = label(Rect(0, 95, 320, 14), person->title().value_or(""), yaHei(10), Color::white(),
                     platform::TextAlignment::Center);
  headerView->addSubview(nameLabel);
  headerView->addSubview(titleLabel);

  auto back = MyBackButton::buttonWithType();
  back->setFrame(Rect(10, 0, 54, 44));
  back->setTitle(std::string());
  back->setTag(colleague::kBackTag);
  std::weak_ptr<UserDetailViewController> weak = self();
  actions_ += back->addTarget(
      [weak](platform::Control&) {
        if (auto card = weak.lock()) card->btnClick(colleague::kBackTag);
      },
      platform::ControlEvent::TouchUpInside);
  controls_.push_back(back);
  headerView->addSubview(back);

  // Without a mobile number neither button is made, so there is no empty number to call or write
  // to from the header.
  if (!person->mobile().value_or("").empty()) {
    headerView->addSubview(createButton(Rect(62, 28, 42, 42), "personcall", std::nullopt, colleague::kCallTag, 1));
    headerView->addSubview(createButton(Rect(214, 28, 42, 42), "personsms", std::nullopt, colleague::kSmsTag, 1));
  }
}

void UserDetailViewController::buildActionStrip() {
  auto strip = std::make_shared<platform::ImageView>(Rect(0, colleague::kStripTop, 320, colleague::kStripHeight));
  strip->setImage(platform::Image::named("alphacolor"));
  // Image views ignore touches by default, and the buttons inside the strip would then get none.
  strip->setUserInteractionEnabled(true);
  actionStrip = strip;
  auto& net = NetAccess::sharedNetAccess();
  // Two modules and a non-empty e-mail address decide which buttons the strip has; frames and
  // dividers come from the same result, so they agree with each other.
  const auto layout = colleague::actionStrip(net.foundModuleWithModule(4), net.foundModuleWithModule(12),
                                             !person->email().value_or("").empty());
  for (const auto& button : layout.buttons)
    strip->addSubview(createButton(button.frame, button.picture, std::string(button.title), button.tag, 1));
  for (const auto& frame : layout.dividers) {
    auto divider = std::make_shared<platform::View>(frame);
    divider->setBackgroundColor(Color::white());
    divider->setAlpha(0.6);
    strip->addSubview(divider);
  }
}

void UserDetailViewController::buildShortcuts() {
  shortcutView = std::make_shared<platform::View>(Rect(0, colleague::kShortcutTop, 320, 105));
  shortcutView->setBackgroundColor(Color::rgba(0.96, 0.96, 0.96));
  auto& net = NetAccess::sharedNetAccess();
  // Kept in a member because the count request and buildDetails use the same list after the
  // buttons are made.
  tiles = colleague::shortcutTiles(Session::current().login().resultServerModules(),
                                   [&net](int component) { return net.foundModuleWithModule(component); });
  const std::string userId = person->uId().value_or("");
  for (const auto& tile : tiles) {
    auto button = createButton(tile.frame, tile.picture, std::string(tile.caption), tile.tag, 2);
    button->layer().borderWidth = 0.25;
    button->layer().borderColor = kTileBorder;
    shortcutView->addSubview(button);
    // Its own count comes from the micro-blog, not from the count request.
    if (tile.tag != colleague::kConcernedTile || userId.empty()) continue;
    concernedLabel = label(Rect(120, 5, 40, 20), "", platform::Font::systemFont(14), Color::lightGray(),
                           platform::TextAlignment::Center);
    button->addSubview(concernedLabel);
    // Asked only after concernedLabel is set, since the answer writes into that label.
    askFollowedCount(userId);
  }
  // Without an id a count would be the user's own: nothing is asked.
  counts_.load(tiles, userId);
}

void UserDetailViewController::askFollowedCount(const std::string& userId) {
  auto blog = services::Registry::get<services::MicroBlog>();
  if (!blog) return;  // no micro-blog in this client: the label stays empty
  std::weak_ptr<UserDetailViewController> weak = self();
  blog->statusesWithSuccess(
      [weak](const Value& reply) {
        // A reply that is no object, or lacks the field, is passed on as a null Value, leaving
        // countText to choose the text.
        const std::string text =
            colleague::countText(reply.is_object() && reply.contains("myAttentionCount") ? reply["myAttentionCount"]
                                                                                          : Value());
        // Only the finished text crosses to the main queue, where the label may be touched; the
        // card is looked up there afresh.
        platform::dispatchMain([weak, text] {
          auto card = weak.lock();
          // The answer is dropped when the card is gone, is leaving the screen or has no such
          // label.
          if (card && card->onScreen_ && card->concernedLabel) card->concernedLabel->setText(text);
        });
      },
      [](const platform::Error&) {},
      Value{{"userid", userId}, {"method", "getpage"}, {"operation", "getBlogCount"}});
}

void UserDetailViewController::buildDetails() {
  const double top = colleague::detailsTop(tiles.size());
  // With the details starting at 300 on a 568 point screen, the height is 248: the table takes 208
  // and the export button runs from 213 to 243, leaving 5 points above and below it.
  const double height = platform::Screen::height() - 20 - top;
  detailView = std::make_shared<platform::View>(Rect(0, top, 320, height));
  detailView->setBackgroundColor(Color::white());
  tableView = std::make_shared<platform::TableView>(Rect(0, 0, 320, height - 40));
  tableView->setDataSource(self());
  tableView->setDelegate(self());
  tableView->showsVerticalScrollIndicator = false;
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  detailView->addSubview(tableView);

  // Centred in the 320 point width: 91.25 + 137.5 + 91.25.
  exportButton = std::make_shared<platform::Button>(Rect(91.25, height - 35, 137.5, 30));
  exportButton->setBackgroundColor(Color::rgba(0.44, 0.74, 0.74));
  exportButton->setTitle(platform::localizedString("Import the mobile phone"));
  exportButton->setTitleColor(Color::white());
  std::weak_ptr<UserDetailViewController> weak = self();
  actions_ += exportButton->addTarget(
      [weak](platform::Control&) {
        if (auto card = weak.lock()) card->exportPersonInfo();
      },
      platform::ControlEvent::TouchUpInside);
  detailView->addSubview(exportButton);
  tableView->reloadData();
}

// Gives the text to show, not the raw value: a missing or empty value becomes the localised
// "unset" wording, while a row out of range gives an empty string.
std::string UserDetailViewController::rowValueText(int row) const {
  if (row < 0 || row >= colleague::kDetailRows || !person) return "";
  const auto rows = colleague::detailRows(*person);
  const auto& value = rows[static_cast<size_t>(row)].value;
  return value && !value->empty() ? *value : platform::localizedString(colleague::kUnsetting);
}

platform::TableViewCell::Ptr UserDetailViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
  const double h = rowHeight();
  const auto rows = colleague::detailRows(*person);
  // The clamp keeps the lookup inside the list. Row -1 would borrow the icon and caption of row 0,
  // while rowValueText gives it no value.
  const auto& row = rows[static_cast<size_t>(std::clamp(path.row, 0, colleague::kDetailRows - 1))];
  auto content = cell->contentView();
  content->setBackgroundColor(Color::rgba(0.96, 0.96, 0.96));
  // Rows 0 to 2 keep the default highlight; from row 3 on a tap shows none.
  if (path.row > 2) cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  auto icon = std::make_shared<platform::ImageView>(Rect(15, (h - 18) / 2, 18, 18));
  icon->setImage(platform::Image::named(row.icon));
  content->addSubview(icon);
  // The caption may reach to just before the value's column.
  content->addSubview(shrinking(label(Rect(43, 0, 68, h), platform::localizedString(row.caption),
                                      platform::Font::systemFont(13), Color::black(), platform::TextAlignment::Left)));
  // The caption ends at 43 + 68 = 111, so the value starts 4 points later; it is 197 points wide
  // and stops at 312, 8 short of the edge.
  auto value = label(Rect(115, 0, 320 - 123, h), rowValueText(path.row), platform::Font::systemFont(13), Color::black(),
                     platform::TextAlignment::Left);
  value->setNumberOfLines(2);
  content->addSubview(value);
  auto line = std::make_shared<platform::View>(Rect(10, h - 1, 310, 0.5));
  line->setBackgroundColor(kTileBorder);
  content->addSubview(line);
  return cell;
}

void UserDetailViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  const auto rows = colleague::detailRows(*person);
  // Checked before the index is used, as the list is read here without the clamp cellForRow has.
  if (path.row < 0 || path.row >= colleague::kDetailRows) return;
  const auto& row = rows[static_cast<size_t>(path.row)];
  // A row that does something fades its highlight; one without an action drops it at once.
  table.deselectRow(path, row.actionType != 0);
  if (row.actionType == 0) return;
  callSomething->setPersonMode(person);
  // The person's own value is sent, not the text on screen, so the "unset" wording is not taken
  // for a number or an address.
  callSomething->doSomethingWithString(row.value.value_or(""), row.actionType);
}

// The tag and the person together decide the action, so this method knows only how to carry one
// out: leave the card, do nothing more for type 0, or pass text and type to CallORMessage.
void UserDetailViewController::btnClick(int tag) {
  const colleague::ButtonAction action = colleague::buttonAction(tag, *person);
  if (action.pop) {
    if (auto nav = navigationController()) nav->popViewController(true);
  }
  // Handed over before every action, because CallORMessage takes the person's id from what it was
  // last given.
  callSomething->setPersonMode(person);
  if (action.type == 0) return;
  // A chat started here is pushed on this card's navigation stack; the pointer is weak, so the
  // helper does not keep the card alive.
  if (action.chatFromCard) callSomething->setCurrentViewController(weak_from_this());
  callSomething->doSomethingWithString(action.text, action.type);
}

void UserDetailViewController::exportPersonInfo() {
  // No callback is passed: the export shows its own result and does not need the card to be there
  // when it ends.
  exportPerson(colleague::exportedPerson(*person), platform::ActivityIndicatorStyle::Gray);
}

void UserDetailViewController::showCount(int tileTag, const std::string& text) {
  // A count for a tile that was not built is dropped quietly.
  if (auto label = countLabel(tileTag)) label->setText(text);
}

platform::View::Ptr UserDetailViewController::controlWithTag(int tag) const {
  // Should two controls share a tag, the one built first is returned: the back button, then the
  // header's, the strip's and the tiles.
  for (const auto& control : controls_)
    if (control->tag() == tag) return control;
  return nullptr;
}

std::shared_ptr<platform::Label> UserDetailViewController::countLabel(int tileTag) const {
  // This tile also holds the ordinary count label made by createButton, so it must be told apart
  // before the search by tag.
  if (tileTag == colleague::kConcernedTile) return concernedLabel;
  auto tile = controlWithTag(tileTag);
  // The cast gives null if the view found is not a label, which callers treat like a missing tile.
  return tile ? std::dynamic_pointer_cast<platform::Label>(tile->viewWithTag(colleague::kCountLabelTag)) : nullptr;
}

void UserDetailViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // From the start of its push: an answer that comes while the card slides
  // in is the card's (it was dropped, and the count stayed empty).
  onScreen_ = true;
}

void UserDetailViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  // The colleague heads the address book's recent people from now on.
  PersonLists::sharedInstance()->insertPerson(person, 1);
}

void UserDetailViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // Cleared as the card starts to leave, so a followed count already on its way finds the flag
  // down and changes nothing.
  onScreen_ = false;
  counts_.stop();
}

}  // namespace nimbra::contacts
