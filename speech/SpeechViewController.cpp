/*
 * Puts the assistant on the screen, while SpeechSession holds its state. viewDidLoad makes the
 * session, ties its three callbacks to the screen and then builds the views. From there a press or
 * typed text calls a session method; where the session reports a Change, follow() reads the new
 * state back and redraws the part concerned. The table likewise asks the session for its rows and
 * for the heights of help rows. viewWillAppear attaches the session to the speech services and
 * viewWillDisappear detaches it, so listening lasts no longer than the screen is showing.
 */
#include "speech/SpeechViewController.h"

#include <cmath>

#include "core/NetAccess.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "speech/SpeechCells.h"
#include "widgets/AlertView.h"
#include "widgets/MyNavBar.h"

namespace nimbra::speech {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const char* const kPanelFont = "MicrosoftYaHei";

void border(platform::View& v, double width, Color colour) {
  v.layer().borderWidth = width;
  v.layer().borderColor = colour;
}
}  // namespace

// Registered under its base type, so a caller can get the screen by kClassName without including
// this class.
void SpeechViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, SpeechViewController>(kClassName);
}

SpeechViewController::SpeechViewController() = default;

SpeechViewController::~SpeechViewController() {
  // There is no session until viewDidLoad has run. leave() ends by reporting Change::Mic, so the
  // callbacks are cleared first and that report does not reach a screen being destroyed.
  if (session_) {
    session_->changed = nullptr;
    session_->alert = nullptr;
    session_->opening = nullptr;
    session_->leave();
  }
}

// Without a panel the bottom edge lies at 64 + h - 122.5 = h - 58.5: on a screen 568 high the
// table is 445.5 high and ends at 509.5. The result depends on the session's panel, so it must be
// asked for again whenever the panel opens or closes.
Rect SpeechViewController::tableFrame() const {
  const double w = platform::Screen::width(), h = platform::Screen::height();
  // Shortened by the panel's height while a message is prepared.
  return Rect(0, 64, w, h - 122.5 - (session_ && session_->panel() ? kPanelHeight : 0));
}

void SpeechViewController::viewDidLoad() {
  // The module question is put only inside make(), which does not keep the function: the help rows
  // are settled here for the life of this session.
  session_ = SpeechSession::make(
      [](int module) { return NetAccess::sharedNetAccess().foundModuleWithModule(module); },
      SpeechCommandDispatcher::make());
  // The screen owns the session and the session holds these callbacks. A strong pointer in them
  // would close a circle and neither would ever be freed.
  std::weak_ptr<SpeechViewController> weak = self();
  session_->changed = [weak](SpeechSession::Change change) {
    if (auto s = weak.lock()) s->follow(change);
  };
  session_->alert = [weak](const SpeechSession::Alert& alert) {
    if (auto s = weak.lock()) s->showAlert(alert);
  };
  session_->opening = [weak](const Opening& opening) {
    if (auto s = weak.lock()) s->openings_.carryOut(opening, s);
  };
  // Last, because the table's frame and the data source methods read session_, and the latter do
  // so without a null check.
  build();
}

void SpeechViewController::build() {
  const double w = platform::Screen::width(), h = platform::Screen::height();
  view()->setBackgroundColor(Color::white());
  // The navigation controller's own bar is hidden, and the bar made below takes its place.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  std::weak_ptr<SpeechViewController> weak = self();
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, w, 44), nullptr, nullptr, platform::localizedString("Voice"),
                                     [weak](platform::Control&) {
                                       auto s = weak.lock();
                                       // Covers both a screen that is gone and one that is not
                                       // inside a navigation controller; the press then does
                                       // nothing.
                                       if (auto nav = s ? s->navigationController() : nullptr)
                                         nav->popViewController(true);
                                     });
  view()->addSubview(bar);

  // A swipe in any direction puts the keyboard away.
  for (unsigned direction : {platform::SwipeDirection::Down, platform::SwipeDirection::Left,
                             platform::SwipeDirection::Right, platform::SwipeDirection::Up}) {
    auto swipe = platform::SwipeGestureRecognizer::make(direction);
    actions_ += swipe->addTarget([weak](platform::GestureRecognizer&) {
      if (auto s = weak.lock()) s->view()->endEditing(true);
    });
    platform::addGestureRecognizer(view(), swipe);
  }

  tableView_ = std::make_shared<platform::TableView>(tableFrame());
  tableView_->setTag(kTableTag);
  tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  tableView_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView_->showsVerticalScrollIndicator = false;
  tableView_->showsHorizontalScrollIndicator = false;
  view()->addSubview(tableView_);

  bottomView_ = std::make_shared<platform::View>(Rect(0, h - kBottomHeight, w, kBottomHeight));
  bottomView_->setBackgroundColor(Color::rgb255(245, 245, 245));
  voiceButton_ = platform::Button::create(platform::ButtonType::Custom);
  // Centred on (w / 2, 24.25) whatever kMicSide is. The recognising picture has the same size and
  // sits inside the button at its origin, so it covers the button exactly.
  voiceButton_->setFrame(Rect(w / 2 - kMicSide / 2, 24.25 - kMicSide / 2, kMicSide, kMicSide));
  voiceButton_->setImage(platform::Image::named(SpeechSession::kMicIdle));
  actions_ += voiceButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->session_->voiceButtonClick();
      },
      platform::ControlEvent::TouchUpInside);
  bottomView_->addSubview(voiceButton_);
  // Made without a size and not yet added to a view: follow() inserts it when the session shows
  // the level bar, and a Level change gives it its frame.
  waveImageView_ = std::make_shared<platform::ImageView>(Rect(w / 2, 24.25, 0, 0));
  waveImageView_->setImage(platform::Image::named("voice_wave"));
  recognizingImageView_ = std::make_shared<platform::ImageView>(Rect(0, 0, kMicSide, kMicSide));
  recognizingImageView_->setImage(platform::Image::named("voice_recognize_load"));
  recognizingImageView_->setHidden(true);
  voiceButton_->addSubview(recognizingImageView_);
  view()->addSubview(bottomView_);
}

void SpeechViewController::viewWillAppear(bool) {
  // May do more than attach: an outcome of the message composer that came while the screen was
  // covered is reported from in here, as an alert and a new dialogue row. The views must therefore
  // exist already.
  session_->appear();
  waveImageView_->removeFromSuperview();
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<SpeechViewController> weak = self();
  // The keyboard lifts the whole screen, title bar included, and puts it back.
  keyboard_ += center.observeOnMainThread(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
    auto s = weak.lock();
    if (!s) return;
    const double height = platform::Keyboard::frameEnd(n).height();
    auto v = s->view();
    // The shift is set as a whole, not added to the last one: if the keyboard reports 216 and then
    // 252, the screen ends up 252 higher, not 468.
    platform::Animation::animate(platform::Keyboard::duration(n),
                                 [v, height] { v->setTransform(platform::AffineTransform::translation(0, -height)); });
  });
  keyboard_ += center.observeOnMainThread(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    auto s = weak.lock();
    if (!s) return;
    auto v = s->view();
    platform::Animation::animate(platform::Keyboard::duration(n),
                                 [v] { v->setTransform(platform::AffineTransform()); });
  });
}

void SpeechViewController::viewWillDisappear(bool) {
  session_->leave();
  // The observers are added anew at each appearance, so they must go here; otherwise every return
  // to the screen would add another pair.
  keyboard_.cancelAll();
}

// ---- following the session ---------------------------------------------------------------

void SpeechViewController::follow(SpeechSession::Change change) {
  switch (change) {
    case SpeechSession::Change::Rows: {
      tableView_->setHidden(false);
      tableView_->reloadData();
      // New rows are added at the end, so the newest bubble is scrolled into view. With no rows
      // this is -1 and the scroll is skipped.
      const int last = numberOfRows(*tableView_, 0) - 1;
      if (last >= 0)
        tableView_->scrollToRow(platform::IndexPath::forRow(last, 0), platform::TableViewScrollPosition::Bottom, true);
      break;
    }
    case SpeechSession::Change::OpenRow:
      tableView_->reloadData();
      // After the reload, since openRows() judges each visible cell by the height it has been
      // given.
      openRows();
      break;
    case SpeechSession::Change::Mic: {
      voiceButton_->setImage(platform::Image::named(session_->micPicture()));
      // Mic changes also come while the bar is already shown, hence the check for a superview.
      // Index 0 puts the bar behind the microphone button.
      if (session_->levelBarShown() && !waveImageView_->superview()) bottomView_->insertSubview(waveImageView_, 0);
      if (!session_->levelBarShown() && waveImageView_->superview()) waveImageView_->removeFromSuperview();
      const bool turning = session_->recognisingShown();
      // The turn starts only if the picture was hidden. The end of speech and the closing error
      // report each start a recognising turn in the session, so a second Mic change can arrive
      // within the 0.5 s and must not restart the animation.
      if (turning && recognizingImageView_->isHidden()) {
        recognizingImageView_->setHidden(false);
        // The last turn left the picture rotated by half a circle. Without this reset the next one
        // would animate from that angle to the same angle and show no movement.
        recognizingImageView_->setTransform(platform::AffineTransform());
        auto picture = recognizingImageView_;
        platform::Animation::animate(SpeechSession::kRecognisingTurn, 0, platform::AnimationCurve::Linear,
                                     [picture] { picture->setTransform(platform::AffineTransform::rotation(M_PI)); });
      }
      if (!turning) recognizingImageView_->setHidden(true);
      break;
    }
    case SpeechSession::Change::Level:
      // The frame is in bottomView_'s coordinates and the bar's foot stays at y = 31: the ticks
      // give 26 + 5 and 25 + 6, and a volume of 100 gives v = 31, so top -9 and height 40.
      waveImageView_->setFrame(session_->levelBar());
      break;
    case SpeechSession::Change::Panel:
      followPanel();
      break;
  }
}

// The session has already localised the texts. Without a title the app's own brief notice is used,
// with one the platform's alert and its button; the two AlertView classes differ only by namespace
// here.
void SpeechViewController::showAlert(const SpeechSession::Alert& alert) {
  if (alert.title.empty()) {
    (void)AlertView::alert(alert.message);
    return;
  }
  platform::AlertView::make(alert.title, alert.message, {}, std::nullopt, {platform::localizedString("OK")})->show();
}

void SpeechViewController::openRows() {
  for (const auto& cell : tableView_->visibleCells()) {
    auto help = std::dynamic_pointer_cast<VoiceTableViewCell>(cell);
    if (!help) continue;
    // Open is read off the height, 108 against 57.5 for a closed row; the small tolerance allows
    // for rounding in the frame.
    help->setOpen(std::fabs(cell->frame().height() - SpeechSession::kOpenHelpRowHeight) <= 0.00001);
  }
}

// ---- the message panel -------------------------------------------------------------------

void SpeechViewController::followPanel() {
  const double w = platform::Screen::width(), h = platform::Screen::height();
  const auto& panel = session_->panel();
  // The session has set or cleared its panel before it reports the change, so this already gives
  // the shortened or the full height.
  tableView_->setFrame(tableFrame());
  tableView_->setHidden(false);
  if (!panel) {
    // The keyboard is put away while the text view is still in place. The views are then dropped,
    // so the next message starts with a newly built panel.
    view()->endEditing(true);
    if (messageView_) messageView_->removeFromSuperview();
    messageView_.reset();
    messageTextView_.reset();
    nameLabel_.reset();
    tableView_->reloadData();
    return;
  }
  // Built at the first report only. Later reports for the same message, such as added words, keep
  // these views and refresh just the name and the text below.
  if (!messageView_) {
    messageView_ = std::make_shared<platform::View>(Rect(0, h - 230.5, w, kPanelHeight));
    messageView_->setBackgroundColor(Color::white());
    border(*messageView_, 0.2, Color::rgb255(157, 157, 157));
    nameLabel_ = std::make_shared<platform::Label>(Rect(0, 0, w, 41));
    nameLabel_->setBackgroundColor(Color::rgb255(245, 245, 245));
    nameLabel_->setFont(Font::named(kPanelFont, 14));
    auto line = std::make_shared<platform::View>(Rect(0, 40, w, 1));
    line->setBackgroundColor(Color::rgb255(0, 124, 253));
    nameLabel_->addSubview(line);
    messageView_->addSubview(nameLabel_);
    messageTextView_ = std::make_shared<platform::TextView>(Rect(1, 41, w - 1, 80));
    messageTextView_->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self()));
    messageTextView_->setBackgroundColor(Color::white());
    messageTextView_->setFont(Font::named(kPanelFont, 12));
    messageTextView_->setText(panel->text);
    messageView_->addSubview(messageTextView_);
    auto buttons = std::make_shared<platform::View>(Rect(0, 137, w, 45));
    buttons->setBackgroundColor(Color::clear());
    border(*buttons, 1.0, Color::lightGray());
    std::weak_ptr<SpeechViewController> weak = self();
    // The helper captures by reference and is used only within this call; the press handler
    // outlives it and so copies the weak pointer and the method. Either method closes the panel,
    // which brings control back to followPanel() while the press is still being handled.
    auto button = [&](const char* title, Rect frame, Color colour, void (SpeechSession::*press)()) {
      auto b = platform::Button::create(platform::ButtonType::Custom);
      b->setFrame(frame);
      b->setTitle(platform::localizedString(title));
      b->titleLabel()->setFont(Font::named(kPanelFont, 16));
      b->setTitleColor(colour);
      b->setBackgroundColor(Color::clear());
      border(*b, 1.0, Color::rgb255(191, 191, 191));
      actions_ += b->addTarget(
          [weak, press](platform::Control&) {
            if (auto s = weak.lock()) ((*s->session_).*press)();
          },
          platform::ControlEvent::TouchUpInside);
      buttons->addSubview(b);
      return b;
    };
    sendButton_ = button("Send", Rect(2.5, 2.5, 150, 40), Color::rgb255(0, 123, 250), &SpeechSession::sendMessageSend);
    // On a screen 320 wide, Send covers 2.5 to 152.5 and Cancel 167.5 to 317.5, which leaves 15
    // between them.
    cancelButton_ = button("Cancel", Rect(w - 152.5, 2.5, 150, 40), Color::rgb255(136, 135, 141),
                           &SpeechSession::sendMessageCancel);
    messageView_->addSubview(buttons);
    view()->addSubview(messageView_);
  }
  nameLabel_->setText(panel->name);
  // Words spoken while the panel is open are added to the message.
  if (messageTextView_->text() != panel->text) messageTextView_->setText(panel->text);
}

// Keeps the session's text equal to what is typed, so words spoken later are added to the edited
// text instead of replacing it. setPanelText() reports no change, so typing does not lead back
// into followPanel(), and it ignores text that comes after the panel has closed.
void SpeechViewController::textViewDidChange(platform::TextView& view) { session_->setPanelText(view.text()); }

// ---- the table ------------------------------------------------------------------------------

int SpeechViewController::numberOfRows(platform::TableView&, int) { return int(session_->rows().size()); }

// A row out of range has no height. Help rows come first in the list and only dialogue is added
// after them, so past isHelpRow() the std::get cannot meet the other type. A bubble 30 high makes
// a row of 70.
double SpeechViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  const int row = path.row;
  if (row < 0 || row >= int(session_->rows().size())) return 0;
  if (session_->isHelpRow(row)) return session_->helpRowHeight(row);
  return dialogueHeights_.size(std::get<DialogueModel>(session_->rows()[row])).height + 40;
}

platform::TableViewCell::Ptr SpeechViewController::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  const auto& row = session_->rows().at(path.row);
  if (const auto* help = std::get_if<VoiceModel>(&row)) {
    auto cell = std::dynamic_pointer_cast<VoiceTableViewCell>(t.dequeueReusableCell(VoiceTableViewCell::kReuse));
    if (!cell) cell = std::make_shared<VoiceTableViewCell>();
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    cell->fillData(*help);
    // With no row open the optional is empty and equals no row number, so the cell is set closed.
    cell->setOpen(session_->selectedRow() == path.row);
    cell->moreButton()->setTag(path.row);
    std::weak_ptr<SpeechViewController> weak = self();
    const int index = path.row;
    // A reused cell still has the handler of the row it showed before. Left in place, one press
    // would toggle that row as well as this one.
    cell->moreButton()->removeTarget(nullptr);
    cell->moreButton()->addTarget(
        cell.get(),
        [weak, index](platform::Control&) {
          if (auto s = weak.lock()) s->session_->toggleHelpRow(index);
        },
        platform::ControlEvent::TouchUpInside);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<DialogueCell>(t.dequeueReusableCell(DialogueCell::kReuse));
  if (!cell) cell = std::make_shared<DialogueCell>();
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  const auto& dialogue = std::get<DialogueModel>(row);
  // The same measurement as in heightForRow(), so the bubble fits the row made for it.
  cell->fillData(dialogue, dialogueHeights_.size(dialogue));
  return cell;
}

void SpeechViewController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  // The same path as the row's button. Dialogue rows need no check here, as toggleHelpRow()
  // ignores them.
  session_->toggleHelpRow(path.row);
}

}  // namespace nimbra::speech
