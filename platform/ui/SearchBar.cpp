/*
 * Wraps a text field and a Cancel button in one view and passes their events to a single delegate.
 * Two routes carry them: FieldDelegate turns the field's delegate calls into search bar calls, and
 * wire() subscribes to text changes and button presses. The delegate is looked up at each event;
 * with none set, questions are answered yes and notices go nowhere.
 */
#include "platform/ui/SearchBar.h"

namespace platform {

// Forwards the inner field's questions to the bar's delegate.
struct SearchBar::FieldDelegate : TextFieldDelegate {
  // Not owned; the bar's destructor sets it to null. target() then returns null as well, so the
  // methods below do not reach *bar.
  SearchBar* bar = nullptr;
  std::shared_ptr<SearchBarDelegate> target() const { return bar ? bar->delegate() : nullptr; }
  bool textFieldShouldBeginEditing(TextField&) override {
    auto d = target();
    return !d || d->searchBarShouldBeginEditing(*bar);
  }
  void textFieldDidBeginEditing(TextField&) override {
    if (auto d = target()) d->searchBarTextDidBeginEditing(*bar);
  }
  bool textFieldShouldEndEditing(TextField&) override {
    auto d = target();
    return !d || d->searchBarShouldEndEditing(*bar);
  }
  void textFieldDidEndEditing(TextField&) override {
    if (auto d = target()) d->searchBarTextDidEndEditing(*bar);
  }
  bool textFieldShouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
    auto d = target();
    return !d || d->searchBarShouldChangeText(*bar, r, s);
  }
  bool textFieldShouldReturn(TextField&) override {
    if (auto d = target()) d->searchBarSearchButtonClicked(*bar);
    return true;
  }
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
  setBackgroundColor(barTint_);
  field_ = std::make_shared<TextField>();
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setFont(Font::systemFont(14));
  field_->setReturnKeyType(ReturnKeyType::Search);
  field_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
  fieldDelegate_ = std::make_shared<FieldDelegate>();
  fieldDelegate_->bar = this;
  field_->setDelegate(fieldDelegate_);
  addSubview(field_);
  cancel_ = std::make_shared<Button>(Rect(), ButtonType::System);
  cancel_->setTitle(std::string("Cancel"));
  cancel_->setHidden(true);
  addSubview(cancel_);
  wire();
  setNeedsLayout();
}

SearchBar::~SearchBar() {
  // The inner views may outlive the bar if someone else holds them.
  fieldDelegate_->bar = nullptr;
}

void SearchBar::wire() {
  // Both handlers capture a bare this, so they must not outlive the subscriptions stored in the
  // bar.
  fieldChanged_ = field_->addTarget([this](Control&) {
    if (auto d = delegate()) d->searchBarTextDidChange(*this, text());
  }, ControlEvent::EditingChanged);
  cancelPressed_ = cancel_->addTarget([this](Control&) { pressCancel(); }, ControlEvent::TouchUpInside);
}

std::string SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& text) { field_->setText(text); }
std::string SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }

// The second argument has no effect: layoutIfNeeded puts the field at its new width before the
// call returns.
void SearchBar::setShowsCancelButton(bool on, bool) {
  showsCancel_ = on;
  cancel_->setHidden(!on);
  setNeedsLayout();
  layoutIfNeeded();
}

void SearchBar::pressSearch() {
  field_->pressReturn();
}

// Neither the text nor the editing state changes here; that is left to the delegate.
void SearchBar::pressCancel() {
  if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::layoutSubviews() {
  Rect b = bounds();
  // In a bar 320 wide the field spans 8 to 312, or 8 to 260 with Cancel in the last 60 points.
  double right = b.maxX() - 8;
  if (showsCancel_) {
    cancel_->setFrame(Rect(b.maxX() - 60, b.minY(), 60, b.height()));
    right = b.maxX() - 60;
  }
  field_->setFrame(Rect(b.minX() + 8, b.minY() + 8, right - b.minX() - 8, b.height() - 16));
}

}  // namespace platform
