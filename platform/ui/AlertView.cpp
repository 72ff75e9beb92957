/*
 * Puts modal alerts and action sheets on a window, draws their buttons and reports which one was
 * pressed. One static record holds what is up, what waits and the messages told, and its strong
 * pointers keep shown boxes alive. An alert goes from show() to the waiting list or to present(),
 * which attaches it, builds its subviews and lists it. A press runs the click callbacks and then
 * the dismissal, which also presents the next waiting alert. Sheets take the same press and
 * dismiss path but have no queue. Subviews are built once per showing, so titles, styles and
 * buttons must be set before it.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;

// Strong pointers on purpose: a caller may drop its own pointer right after show(), and the alert
// lives on until dismissal takes it out of these lists.
struct Shown {
  std::vector<AlertView::Ptr> alerts;
  std::vector<AlertView::Ptr> waiting;  // asking alerts after the one up
  std::vector<std::string> messages;
  ActionSheet::Ptr sheet;
  Window::Ptr ownWindow;  // for alerts shown with no key window
};

// The reset hook is registered once, on the first call. A reset swaps in an empty record, the
// spare window included, and no delegate hears of it.
Shown& shown() {
  static Shown s;
  static bool reg = [] {
    registerResetHook([] { shown() = Shown{}; });
    return true;
  }();
  (void)reg;
  return s;
}

// With no key window, a window at alert level is made once and kept in the record, so later boxes
// share it instead of each making another.
View::Ptr hostWindow() {
  if (auto w = Window::keyWindow()) return w;
  auto& s = shown();
  if (!s.ownWindow) {
    s.ownWindow = Window::make();
    s.ownWindow->setWindowLevel(WindowLevel::Alert);
    s.ownWindow->setHidden(false);
  }
  return s.ownWindow;
}

View::Ptr line(const Rect& r) {
  auto v = std::make_shared<View>(r);
  v->setBackgroundColor(Color::rgb255(219, 219, 223));
  return v;
}

}  // namespace

// ---- AlertView ----

AlertView::AlertView() : View(Rect()) {}

// The cancel button is added first to get index 0: cancel "No" with others "Yes" and "Later" gives
// 0, 1 and 2. Without a cancel title cancelIndex_ stays -1 and the others start at 0.
AlertView::Ptr AlertView::make(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                               std::optional<std::string> cancelButtonTitle, std::vector<std::string> others) {
  auto a = std::make_shared<AlertView>();
  a->title = std::move(title);
  a->message = std::move(message);
  a->delegate_ = std::move(delegate);
  if (cancelButtonTitle) a->cancelIndex_ = a->addButtonWithTitle(*cancelButtonTitle);
  for (auto& o : others) a->addButtonWithTitle(o);
  return a;
}

// Buttons are appended and not taken out again, so an index returned here stays good for the life
// of the alert.
int AlertView::addButtonWithTitle(std::string t, AlertButtonStyle style) {
  buttons_.push_back(Button{std::move(t), style});
  return static_cast<int>(buttons_.size()) - 1;
}

// An index out of range gives an empty string, which a caller can't tell from a button whose title
// is empty.
std::string AlertView::buttonTitleAtIndex(int i) const {
  return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)].title : std::string();
}

void AlertView::setButtonStyle(int i, AlertButtonStyle style) {
  if (i >= 0 && i < numberOfButtons()) buttons_[static_cast<size_t>(i)].style = style;
}

AlertButtonStyle AlertView::buttonStyleAtIndex(int i) const {
  return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)].style : AlertButtonStyle::Default;
}

// The lowest index that isn't the cancel button: 1 when cancel is 0 and others follow, -1 when
// there is no other button.
int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_) return i;
  }
  return -1;
}

// Lays the box out from top to bottom, with y as the height used so far. It reads the superview's
// bounds, so the alert has to be attached first; without a superview it falls back to 320 by 568.
void AlertView::build() {
  // An alert can be shown again after it closed; without this the new views would pile up on the
  // old ones.
  removeAllSubviews();
  View::Ptr window = superview();
  Rect wb = window ? window->bounds() : Rect(0, 0, 320, 568);
  setFrame(wb);
  dim_ = std::make_shared<View>(Rect(0, 0, wb.width(), wb.height()));
  dim_->setBackgroundColor(Color::black().withAlpha(0.4));
  addSubview(dim_);
  // The height of 100 is provisional: the real one is known after the last button row and set at
  // the end.
  box_ = std::make_shared<View>(Rect(0, 0, kAlertWidth, 100));
  box_->setBackgroundColor(Color::white(0.97));
  box_->layer().cornerRadius = 7;
  box_->setClipsToBounds(true);
  addSubview(box_);

  // Text keeps 16 free on either side, which leaves 238 of the 270.
  double y = 20, inner = kAlertWidth - 32;
  if (!title.empty()) {
    Font f = Font::boldSystemFont(17);
    double h = boundingSize(title, f, inner).height;
    box_->addSubview(parts::label(Rect(16, y, inner, h), title, f, Color::black(), TextAlignment::Center, 0));
    y += h + 4;
  }
  if (!message.empty()) {
    Font f = Font::systemFont(13);
    double h = boundingSize(message, f, inner).height;
    box_->addSubview(parts::label(Rect(16, y, inner, h), message, f, Color::black(), TextAlignment::Center, 0));
    y += h;
  }
  if (accessoryView) {
    Rect f = accessoryView->frame();
    // Centred by its own width: a view 30 wide lands at x = (270 - 30) / 2 = 120. Its size is left
    // as the caller set it.
    accessoryView->setFrame(Rect((kAlertWidth - f.width()) / 2, y + 8, f.width(), f.height()));
    box_->addSubview(accessoryView);
    y += f.height() + 8;
  }
  y += 20;
  // The alert owns its buttons through box_, so a strong pointer in their closures would form a
  // cycle and the alert would never be freed.
  std::weak_ptr<View> weak = weak_from_this();
  auto button = [&](int index, const Rect& r) {
    const Button& spec = buttons_[static_cast<size_t>(index)];
    bool bold = index == cancelIndex_ || spec.style == AlertButtonStyle::Custom;
    Color text = tintColor();
    if (spec.style == AlertButtonStyle::Destructive) text = Color::rgb255(255, 59, 48);
    if (spec.style == AlertButtonStyle::Custom) text = Color::white();
    auto b = parts::textButton(r, spec.title, bold ? Font::boldSystemFont(17) : Font::systemFont(17), text,
                               [weak, index] {
                                 if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                                   self->pressButton(index);
                               });
    // The box clips the face to its rounded corners.
    if (spec.style == AlertButtonStyle::Custom) b->setBackgroundColor(customButtonColor);
    // One more than the index: button 0 carries tag 1, so a tag of 0 stands for no button.
    b->setTag(index + 1);
    box_->addSubview(b);
  };
  int n = numberOfButtons();
  if (n == 2) {
    // Two buttons sit side by side, the cancel button on the left.
    box_->addSubview(line(Rect(0, y, kAlertWidth, 0.5)));
    box_->addSubview(line(Rect(kAlertWidth / 2, y, 0.5, kButtonHeight)));
    // Sides go by index, not by cancelIndex_: cancel is on the left as long as it has the index 0
    // that make() gives it.
    button(0, Rect(0, y, kAlertWidth / 2, kButtonHeight));
    button(1, Rect(kAlertWidth / 2, y, kAlertWidth / 2, kButtonHeight));
    y += kButtonHeight;
  } else {
    // Stacked, the cancel button last.
    std::vector<int> order;
    // With three buttons and cancel at 0 the rows from top to bottom are 1, 2, 0.
    for (int i = 0; i < n; ++i) {
      if (i != cancelIndex_) order.push_back(i);
    }
    // The range is checked because setCancelButtonIndex() takes any number, and buttons_ is
    // indexed unchecked when the row is drawn.
    if (cancelIndex_ >= 0 && cancelIndex_ < n) order.push_back(cancelIndex_);
    for (int i : order) {
      box_->addSubview(line(Rect(0, y, kAlertWidth, 0.5)));
      button(i, Rect(0, y, kAlertWidth, kButtonHeight));
      y += kButtonHeight;
    }
  }
  // y is now the full height. In a 320 by 568 window a box 150 high goes to x = 25, y = 209.
  box_->setFrame(Rect((wb.width() - kAlertWidth) / 2, (wb.height() - y) / 2, kAlertWidth, y));
}

// Centres the box again in the superview's current bounds, keeping its size. Before the first
// build() there is no box, hence the null check.
void AlertView::layoutSubviews() {
  if (box_ && superview()) {
    Rect wb = superview()->bounds();
    Rect f = box_->frame();
    box_->setFrame(Rect((wb.width() - f.width()) / 2, (wb.height() - f.height()) / 2, f.width(), f.height()));
  }
}

// A second call while the alert is up or queued does nothing, so its message isn't recorded twice
// and it can't enter a list twice.
void AlertView::show() {
  if (visible_ || waiting_) return;
  auto& s = shown();
  s.messages.push_back(message);  // told, now or in its turn
  // Two questions at once would lie one over the other, the first one's
  // buttons hidden under the second: the later one waits its turn.
  if (asks() && std::any_of(s.alerts.begin(), s.alerts.end(), [](const Ptr& a) { return a->asks(); })) {
    waiting_ = true;
    s.waiting.push_back(std::static_pointer_cast<AlertView>(shared_from_this()));
    return;
  }
  present();
}

// The order matters: the alert is attached before build(), which measures the superview, and
// visible_ is set before didPresentAlertView, so a delegate can press a button from there. The
// delegate is locked once, so the same object lives through both calls.
void AlertView::present() {
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  auto d = delegate();
  if (d) d->willPresentAlertView(*self);
  View::Ptr window = hostWindow();
  window->addSubview(self);
  build();
  visible_ = true;
  auto& s = shown();
  s.alerts.push_back(self);
  if (d) d->didPresentAlertView(*self);
}

// Works on an alert that is up; a waiting one ignores presses. If a callback dismisses the alert
// itself, both flags are already clear and the dismissal at the end returns at once, so the
// delegate isn't told twice.
void AlertView::pressButton(int index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (auto d = delegate()) d->clickedButtonAtIndex(*self, index);
  if (onClick) onClick(*self, index);
  dismissWithClickedButtonIndex(index, true);
}

// The index isn't checked, just handed to the delegate, so a caller may pass -1 for no button.
void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  if (!visible_ && !waiting_) return;
  // Held here because erasing the alert from its list may drop the last other pointer while the
  // method still runs.
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  auto d = delegate();
  if (d) d->willDismissWithButtonIndex(*self, index);
  // Read before the flags are cleared: it tells which of the two lists holds the alert.
  const bool wasShown = visible_;
  visible_ = waiting_ = false;
  auto& s = shown();
  if (wasShown) {
    removeFromSuperview();
    s.alerts.erase(std::remove(s.alerts.begin(), s.alerts.end(), self), s.alerts.end());
  } else {
    s.waiting.erase(std::remove(s.waiting.begin(), s.waiting.end(), self), s.waiting.end());
  }
  // The alert is already off the lists here, so a question the delegate shows now goes up at once,
  // ahead of those waiting.
  if (d) d->didDismissWithButtonIndex(*self, index);
  // The next question in line, once no asking alert is left up (its
  // delegate may have shown another in the meantime).
  if (!s.waiting.empty() && std::none_of(s.alerts.begin(), s.alerts.end(), [](const Ptr& a) { return a->asks(); })) {
    // With A up and B and C waiting, dismissing A presents B and leaves C. B leaves the queue and
    // loses its waiting flag first, so it is never in both lists.
    Ptr next = s.waiting.front();
    s.waiting.erase(s.waiting.begin());
    next->waiting_ = false;
    next->present();
  }
}

// Cancel counts as handled even when nothing is pressed, so an alert with two buttons and no
// cancel swallows it. Other commands are left to the caller.
bool AlertView::keyCommand(KeyCommand command) {
  if (command != KeyCommand::Cancel) return false;
  int index = cancelIndex_;
  if (index < 0 && numberOfButtons() == 1) index = 0;
  // Without either it is a choice the person has to make.
  if (index >= 0) pressButton(index);
  return true;
}

// A copy, so a caller can dismiss alerts while looping over the result.
std::vector<AlertView::Ptr> AlertView::visibleAlerts() { return shown().alerts; }

std::vector<AlertView::Ptr> AlertView::waitingAlerts() { return shown().waiting; }

AlertView::Ptr AlertView::topAlert() { return shown().alerts.empty() ? nullptr : shown().alerts.back(); }

std::vector<std::string> AlertView::shownMessages() { return shown().messages; }

// ---- ActionSheet ----

ActionSheet::ActionSheet() : View(Rect()) {}

// The order added sets the indexes: destructive "Delete", other "Copy" and a cancel title give 0,
// 1 and 2. A missing destructive or cancel button leaves its index at -1.
ActionSheet::Ptr ActionSheet::make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                   std::optional<std::string> cancel, std::optional<std::string> destructive,
                                   std::vector<std::string> others) {
  auto s = std::make_shared<ActionSheet>();
  s->title = std::move(title);
  s->delegate_ = std::move(delegate);
  if (destructive) s->destructiveIndex_ = s->addButtonWithTitle(*destructive);
  for (auto& o : others) s->addButtonWithTitle(o);
  if (cancel) s->cancelIndex_ = s->addButtonWithTitle(*cancel);
  return s;
}

int ActionSheet::addButtonWithTitle(std::string t) {
  buttons_.push_back(std::move(t));
  return static_cast<int>(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
  return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)] : std::string();
}

// The rows are stacked first, in a group without height; the group is then placed upwards from the
// window's bottom edge, once its height y is known.
void ActionSheet::build(View& window) {
  removeAllSubviews();
  Rect wb = window.bounds();
  setFrame(wb);
  dim_ = std::make_shared<View>(Rect(0, 0, wb.width(), wb.height()));
  dim_->setBackgroundColor(Color::black().withAlpha(0.4));
  addSubview(dim_);
  double w = wb.width() - 16;
  std::weak_ptr<View> weak = weak_from_this();
  auto group = std::make_shared<View>(Rect(8, 0, w, 0));
  group->setBackgroundColor(Color::white(0.97));
  group->layer().cornerRadius = 4;
  group->setClipsToBounds(true);
  double y = 0;
  if (!title.empty()) {
    // The title is often a whole sentence (what a destructive choice
    // does): it wraps onto as many lines as it needs, a one-line title
    // keeping the row of a button.
    const Font font = Font::systemFont(13);
    const double textWidth = w - 20;
    const double textHeight = std::ceil(boundingSize(title, font, textWidth).height);
    // A text 16 high needs 40 and gets the row minimum of 44; one 34 high gets 58.
    y = std::max(44.0, textHeight + 24);
    group->addSubview(parts::label(Rect(10, 0, textWidth, y), title, font, Color::rgb255(143, 143, 143),
                                   TextAlignment::Center, 0));
  }
  auto add = [&](View& into, int i, double top) {
    Color c = i == destructiveIndex_ ? Color::rgb255(255, 59, 48) : tintColor();
    auto b = parts::textButton(Rect(0, top, w, 44), buttons_[static_cast<size_t>(i)],
                               i == cancelIndex_ ? Font::boldSystemFont(20) : Font::systemFont(20), c, [weak, i] {
                                 if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                                   self->pressButton(i);
                               });
    b->setTag(i + 1);
    // The first row of a box has nothing above it and so gets no separator.
    if (top > 0) into.addSubview(line(Rect(0, top, w, 0.5)));
    into.addSubview(b);
  };
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i == cancelIndex_) continue;
    add(*group, i, y);
    y += 44;
  }
  // 44 for the cancel row and 8 for the gap above it. In a window 568 high with three untitled
  // rows (y = 132), top is 376: the group ends at 508, and the cancel box runs from 516 to 560.
  double cancelH = cancelIndex_ >= 0 ? 52 : 0;
  double top = wb.height() - 8 - cancelH - y;
  group->setFrame(Rect(8, top, w, y));
  addSubview(group);
  if (cancelIndex_ >= 0) {
    auto cancelBox = std::make_shared<View>(Rect(8, wb.height() - 52, w, 44));
    cancelBox->setBackgroundColor(Color::white());
    cancelBox->layer().cornerRadius = 4;
    add(*cancelBox, cancelIndex_, 0);
    addSubview(cancelBox);
  }
}

void ActionSheet::showInView(const View::Ptr& view) {
  if (visible_) return;
  View::Ptr window = view ? view->rootView() : hostWindow();
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  window->addSubview(self);
  build(*window);
  visible_ = true;
  shown().sheet = self;
}

void ActionSheet::pressButton(int index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*self, index);
  if (onClick) onClick(*self, index);
  dismissWithClickedButtonIndex(index, true);
}

// As for an alert, the local pointer keeps the sheet alive while the record and the superview let
// go of it.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
  if (!visible_) return;
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  auto d = delegate_.lock();
  if (d) d->willDismissWithButtonIndex(*self, index);
  visible_ = false;
  removeFromSuperview();
  // A sheet shown later may have taken the record over; closing the older one must not clear it.
  if (shown().sheet == self) shown().sheet.reset();
  if (d) d->didDismissWithButtonIndex(*self, index);
}

ActionSheet::Ptr ActionSheet::visibleSheet() { return shown().sheet; }

// Without a cancel button the sheet closes with index -1: the delegate hears the dismissal, but
// neither it nor onClick hears a click.
bool ActionSheet::keyCommand(KeyCommand command) {
  if (command != KeyCommand::Cancel) return false;
  if (cancelIndex_ >= 0) pressButton(cancelIndex_);
  else dismissWithClickedButtonIndex(-1, true);
  return true;
}

}  // namespace platform
