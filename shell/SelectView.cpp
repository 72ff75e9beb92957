/*
 * Shows the saved logins as a list laid over the login form and hands the picked one on by
 * notification. The first showView() builds the views, and each call then reads the settings file
 * into data_, the copy that the table callbacks draw, delete and pick from. A deletion changes
 * data_ first, then a freshly read file, then the table. Entries are loosely typed, so their
 * fields are read through member(), which turns odd or missing values into nullopt before anything
 * is drawn or posted.
 */
#include "shell/SelectView.h"

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// A caption before ": " (the form's captions may end in a blank).
std::string caption(const std::string& key) { return platform::trimBlanks(tr(key)); }

// An entry member as text; absent (or not a text) gives nullopt.
std::optional<std::string> member(const Value& entry, const char* key) {
  // The object test stands first, so a list element of another type gives nullopt for every key
  // and is not looked into.
  if (!entry.is_object() || !entry.contains(key) || entry[key].is_null()) return std::nullopt;
  const Value& v = entry[key];
  // Numbers and booleans pass as well as strings: a port saved as the number 8080 is still found.
  // A nested object or array counts as absent.
  if (!v.is_string() && !v.is_number() && !v.is_boolean()) return std::nullopt;
  return platform::textOf(v);
}

// For building row texts, where a missing value may simply vanish. handOverOf() calls member()
// itself because it must tell absent from empty.
std::string text(const Value& entry, const char* key) { return member(entry, key).value_or(""); }

std::shared_ptr<platform::Label> rowLabel(const Rect& frame, int tag, const platform::Font& font,
                                          const Color& color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setTag(tag);
  label->setFont(font);
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  label->setShadowColor(Color::white(1, 0.35));
  label->setShadowOffset(platform::Size(1, 1));
  return label;
}

}  // namespace

// Each separator is added together with its part: port "8080" adds ":8080" and context "app" adds
// "/app", while an empty one leaves no stray sign. Protocol and host are joined unchecked, so an
// entry without any fields gives "://".
std::string SelectView::addressOf(const Value& entry) {
  const std::string port = text(entry, ServerSettings::kServerPort);
  const std::string context = text(entry, ServerSettings::kServerContext);
  std::string address = text(entry, ServerSettings::kServerProtocol) + "://" +
                        text(entry, ServerSettings::kServerIP);
  if (!port.empty()) address += ":" + port;
  if (!context.empty()) address += "/" + context;
  return address;
}

Value SelectView::handOverOf(const Value& entry) {
  Value info = Value::object();
  // Left is the key the receiver reads, right the key in the settings file. The two sets are kept
  // apart, so a renamed file key needs a change on the right side only.
  const std::pair<const char*, const char*> keys[] = {
      {kServerID, ServerSettings::kServerID},
      {kServerName, ServerSettings::kServerName},
      {kServerProtocol, ServerSettings::kServerProtocol},
      {kServerIP, ServerSettings::kServerIP},
      {kServerPort, ServerSettings::kServerPort},
      {kServerContext, ServerSettings::kServerContext},
      {kLoginID, ServerSettings::kLoginID},
      {kLoginPassword, ServerSettings::kLoginPassword},
      {kLoginRememberMe, ServerSettings::kLoginRememberMe},
      {kLoginAutoLogin, ServerSettings::kLoginAutoLogin},
  };
  for (const auto& [out, in] : keys) {
    // The value goes out as text whatever its type in the file, so a receiver must not expect a
    // boolean for the two login switches.
    if (auto value = member(entry, in)) info[out] = *value;
  }
  // Tested on the result, not on the entry, so a port that is null in the file becomes "" just
  // like a missing one.
  if (!info.contains(kServerPort)) info[kServerPort] = "";
  if (!info.contains(kServerContext)) info[kServerContext] = "";
  return info;
}

void SelectView::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::bounds());
  root->setBackgroundColor(Color::clear());
  setView(root);
}

// Called from showView() and not from a constructor, because shared_from_this() needs a shared_ptr
// that already owns the picker.
void SelectView::build() {
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  auto root = view();

  // Starts 20 points above the root, and what it holds moves with it: the panel's y of 50 is 30 in
  // the root.
  maskView_ = std::make_shared<platform::View>(Rect(0, -20, W, H));
  maskView_->setBackgroundColor(Color::clear());
  root->addSubview(maskView_);

  selBgView_ = std::make_shared<platform::View>(Rect(10, 50, W - 20, H - 100));
  // Opaque: the login form under the list must not show through its rows.
  selBgView_->setBackgroundColor(Color::rgb255(221, 221, 221));
  selBgView_->layer().cornerRadius = 3;
  selBgView_->setClipsToBounds(true);
  maskView_->addSubview(selBgView_);

  selTitle_ = std::make_shared<platform::Label>(Rect(15, 10, W - 50, 30));
  selTitle_->setTag(1);
  selTitle_->setBackgroundColor(Color::clear());
  selTitle_->setTextAlignment(platform::TextAlignment::Left);
  selTitle_->setText(tr("Please select one "));
  selTitle_->setFont(platform::Font::named("Helvetica", 18));
  selTitle_->setTextColor(Color::black());
  selTitle_->setShadowColor(Color::white(1, 0.35));
  selTitle_->setShadowOffset(platform::Size(1, 1));
  selBgView_->addSubview(selTitle_);

  editBtn_ = std::make_shared<platform::Button>(Rect(W - 80, 8, 50, 32), platform::ButtonType::System);
  editBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
  editBtn_->setTitle(tr("Edit"));
  // The handlers hold the picker weakly. The picker owns the buttons and targets_, so a strong
  // pointer in a handler would close a cycle and keep the picker alive.
  std::weak_ptr<SelectView> weak = std::static_pointer_cast<SelectView>(shared_from_this());
  targets_ += editBtn_->addTarget(
      [weak](platform::Control&) {
        if (auto self = weak.lock()) self->editBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  selBgView_->addSubview(editBtn_);

  closeBtn_ = std::make_shared<platform::Button>(Rect(W - 25, 41, 24, 24));
  closeBtn_->setShowsTouchWhenHighlighted(true);
  closeBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
  closeBtn_->setImage(platform::Image::named("icon_close.png"));
  targets_ += closeBtn_->addTarget(
      [weak](platform::Control&) {
        if (auto self = weak.lock()) self->closeButtonPressed();
      },
      platform::ControlEvent::TouchUpInside);
  // Added to the mask, not to the panel: the button reaches 9 points beyond the panel's top and
  // right edges, and the panel clips its subviews.
  maskView_->addSubview(closeBtn_);

  // Fills the panel below its title strip: the panel is H - 100 high and the strip takes 50, which
  // leaves H - 150.
  theTable_ = std::make_shared<platform::TableView>(Rect(0, 50, W - 20, H - 150));
  theTable_->setBackgroundColor(Color::clear());
  theTable_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  theTable_->separatorColor = Color::clear();
  theTable_->indicatorStyle = platform::ScrollIndicatorStyle::Black;
  auto clearBackground = std::make_shared<platform::View>();
  clearBackground->setAlpha(0);
  theTable_->backgroundView = clearBackground;
  theTable_->setAutoresizesSubviews(true);
  theTable_->rowHeight = kRowHeight;
  theTable_->setDataSource(std::static_pointer_cast<SelectView>(shared_from_this()));
  theTable_->setDelegate(std::static_pointer_cast<SelectView>(shared_from_this()));
  selBgView_->addSubview(theTable_);
}

void SelectView::showView() {
  platform::assertMainThread("SelectView::showView");
  // maskView_ doubles as the sign that the views exist, so build() runs once.
  if (!maskView_) build();
  const Value file = Session::readClientData();
  // Without a filled config object data_ keeps the entries it had; a filled config that lacks a
  // list array empties it.
  if (file.is_object() && file.contains(Session::kKeyConfig) &&
      file[Session::kKeyConfig].is_object() && !file[Session::kKeyConfig].empty()) {
    const Value& config = file[Session::kKeyConfig];
    if (config.contains(Session::kKeyServerList) && config[Session::kKeyServerList].is_array())
      data_ = config[Session::kKeyServerList];
    else
      data_ = Value::array();
  }
  theTable_->reloadData();
}

// The table itself holds the mode, and the title names what the next tap does. showView() does not
// reset the mode.
void SelectView::editBtnPressed() {
  const bool editing = !theTable_->isEditing();
  theTable_->setEditing(editing, true);
  editBtn_->setTitle(tr(editing ? "OK" : "Edit"));
}

void SelectView::closeButtonPressed() {
  platform::NotificationCenter::defaultCenter().post(kHideLoginAccount, this);
}

int SelectView::numberOfRows(platform::TableView&, int) { return static_cast<int>(data_.size()); }

platform::TableViewCell::Ptr SelectView::cellForRow(platform::TableView& table,
                                                    const platform::IndexPath& path) {
  // Rows are few and each is built whole, so cells are not reused.
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Gray;
  cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
  cell->setBackgroundColor(Color::clear());
  const double T = table.bounds().size.width;
  cell->setFrame(Rect(0, 0, T, kRowHeight));

  namespace ar = platform::Autoresizing;
  auto background = std::make_shared<platform::View>(cell->frame());
  background->setAutoresizingMask(ar::FlexibleWidth | ar::FlexibleHeight | ar::FlexibleLeftMargin |
                                  ar::FlexibleRightMargin | ar::FlexibleTopMargin |
                                  ar::FlexibleBottomMargin);
  // Alternates the shade by row: row 0 gets an alpha of 0.35, row 1 gets 0.15.
  background->setBackgroundColor(Color::rgb255(239, 239, 239, path.row % 2 == 1 ? 0.15 : 0.35));
  // The dark line fills the row's last point, from 69 to 70; the light one begins at 70, right
  // below the row's own height.
  for (const auto& [y, color] : {std::pair{69.0, Color(0, 0, 0, 0.15)}, std::pair{70.0, Color(1, 1, 1, 0.15)}}) {
    auto line = std::make_shared<platform::View>(Rect(0, y, T + 20, 1));
    line->setAutoresizingMask(ar::FlexibleWidth | ar::FlexibleLeftMargin);
    line->setBackgroundColor(color);
    background->addSubview(line);
  }
  cell->setBackgroundView(background);

  // A row beyond data_ is drawn from an empty object, so its cell still comes out, with blank
  // values.
  const Value entry = path.row < static_cast<int>(data_.size()) ? data_[path.row] : Value::object();
  auto server = rowLabel(Rect(5, 15, T - 50, 18), kServerLabelTag,
                         platform::Font::named("Helvetica-Bold", 15), Color::black());
  server->setText(tr("Server") + addressOf(entry));
  auto id = rowLabel(Rect(5, 38, 90, 18), kIdLabelTag, platform::Font::named("Helvetica", 12),
                     Color(0, 0, 0, 0.85));
  // The caption is trimmed before ": " is added, so a translation with or without a trailing blank
  // gives the same spacing.
  id->setText(caption("ID") + ": " + text(entry, ServerSettings::kLoginID));
  auto last = rowLabel(Rect(110, 38, T - 140, 18), kLastLoginLabelTag,
                       platform::Font::named("Helvetica", 12), Color(0, 0, 0, 0.85));
  last->setText(caption("Last login time") + ": " + text(entry, ServerSettings::kLastSaved));
  for (const auto& label : {server, id, last}) cell->contentView()->addSubview(label);
  return cell;
}

std::string SelectView::titleForDeleteConfirmationButton(platform::TableView&,
                                                         const platform::IndexPath&) {
  return tr("Delete");
}

void SelectView::commitEditingStyle(platform::TableView& table,
                                    platform::TableViewCellEditingStyle style,
                                    const platform::IndexPath& path) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (path.row < 0 || path.row >= static_cast<int>(data_.size())) return;
  // A copy, not a reference: the erase below would leave a reference pointing at another entry or
  // past the end, and the value is needed to find the entry in the file.
  const Value removed = data_[path.row];
  data_.erase(data_.begin() + path.row);

  // The file may hold entries this list has not shown yet (a login saved
  // one since the list was read): only the deleted entry leaves it.
  Value file = Session::readClientData();
  // Each level is made the right type before a reference into it is taken. Replacing file or
  // config after that would leave the inner references dangling.
  if (!file.is_object()) file = Value::object();
  Value& config = file[Session::kKeyConfig];
  if (!config.is_object()) config = Value::object();
  Value& list = config[Session::kKeyServerList];
  if (!list.is_array()) list = Value::array();
  // Matched by value, since the row number need not be the position in the file. The loop stops
  // after one match: of two identical entries one stays, as in data_, and the erased iterator is
  // not used again.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == removed) {
      list.erase(it);
      break;
    }
  }
  // The row is gone from the list either way; an unwritten file keeps the
  // entry until the next delete or save rewrites it.
  (void)Session::current().saveClientData(file);
  // Comes after the erase from data_, so numberOfRows() already reports one row fewer when the
  // table removes this one.
  table.deleteRows({path}, platform::TableViewRowAnimation::Fade);
}

void SelectView::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  if (path.row < 0 || path.row >= static_cast<int>(data_.size())) return;
  // Built as a separate value before posting, so an observer that makes data_ change during the
  // post does not alter what is handed over.
  const Value info = handOverOf(data_[path.row]);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(kUpdateLoginAccount, this, info);
  center.post(kHideLoginAccount, this);
  table.deselectRow(path, true);
}

}  // namespace nimbra
