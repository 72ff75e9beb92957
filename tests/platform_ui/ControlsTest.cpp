/*
 * Drives buttons, text inputs, small value controls, a search bar and labels by direct calls, then
 * checks the state and geometry they settle on and the callbacks they send. Touches are built by
 * hand in window coordinates and passed to the view, so no window or event loop takes part. Where
 * order matters, callbacks append to a log that is compared as a whole, which also catches extra
 * or missing calls. Layout is forced before frames are read, and the expected sizes follow from
 * the given insets, font sizes and widths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

using namespace platform;

namespace {
// Takes a point in the view's own coordinates and stores it in window coordinates, the null target
// of the conversion. For the button at (10, 10) below, local (5, 5) becomes (15, 15). The view
// must already sit in its parent, or the offset is lost.
Touch touchAt(const View::Ptr& view, Point local, Touch::Phase phase = Touch::Phase::Began) {
  Touch t;
  t.view = view;
  t.windowLocation = view->convertPoint(local, nullptr);
  t.phase = phase;
  return t;
}

}  // namespace

TEST(Control, TouchesBecomeTargetActions) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto b = std::make_shared<Button>(Rect(10, 10, 100, 40));
  root->addSubview(b);
  std::vector<std::string> log;
  // Only the address of this variable matters: it is the key under which targets are added and
  // later removed. Its value is never read.
  int owner = 0;
  b->addTarget(&owner, [&](Control&) { log.push_back("down"); }, ControlEvent::TouchDown);
  b->addTarget(&owner, [&](Control&) { log.push_back("up-in"); }, ControlEvent::TouchUpInside);
  b->addTarget(nullptr, [&](Control&) { log.push_back("up-out"); }, ControlEvent::TouchUpOutside);

  b->touchesBegan({touchAt(b, Point(5, 5))});
  EXPECT_TRUE(b->isHighlighted());
  b->touchesEnded({touchAt(b, Point(6, 6), Touch::Phase::Ended)});
  EXPECT_FALSE(b->isHighlighted());
  // Ending far away is an up-outside.
  b->touchesBegan({touchAt(b, Point(5, 5))});
  // The button is 100 × 40, so (300, 300) is far outside it in both directions. The press still
  // counts as begun, hence the second "down" in the log.
  b->touchesEnded({touchAt(b, Point(300, 300), Touch::Phase::Ended)});
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up-in", "down", "up-out"}));

  // Disabled controls send nothing; removed targets are gone.
  log.clear();
  b->setEnabled(false);
  b->simulateTap();
  EXPECT_TRUE(log.empty());
  b->setEnabled(true);
  // Takes away just the owner's touch-down action. Its up-inside action stays, so the next tap
  // logs "up-in" alone.
  b->removeTarget(&owner, ControlEvent::TouchDown);
  b->simulateTap();
  EXPECT_EQ(log, (std::vector<std::string>{"up-in"}));
  // With a null owner and no event given, everything goes, not just what was added under null: the
  // owner's up-inside action was still there until this call.
  b->removeTarget(nullptr);
  EXPECT_FALSE(b->hasActions(ControlEvent::AllEvents));
}

// A control must stay alive until all its actions for an event have run, even if one of them drops
// the last reference to it, and must not be kept any longer than that.
TEST(Control, ActionMayReleaseTheControl) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto b = std::make_shared<Button>(Rect(0, 0, 50, 50));
  root->addSubview(b);
  std::weak_ptr<Button> weak = b;
  int calls = 0;
  b->addTarget(nullptr, [&](Control& c) { ++calls; c.removeFromSuperview(); }, ControlEvent::TouchUpInside);
  b->addTarget(nullptr, [&](Control&) { ++calls; }, ControlEvent::TouchUpInside);
  // A raw pointer, because a second shared pointer would keep the button alive and hide the case
  // under test. After the reset the parent view is the sole owner.
  Button* raw = b.get();
  b.reset();
  raw->simulateTap();
  // The first action took the button out of its parent, yet the second one still ran.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(weak.expired());
}

TEST(Button, StateValuesFallBackToNormal) {
  auto b = Button::create(ButtonType::Custom);
  auto normal = Image::withColor(Color::red(), Size(10, 10));
  auto pressed = Image::withColor(Color::blue(), Size(10, 10));
  b->setTitle(std::string("Back"));
  b->setTitleColor(Color::white());
  b->setTitleColor(Color::rgb255(31, 67, 106), ControlState::Highlighted);
  b->setImage(normal);
  b->setImage(pressed, ControlState::Highlighted);
  EXPECT_EQ(b->currentTitle(), "Back");
  EXPECT_EQ(b->currentImage(), normal);
  EXPECT_EQ(b->titleLabel()->text(), "Back");
  b->setHighlighted(true);
  EXPECT_EQ(b->currentImage(), pressed);
  EXPECT_EQ(b->currentTitle(), "Back");  // falls back
  EXPECT_EQ(b->titleLabel()->textColor(), Color::rgb255(31, 67, 106));
  b->setHighlighted(false);
  b->setSelected(true);
  // Selected has no image of its own, so the normal one is shown; the highlighted image is not
  // left over from before.
  EXPECT_EQ(b->currentImage(), normal);
  EXPECT_EQ(b->state(), ControlState::Selected);
  b->setEnabled(false);
  // States combine as flags: disabling does not clear the selection.
  EXPECT_EQ(b->state(), ControlState::Selected | ControlState::Disabled);
  EXPECT_EQ(b->imageForState(ControlState::Disabled), normal);

  // System buttons take the tint colour for their title.
  auto sys = Button::create(ButtonType::System);
  sys->setTitle(std::string("OK"));
  EXPECT_EQ(sys->currentTitleColor(), sys->tintColor());
  // Without a type or a title colour set, the title is white.
  EXPECT_EQ(Button::create()->currentTitleColor(), Color::white());
}

TEST(Button, ImageInsetsPlaceTheImage) {
  // A 60 × 44 bar button with a 26 pt image and insets 9/17/9/17.
  auto b = std::make_shared<Button>(Rect(0, 20, 60, 44));
  b->setImage(Image::withColor(Color::red(), Size(26, 26)));
  b->setImageEdgeInsets(EdgeInsets(9, 17, 9, 17));
  b->layoutIfNeeded();
  // The room inside the insets is 60 - 17 - 17 = 26 wide and 44 - 9 - 9 = 26 high, so the image
  // fits exactly. The frame is in the button's coordinates, so the button's own y of 20 plays no
  // part.
  EXPECT_EQ(b->imageView()->frame(), Rect(17, 9, 26, 26));
  // A larger image shrinks into the room, keeping proportions.
  b->setImage(Image::withColor(Color::red(), Size(52, 40)));
  b->layoutIfNeeded();
  // The width decides the scale: 26 / 52 = 0.5 is less than 26 / 40 = 0.65. The image becomes 26 ×
  // 20 and is centred in the 26 high room, at y = 9 + (26 - 20) / 2 = 12.
  EXPECT_EQ(b->imageView()->frame(), Rect(17, 12, 26, 20));

  // Image and title sit side by side, centred together.
  auto both = std::make_shared<Button>(Rect(0, 0, 200, 40));
  both->setImage(Image::withColor(Color::red(), Size(20, 20)));
  both->setTitle(std::string("中文"));
  both->titleLabel()->setFont(Font::systemFont(15));
  both->layoutIfNeeded();
  Rect img = both->imageView()->frame(), title = both->titleLabel()->frame();
  EXPECT_DOUBLE_EQ(img.maxX(), title.minX());
  // Image and title take 20 + 30 = 50 of the 200 points, leaving about 75 on either side. The
  // tolerance of one point allows for rounding.
  EXPECT_NEAR(img.minX() - 0, 200 - title.maxX(), 1.0);
  // Two full-width characters at 15 points each.
  EXPECT_EQ(title.width(), 30);
}

TEST(Button, SubclassLayoutHooks) {
  // Both hooks work from the content rect they are given, here the full bounds (0, 0, 60, 44) as
  // no insets are set.
  struct Back : Button {
    using Button::Button;
    Rect imageRectForContentRect(const Rect& r) const override { return Rect(r.minX() + 10, r.minY() + 14, 8.5, 16); }
    Rect titleRectForContentRect(const Rect& r) const override { return Rect(r.minX() + 10, r.minY(), r.width(), r.height()); }
  };
  auto b = std::make_shared<Back>(Rect(0, 20, 60, 44));
  b->setImage(Image::withColor(Color::white(), Size(17, 32)));
  b->setTitle(std::string("Back"));
  b->layoutIfNeeded();
  EXPECT_EQ(b->imageView()->frame(), Rect(10, 14, 8.5, 16));
  // The title rect is used just as the hook returns it: it ends at x = 70, past the button's right
  // edge at 60, and is not cut.
  EXPECT_EQ(b->titleLabel()->frame(), Rect(10, 0, 60, 44));
}

namespace {
// Each question is logged before it is answered, so a refused request shows in the log as well.
// Clearing a flag makes the matching question answer no.
struct RecordingFieldDelegate : TextFieldDelegate {
  std::vector<std::string> log;
  bool allowBegin = true, allowChange = true, allowReturn = true;
  bool textFieldShouldBeginEditing(TextField&) override { log.push_back("should-begin"); return allowBegin; }
  void textFieldDidBeginEditing(TextField&) override { log.push_back("did-begin"); }
  void textFieldDidEndEditing(TextField&) override { log.push_back("did-end"); }
  bool textFieldShouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
    // Written as location, length and the replacement text; a deletion shows as a range with an
    // empty replacement.
    log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
    return allowChange;
  }
  bool textFieldShouldReturn(TextField&) override { log.push_back("return"); return allowReturn; }
};
}  // namespace

TEST(TextField, DelegateDrivesEditing) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 42));
  root->addSubview(field);
  auto d = std::make_shared<RecordingFieldDelegate>();
  field->setDelegate(d);
  int changes = 0;
  Subscription changed = NotificationCenter::defaultCenter().observe(
      kTextFieldTextDidChangeNotification, [&](const Notification& n) { ++changes; }, field.get());
  std::vector<std::string> events;
  field->addTarget(nullptr, [&](Control&) { events.push_back("changed"); }, ControlEvent::EditingChanged);
  field->addTarget(nullptr, [&](Control&) { events.push_back("end-on-exit"); }, ControlEvent::EditingDidEndOnExit);

  d->allowBegin = false;
  EXPECT_FALSE(field->becomeFirstResponder());
  // Text cannot get around the refusal: with editing not allowed to begin, nothing is inserted.
  EXPECT_FALSE(field->insertText("x"));
  d->allowBegin = true;
  // Drops what the refused attempts logged, so that the comparison below starts with the tap.
  d->log.clear();

  field->simulateTap();  // a tap starts editing
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->insertText("ab"));
  EXPECT_TRUE(field->insertText("中"));
  // Removes "中" as one character, range 2,1, although it takes three bytes in UTF-8.
  EXPECT_TRUE(field->deleteBackward());
  d->allowChange = false;
  EXPECT_FALSE(field->insertText("zz"));  // vetoed
  EXPECT_EQ(field->text(), "ab");
  d->allowChange = true;
  EXPECT_TRUE(field->pressReturn());
  EXPECT_TRUE(field->resignFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(d->log, (std::vector<std::string>{"should-begin", "did-begin", "change 0,0 'ab'", "change 2,0 '中'",
                                              "change 2,1 ''", "change 2,0 'zz'", "return", "did-end"}));
  // Two insertions and one deletion; the vetoed "zz" was asked about but does not count as a
  // change.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "changed", "changed", "end-on-exit"}));

  // Programmatic text asks no one.
  field->setText("set");
  EXPECT_EQ(changes, 3);
}

TEST(TextField, SecureEntryAndSideViews) {
  auto field = std::make_shared<TextField>(Rect(0, 0, 180, 25));
  field->setText("pässwörd");
  field->setSecureTextEntry(true);
  // One bullet for each character, not for each byte: the umlauts take more than one byte in
  // UTF-8.
  EXPECT_EQ(field->displayedText(), "••••••••");
  field->setLeftView(std::make_shared<View>(Rect(0, 0, 5, 25)));
  field->setLeftViewMode(ViewMode::Always);
  field->layoutIfNeeded();
  EXPECT_EQ(field->leftView()->frame(), Rect(0, 0, 5, 25));
  // The left view takes its 5 points from the text: 180 - 5 = 175.
  EXPECT_EQ(field->textRectForBounds(field->bounds()), Rect(5, 0, 175, 25));
  field->setLeftViewMode(ViewMode::WhileEditing);
  // The field is not being edited, so the left view gives its room back.
  EXPECT_EQ(field->textRectForBounds(field->bounds()), Rect(0, 0, 180, 25));
}

TEST(TextView, ChangesRunsAndVeto) {
  struct D : TextViewDelegate {
    int changed = 0;
    bool allow = true;
    bool textViewShouldChangeText(TextView&, TextRange, const std::string& s) override { return allow && s != "!"; }
    void textViewDidChange(TextView&) override { ++changed; }
  };
  auto tv = std::make_shared<TextView>(Rect(0, 0, 200, 100));
  auto d = std::make_shared<D>();
  tv->setDelegate(d);
  tv->setText("Hello world");
  TextRun red;
  red.location = 6;
  red.length = 5;
  red.color = Color::red();
  tv->setTextRuns({red});
  // Insert at the start: the run moves along.
  tv->setSelectedRange({0, 0});
  EXPECT_TRUE(tv->insertText(">> "));
  EXPECT_EQ(tv->text(), ">> Hello world");
  ASSERT_EQ(tv->textRuns().size(), 1u);
  // The run covered "world" from 6; three characters inserted before it move it to 9.
  EXPECT_EQ(tv->textRuns()[0].location, 9u);
  EXPECT_FALSE(tv->insertText("!"));
  // Counts the accepted insertion alone: neither the setText above nor the vetoed "!" reports a
  // change.
  EXPECT_EQ(d->changed, 1);
  // Typing goes on at the caret.
  EXPECT_TRUE(tv->insertText("x"));
  EXPECT_EQ(tv->text(), ">> xHello world");
  tv->setEditable(false);
  tv->resignFirstResponder();
  EXPECT_FALSE(tv->insertText("y"));
  EXPECT_FALSE(tv->becomeFirstResponder());
}

// Select-all in a field and in a text view: the next text replaces the
// whole text and a backspace takes it; a field with nothing in it selects
// nothing; the end of editing or a tap lets the selection go, so a later
// keystroke types at the end again instead of over everything.
TEST(TextInputs, SelectAllIsTakenByTheNextKeyAndLetGoWhenEditingEnds) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  auto view = std::make_shared<TextView>(Rect(10, 60, 200, 100));
  root->addSubview(field);
  root->addSubview(view);

  EXPECT_FALSE(field->selectAll()) << "an empty field has nothing to select";
  EXPECT_TRUE(field->isEditing()) << "select-all starts the editing";
  ASSERT_TRUE(field->insertText("weisi"));
  ASSERT_TRUE(field->selectAll());
  EXPECT_TRUE(field->isAllSelected());
  ASSERT_TRUE(field->insertText("zl"));
  EXPECT_EQ(field->text(), "zl");
  EXPECT_FALSE(field->isAllSelected());
  ASSERT_TRUE(field->selectAll());
  ASSERT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "");
  ASSERT_TRUE(field->insertText("ab"));
  ASSERT_TRUE(field->selectAll());
  ASSERT_TRUE(field->resignFirstResponder());
  ASSERT_TRUE(field->insertText("c"));
  EXPECT_EQ(field->text(), "abc") << "a selection outlived the editing";
  ASSERT_TRUE(field->selectAll());
  // Setting the text from code drops the selection too, so the "!" is appended instead of
  // replacing "set".
  field->setText("set");
  ASSERT_TRUE(field->insertText("!"));
  EXPECT_EQ(field->text(), "set!");

  ASSERT_TRUE(view->insertText("一行\ntwo"));
  ASSERT_TRUE(view->selectAll());
  // Counted in characters, the line break included: 2 + 1 + 3 = 6.
  EXPECT_EQ(view->selectedRange(), (TextRange{0, 6}));
  ASSERT_TRUE(view->insertText("new"));
  EXPECT_EQ(view->text(), "new");
  ASSERT_TRUE(view->selectAll());
  ASSERT_TRUE(view->deleteBackward());
  EXPECT_EQ(view->text(), "");
  ASSERT_TRUE(view->insertText("xy"));
  ASSERT_TRUE(view->selectAll());
  ASSERT_TRUE(view->resignFirstResponder());
  ASSERT_TRUE(view->insertText("z"));
  EXPECT_EQ(view->text(), "xyz") << "a selection outlived the editing";
  ASSERT_TRUE(view->selectAll());
  view->touchesEnded({touchAt(view, Point(5, 5), Touch::Phase::Ended)});
  ASSERT_TRUE(view->insertText("!"));
  EXPECT_EQ(view->text(), "xyz!") << "a tap left the selection";
  view->setEditable(false);
  // The view still holds "xyz!", so the refusal comes from its not being editable, not from a lack
  // of text.
  EXPECT_FALSE(view->selectAll());
}

TEST(SmallControls, ValuesClampAndReport) {
  int changes = 0;
  auto counter = [&](Control&) { ++changes; };

  auto sw = std::make_shared<Switch>(Rect(10, 10, 100, 100));
  // The switch keeps its own size and ignores the 100 × 100 it was given.
  EXPECT_EQ(sw->frame().size, Size(51, 31));
  sw->addTarget(nullptr, counter, ControlEvent::ValueChanged);
  sw->setOn(true);
  // A value set from code sends no action; the tap below does.
  EXPECT_EQ(changes, 0);
  sw->simulateTap();
  EXPECT_FALSE(sw->isOn());
  EXPECT_EQ(changes, 1);

  changes = 0;
  auto slider = std::make_shared<Slider>(Rect(0, 0, 228, 30));
  slider->setMinimumValue(0);
  slider->setMaximumValue(10);
  slider->setValue(20);
  EXPECT_EQ(slider->value(), 10);
  slider->addTarget(nullptr, counter, ControlEvent::ValueChanged);
  slider->touchesBegan({touchAt(slider, Point(114, 15))});
  // 114 is the middle of the 228 wide slider, hence half of the range 0 to 10.
  EXPECT_DOUBLE_EQ(slider->value(), 5);
  slider->touchesEnded({touchAt(slider, Point(214, 15), Touch::Phase::Ended)});
  // The maximum is reached 14 points before the right edge; a plain x / width would give only 214
  // / 228 × 10 ≈ 9.4.
  EXPECT_DOUBLE_EQ(slider->value(), 10);
  EXPECT_EQ(changes, 2);

  ProgressView progress;
  progress.setProgress(1.5);
  EXPECT_EQ(progress.progress(), 1);
  progress.setProgress(-1);
  EXPECT_EQ(progress.progress(), 0);

  ActivityIndicator spinner(ActivityIndicatorStyle::Gray);
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  EXPECT_EQ(ActivityIndicator(ActivityIndicatorStyle::WhiteLarge).bounds().size, Size(37, 37));

  changes = 0;
  auto pages = std::make_shared<PageControl>(Rect(0, 0, 200, 37));
  pages->setNumberOfPages(3);
  pages->setCurrentPage(7);
  // Pages count from 0, so with three of them 7 is clamped to 2.
  EXPECT_EQ(pages->currentPage(), 2);
  pages->addTarget(nullptr, counter, ControlEvent::ValueChanged);
  pages->touchesBegan({touchAt(pages, Point(5, 10))});
  pages->touchesEnded({touchAt(pages, Point(5, 10), Touch::Phase::Ended)});
  // A touch near the left end steps back by one page, from 2 to 1, and does not jump to the first.
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(PageControl::sizeForNumberOfPages(3), Size(39, 37));
  pages->setHidesForSinglePage(true);
  pages->setNumberOfPages(1);
  EXPECT_TRUE(pages->isHidden());

  changes = 0;
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week", "Month"});
  seg->setFrame(Rect(0, 0, 300, 29));
  seg->addTarget(nullptr, counter, ControlEvent::ValueChanged);
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  seg->touchesBegan({touchAt(seg, Point(150, 10))});
  seg->touchesEnded({touchAt(seg, Point(150, 10), Touch::Phase::Ended)});
  // Three segments share 300 points, so x = 150 falls in the second, index 1, and x = 250 below in
  // the third.
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  seg->setSegmentEnabled(false, 2);
  seg->touchesBegan({touchAt(seg, Point(250, 10))});
  seg->touchesEnded({touchAt(seg, Point(250, 10), Touch::Phase::Ended)});
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  EXPECT_EQ(changes, 1);
  seg->removeSegment(1);
  // Removing the selected segment clears the selection instead of passing it to a neighbour, while
  // "Month" moves down from index 2 to 1.
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  EXPECT_EQ(seg->titleForSegment(1), "Month");
}

TEST(SearchBar, DelegateSeesTheWholeSearch) {
  struct D : SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidBeginEditing(SearchBar&) override { log.push_back("begin"); }
    // Receives the whole text after the change, not just the inserted piece: the second insertion
    // logs "张三".
    void searchBarTextDidChange(SearchBar&, const std::string& t) override { log.push_back("change " + t); }
    void searchBarSearchButtonClicked(SearchBar& b) override { log.push_back("search " + b.text()); }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel"); }
    void searchBarTextDidEndEditing(SearchBar&) override { log.push_back("end"); }
  };
  auto bar = std::make_shared<SearchBar>();
  auto d = std::make_shared<D>();
  bar->setDelegate(d);
  bar->setPlaceholder("Search");
  bar->setShowsCancelButton(true);
  EXPECT_FALSE(bar->cancelButton()->isHidden());
  EXPECT_TRUE(bar->becomeFirstResponder());
  // Types into the inner field, so the log also shows that the bar passes the field's events on to
  // its own delegate.
  bar->textField()->insertText("张");
  bar->textField()->insertText("三");
  bar->pressSearch();
  bar->cancelButton()->simulateTap();
  bar->resignFirstResponder();
  EXPECT_EQ(d->log, (std::vector<std::string>{"begin", "change 张", "change 张三", "search 张三", "cancel", "end"}));
}

TEST(Label, SizeToFitAndWrapping) {
  auto label = std::make_shared<Label>(Rect(10, 10, 0, 0));
  label->setFont(Font::systemFont(14));
  label->setText("服务器");
  label->sizeToFit();
  EXPECT_EQ(label->frame().origin, Point(10, 10));
  // Three full-width characters at 14 points: 3 × 14 = 42.
  EXPECT_EQ(label->frame().size.width, 42);
  EXPECT_EQ(label->frame().size.height, std::ceil(Font::systemFont(14).lineHeight()));
  // Zero lifts the limit on the number of lines.
  label->setNumberOfLines(0);
  Size s = label->sizeThatFits(Size(20, 0));  // one character a line
  // A width of 20 holds one 14 point character but not two (28), so there are three lines. Their
  // total height is rounded up once, not line by line, and the height of 0 passed in does not
  // limit it.
  EXPECT_EQ(s.height, std::ceil(3 * Font::systemFont(14).lineHeight()));
}
