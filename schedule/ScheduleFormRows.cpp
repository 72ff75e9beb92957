/*
 * Builds the entry form's views and keeps them in step with the ScheduleForm model. buildFixed has
 * to run first, since build puts its rows into the title bar and scroll view made there; build
 * then works only once. After that refresh writes an entry into the rows, and setLook adjusts the
 * buttons refresh has just reset. The reminder rows move either at once through layoutReminder or
 * animated through foldReminder, and fitContent then measures the scroll content again. For a
 * keyboard or wheel, keepFrame, shorten and restore go together in that order.
 */
#include "schedule/ScheduleFormRows.h"

#include <cmath>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyButton.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

const Color kText = Color::rgb255(34, 34, 34);
// Also the title colour of the bottom buttons while pressed or disabled.
const Color kDateText = Color::rgb255(178, 178, 178);
const Color kBorder = Color::rgb255(226, 226, 226);
// Half transparent, so what lies behind a focused field still shows through.
const Color kFocused = Color::rgb255(0, 188, 243, 0.5);

std::string tr(const std::string& key) { return platform::localizedString(key); }

platform::Font yaHei(double size) { return platform::Font::named("MicrosoftYaHei", size); }

std::shared_ptr<platform::Label> label(const Rect& frame, double size, const Color& colour,
                                       platform::TextAlignment alignment = platform::TextAlignment::Left) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(yaHei(size));
  l->setTextColor(colour);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(Color::clear());
  return l;
}

std::shared_ptr<platform::ImageView> picture(const Rect& frame, const char* name) {
  auto image = std::make_shared<platform::ImageView>(frame);
  image->setImage(platform::Image::named(name));
  return image;
}

// Sets `text` when the model gives one: a label it gives nothing for keeps
// what it shows.
void show(const std::shared_ptr<platform::Label>& l, const std::optional<std::string>& text) {
  // A missing label is skipped too. An empty string is still a value and clears the label; only
  // nullopt leaves the old text.
  if (l && text) l->setText(*text);
}

}  // namespace

// Loads the pictures by name on a background queue and drops the results. The list is static, so
// the block can still read it after this method has returned. A picture added to the form or its
// choosers needs its name added here as well.
void ScheduleFormRows::decodePicturesAhead() {
  // The form's icons, buttons and bars: what its building and its choosers
  // set by name.
  static constexpr const char* kPictures[] = {
      "icon_form_title", "icon_form_time",     "icon_form_column_break", "icon_form_user", "icon_form_type",
      "icon_form_alarm", "icon_form_close",    "icon_form_notes",        "icon_form_selected",
      "sure_normal",     "sure_pressed",       "bluebackground",         "redbackground",
      "wexin_backn",     "wexin_backh"};
  platform::dispatchGlobal([] {
    for (const char* name : kPictures) (void)platform::Image::named(name);
  });
}

// ---------------------------------------------------------------------------
// Building, once

void ScheduleFormRows::buildFixed(platform::View& root) {
  // The order of adding is the stacking order: the background goes in first and lies under the
  // title bar and the form.
  const double W = platform::Screen::width(), H = platform::Screen::height();
  auto background = std::make_shared<platform::View>(Rect(0, 0, W, H));
  background->setBackgroundColor(Color::rgb255(240, 240, 240));
  root.addSubview(background);
  titleView = std::make_shared<platform::View>(Rect(0, 0, W, 44));
  titleView->setBackgroundColor(Color::rgb255(0, 118, 255));
  root.addSubview(titleView);
  formView = std::make_shared<platform::ScrollView>(Rect(0, 44, W, H - 44));
  formView->setClipsToBounds(true);
  formView->showsHorizontalScrollIndicator = false;
  formView->showsVerticalScrollIndicator = false;
  formView->indicatorStyle = platform::ScrollIndicatorStyle::White;
  // A content size equal to the bounds leaves nothing to scroll until fitContent measures the
  // rows.
  formView->setContentSize(formView->bounds().size);
  root.addSubview(formView);
}

void ScheduleFormRows::build(platform::View& root, const Actions& actions,
                             const std::weak_ptr<platform::TextFieldDelegate>& fields,
                             const std::weak_ptr<platform::TextViewDelegate>& notes) {
  // A second call changes nothing, so the actions and delegates of the first call stay in force.
  if (built_) return;
  built_ = true;
  // Dereferences the title bar made by buildFixed; the rows below likewise need its formView.
  buildTitleBar(*titleView, actions);
  buildTitleRow(fields);
  buildTimeRow(actions);
  for (const ScheduleForm::RowPlan& plan : ScheduleForm::chooserRows()) buildChooserRow(plan, actions);
  buildNotesRow(fields, notes);

  // The notes keyboard's bar: "Completed" ends the notes editing.
  notesBar = std::make_shared<platform::Toolbar>(Rect(0, 0, 320, 38));
  notesBar->setTag(kNotesBarTag);
  notesBar->setHidden(true);
  auto done = platform::Button::create(platform::ButtonType::System);
  done->setFrame(Rect(320 - 90, 0, 90, 38));
  done->setTitle(tr("Completed"), platform::ControlState::Normal);
  actions_.push_back(done->addTarget([notesDone = actions.notesDone](platform::Control&) { notesDone(); },
                                     platform::ControlEvent::TouchUpInside));
  notesBar->addSubview(done);
  // The bar goes into the root and not the scroll view, so it stays in place while the form
  // scrolls.
  root.addSubview(notesBar);

  buildBottom(root, actions);
}

void ScheduleFormRows::buildTitleBar(platform::View& titleView, const Actions& actions) {
  const double W = titleView.bounds().width();
  // The title keeps 60 points free on both sides, which leaves a gap of 6 to the 54 wide buttons.
  titleLabel = label(Rect(60, 7, W - 120, 30), 18, Color::white(), platform::TextAlignment::Center);
  titleLabel->setTag(kTitleLabelTag);
  titleView.addSubview(titleLabel);
  backButton = MyBackButton::buttonWithType();
  backButton->setFrame(Rect(0, 0, 54, 44));
  backButton->setTag(kBackTag);
  actions_.push_back(backButton->addTarget([back = actions.back](platform::Control&) { back(); },
                                           platform::ControlEvent::TouchUpInside));
  titleView.addSubview(backButton);
  saveButton = platform::Button::create(platform::ButtonType::Custom);
  saveButton->setFrame(Rect(W - 54, 0, 54, 44));
  saveButton->setTag(kSaveTag);
  saveButton->setImage(platform::Image::named("sure_normal"), platform::ControlState::Normal);
  saveButton->setImage(platform::Image::named("sure_pressed"), platform::ControlState::Highlighted);
  actions_.push_back(saveButton->addTarget([save = actions.save](platform::Control&) { save(); },
                                           platform::ControlEvent::TouchUpInside));
  titleView.addSubview(saveButton);
}

// Appends a bordered row to the scroll view, where a later row lies over an earlier one. The row
// is one point wider than the form on each side, which moves its side borders out of sight and
// leaves the lines above and below. Positions inside a row are therefore one point further left on
// the form.
platform::View::Ptr ScheduleFormRows::addRow(int tag, double y, double height) {
  const double W = formView->bounds().width();
  auto r = std::make_shared<platform::View>(Rect(-1, y, W + 2, height));
  r->setBackgroundColor(Color::white());
  r->layer().borderWidth = 0.5;
  r->layer().borderColor = kBorder;
  r->setTag(tag);
  formView->addSubview(r);
  return r;
}

void ScheduleFormRows::buildTitleRow(const std::weak_ptr<platform::TextFieldDelegate>& fields) {
  const double W = formView->bounds().width();
  // Its name block lies on the form itself.
  auto block = std::make_shared<platform::View>(Rect(0, 15, 100, 38));
  block->addSubview(picture(Rect(20, 12, 11, 14), "icon_form_title"));
  auto name = label(Rect(40, 0, 50, 38), 16, kText, platform::TextAlignment::Center);
  name->setText(tr("Title"));
  block->addSubview(name);
  titleRow = addRow(kTitleRow, 16, 38);
  // Added after the row, though made before it, so that the icon and name lie over the row's white
  // ground.
  formView->addSubview(block);
  // The field is as large as the strip and begins at x 90, right of the icon and name.
  auto strip = std::make_shared<platform::ScrollView>(Rect(90, 0, W - 90, 38));
  strip->bounces = false;
  strip->showsHorizontalScrollIndicator = false;
  strip->showsVerticalScrollIndicator = false;
  titleField = std::make_shared<PCFocusColorTextField>(Rect(0, 0, W - 90, 38));
  titleField->setTag(kTitleFieldTag);
  titleField->setFont(yaHei(14));
  titleField->setDelegate(fields);
  titleField->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
  titleField->focusedBackgroundColor = kFocused;
  titleField->setReturnKeyType(platform::ReturnKeyType::Next);
  strip->addSubview(titleField);
  titleRow->addSubview(strip);
}

void ScheduleFormRows::buildTimeRow(const Actions& actions) {
  const double W = formView->bounds().width();
  // The title row ends at 16 + 38 = 54, so a start at 53 lets the two borders fall on one line.
  // This row ends at 105.
  timeRow = addRow(kTimeRow, 53, 52);
  timeRow->addSubview(picture(Rect(18, 19, 14, 14), "icon_form_time"));
  // Takes the member pointer by reference and fills it, so one lambda can make all four labels. A
  // date gets the larger, grey type and a time the smaller, dark one.
  auto part = [&](std::shared_ptr<platform::Label>& l, int tag, const Rect& frame, bool date) {
    l = label(frame, date ? 14 : 12, date ? kDateText : kText);
    l->setTag(tag);
    timeRow->addSubview(l);
  };
  part(startDay, kStartDateTag, Rect(48, 2, 120, 30), true);
  part(startTime, kStartTimeTag, Rect(48, 27, 120, 20), false);
  part(endDay, kEndDateTag, Rect(W / 2 + 30, 2, 120, 30), true);
  part(endTime, kEndTimeTag, Rect(W / 2 + 30, 27, 120, 20), false);
  timeRow->addSubview(picture(Rect((W - 19) / 2, 0, 19, 51), "icon_form_column_break"));
  auto side = [&](std::shared_ptr<platform::Button>& b, int tag, const Rect& frame, ScheduleForm::DateField field) {
    b = platform::Button::create(platform::ButtonType::Custom);
    b->setFrame(frame);
    b->setTag(tag);
    // The field is captured by value, so both buttons share one action that is told which date was
    // tapped.
    actions_.push_back(b->addTarget([time = actions.time, field](platform::Control&) { time(field); },
                                    platform::ControlEvent::TouchUpInside));
    timeRow->addSubview(b);
  };
  // The buttons come after the labels and the divider, so that together they cover the whole row.
  // At a width of 320 the left one takes 0 to 160 and the right one 160 to 320.
  side(startButton, kStartButtonTag, Rect(0, 0, W / 2, 52), ScheduleForm::DateField::Start);
  side(endButton, kEndButtonTag, Rect(W / 2, 0, W / 2, 52), ScheduleForm::DateField::End);
}

// A row with an icon, a name, a value, an arrow and a button over it all.
void ScheduleFormRows::buildChooserRow(const ScheduleForm::RowPlan& plan, const Actions& actions) {
  const double W = formView->bounds().width();
  // The enum value is the index into rows_, so a new Row needs a slot there. The reference fills
  // that slot in place, and row() can be used for it only after this has run.
  FormChooserRow& row = rows_[static_cast<size_t>(plan.row)];
  row.view = addRow(plan.tag, plan.y, 38);
  // Icon and name are optional in the plan; the value, the arrow and the button are made for every
  // row.
  if (plan.icon) {
    auto icon = picture(plan.iconFrame, plan.icon);
    icon->setTag(plan.tag * 100 + 1);
    row.view->addSubview(icon);
  }
  if (plan.name) {
    auto name = label(Rect(48, 4, 100, 30), 16, kText);
    name->setText(tr(plan.name));
    name->setTag(plan.nameTag);
    row.view->addSubview(name);
  }
  row.value = label(Rect(138, 4, 160, 30), 16, kText);
  row.value->setTag(plan.valueTag);
  row.view->addSubview(row.value);
  row.arrow = picture(Rect(W - 15, 15, 7, 8), "icon_form_close");
  // The arrow takes the tag after the value's, so a plan must leave that number free.
  row.arrow->setTag(plan.valueTag + 1);
  row.view->addSubview(row.arrow);
  row.button = platform::Button::create(platform::ButtonType::Custom);
  row.button->setFrame(Rect(0, 0, W, 38));
  row.button->setTag(plan.buttonTag);
  actions_.push_back(row.button->addTarget([act = actions.row, which = plan.row](platform::Control&) { act(which); },
                                           platform::ControlEvent::TouchUpInside));
  row.view->addSubview(row.button);

  if (plan.row == ScheduleForm::Row::Urgency) {
    urgencyMarker = std::make_shared<platform::View>(Rect(20, 14, 10, 10));
    urgencyMarker->setTag(kUrgencyMarkerTag);
    // Half of the side of 10, which turns the square into a dot. The colour below lasts until
    // refresh or showChosen sets the form's own.
    urgencyMarker->layer().cornerRadius = 5;
    urgencyMarker->setBackgroundColor(Color::rgb255(255, 205, 92));
    row.view->addSubview(urgencyMarker);
  }
  if (plan.row == ScheduleForm::Row::AlarmWay) {
    // The way's row holds its value alone, and folds shut under the header.
    row.view->setClipsToBounds(true);
    // Without a name in front, the value can start at 48 instead of 138 and be 240 wide instead of
    // 160.
    row.value->setFrame(Rect(48, 4, 240, 30));
  }
}

// The notes are typed into a text view that lies inside a text field. The field supplies the
// ground and, as its left view, the icon and name; the text view covers the part from x 90. Each
// has its own delegate, so editing is reported through `fields` or `notes` depending on which of
// them has the focus.
void ScheduleFormRows::buildNotesRow(const std::weak_ptr<platform::TextFieldDelegate>& fields,
                                     const std::weak_ptr<platform::TextViewDelegate>& notes) {
  const double W = formView->bounds().width();
  notesRow = addRow(kNotesRow, ScheduleForm::kShutNotesY, 76);
  notesField = std::make_shared<PCFocusColorTextField>(Rect(-1, 0, W + 2, 76));
  notesField->setTag(kNotesFieldTag);
  notesField->setFont(yaHei(14));
  notesField->setDelegate(fields);
  notesField->focusedBackgroundColor = kFocused;
  auto left = std::make_shared<platform::View>(Rect(0, 0, 100, 76));
  left->addSubview(picture(Rect(20, 31, 13, 13), "icon_form_notes"));
  auto name = label(Rect(40, 0, 50, 76), 16, kText, platform::TextAlignment::Center);
  name->setText(tr("Description"));
  left->addSubview(name);
  notesField->setLeftView(left);
  notesField->setLeftViewMode(platform::ViewMode::Always);
  notesView = std::make_shared<PCFocusColorTextView>(Rect(90, 0, W - 90, 76));
  notesView->setFont(yaHei(14));
  notesView->setDelegate(notes);
  notesView->setScrollEnabled(true);
  notesView->focusedBackgroundColor = kFocused;
  notesField->addSubview(notesView);
  notesRow->addSubview(notesField);
}

// Makes the buttons without a frame: they have no size until refresh places them. They go into the
// root, so they do not scroll with the form.
void ScheduleFormRows::buildBottom(platform::View& root, const Actions& actions) {
  auto bottom = [&](int tag, const char* image, const char* title, const std::function<void()>& act) {
    auto b = MyButton::buttonWithType();
    b->setTag(tag);
    b->setImage(platform::Image::named(image), platform::ControlState::Normal);
    // The same picture serves both states, so a press shows only in the title's colour.
    b->setImage(platform::Image::named(image), platform::ControlState::Highlighted);
    b->setTitle(tr(title), platform::ControlState::Normal);
    b->titleLabel()->setFont(yaHei(14));
    b->setTitleColor(Color::black(), platform::ControlState::Normal);
    b->setTitleColor(kDateText, platform::ControlState::Highlighted);
    b->setTitleColor(kDateText, platform::ControlState::Disabled);
    actions_.push_back(b->addTarget([act](platform::Control&) { act(); }, platform::ControlEvent::TouchUpInside));
    root.addSubview(b);
    return b;
  };
  finishButton = bottom(kEndTag, "bluebackground", "End", actions.finish);
  deleteButton = bottom(kDeleteTag, "redbackground", "Delete", actions.remove);
}

// ---------------------------------------------------------------------------
// Refreshing

void ScheduleFormRows::refresh(const std::string& title, const ScheduleForm& form,
                               const ScheduleForm::RowTexts& texts) {
  titleLabel->setText(title);
  titleField->setText(form.entry().title);
  notesView->setText(form.entry().notes);

  // The bottom buttons: shown and usable for a stored entry; the face's
  // look adjusts them.
  const double W = formView->bounds().width(), H = platform::Screen::height();
  // An entry without an ID has not been stored, so there is nothing to end or delete.
  const bool stored = !form.entry().ID.empty();
  // Puts back the half widths that setLook may have changed. At a width of 320 End covers 0 to 159
  // and Delete 160 to 320, with a gap of one point.
  finishButton->setFrame(Rect(0, H - 55, W / 2 - 1, 35));
  deleteButton->setFrame(Rect(W / 2, H - 55, W / 2, 35));
  for (const auto& b : {finishButton, deleteButton}) {
    b->setHidden(!stored);
    b->setEnabled(stored);
  }

  show(startDay, texts.startDay);
  show(startTime, texts.startTime);
  show(endDay, texts.endDay);
  show(endTime, texts.endTime);
  row(ScheduleForm::Row::Recipient).value->setText(texts.recipients);
  show(row(ScheduleForm::Row::Type).value, texts.type);
  show(row(ScheduleForm::Row::Urgency).value, texts.urgency);
  urgencyMarker->setBackgroundColor(texts.urgencyColour);
  show(row(ScheduleForm::Row::Alarm).value, texts.alarmHeader);
  show(row(ScheduleForm::Row::AlarmWay).value, texts.alarmWay);
  show(row(ScheduleForm::Row::BeforeStart).value, texts.beforeStart);
  show(row(ScheduleForm::Row::BeforeEnd).value, texts.beforeEnd);
  // Folded shut: the reminder rows hide under their header.
  if (!form.alarmShow())
    for (auto which : {ScheduleForm::Row::AlarmWay, ScheduleForm::Row::BeforeStart, ScheduleForm::Row::BeforeEnd})
      row(which).view->setHidden(true);
  // The header must lie over the rows below it, because folding slides them to its frame and they
  // should disappear behind it.
  formView->bringSubviewToFront(row(ScheduleForm::Row::Alarm).view);
  fitContent();
}

// Overrides the visibility and enabling that refresh derived from the ID. It can widen the End
// button but never narrows it, so going back to two buttons takes a refresh first.
void ScheduleFormRows::setLook(const ScheduleForm::Look& look) {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  finishButton->setHidden(!look.endShown);
  deleteButton->setHidden(!look.deleteShown);
  saveButton->setEnabled(look.controlsEnabled);
  saveButton->setHidden(!look.saveShown);
  deleteButton->setEnabled(look.controlsEnabled);
  titleField->setEnabled(look.controlsEnabled);
  for (const auto& b : {startButton, endButton}) b->setEnabled(look.controlsEnabled);
  // The reminder header, Row::Alarm, is left out on purpose of this list's effect: its button
  // stays usable when the other controls are disabled.
  for (auto which : {ScheduleForm::Row::Recipient, ScheduleForm::Row::Type, ScheduleForm::Row::Urgency,
                     ScheduleForm::Row::AlarmWay, ScheduleForm::Row::BeforeStart, ScheduleForm::Row::BeforeEnd})
    row(which).button->setEnabled(look.controlsEnabled);
  notesView->setEditable(look.controlsEnabled);
  // A read-only entry: End spans the bottom.
  if (look.endFullWidth) finishButton->setFrame(Rect(0, H - 55, W, 35));
  // End follows its own flag, so it can stay usable while the other controls are disabled.
  finishButton->setEnabled(look.endEnabled);
}

// Unlike refresh, this clears a label when the date yields no day or time, so no earlier value is
// left standing.
void ScheduleFormRows::showDate(ScheduleForm::DateField field, const std::string& date) {
  const bool start = field == ScheduleForm::DateField::Start;
  (start ? startDay : endDay)->setText(ScheduleForm::dayText(date).value_or(""));
  (start ? startTime : endTime)->setText(ScheduleForm::timeText(date).value_or(""));
}

void ScheduleFormRows::showChosen(ScheduleForm::Chooser which, const ScheduleForm& form) {
  switch (which) {
    case ScheduleForm::Chooser::Type:
      row(ScheduleForm::Row::Type).value->setText(form.typeName().value_or(""));
      break;
    case ScheduleForm::Chooser::Urgency:
      row(ScheduleForm::Row::Urgency).value->setText(form.urgencyText().value_or(""));
      // The dot and the text both come from the form and have to change together.
      urgencyMarker->setBackgroundColor(form.urgencyColour());
      break;
    case ScheduleForm::Chooser::AlarmWay:
      row(ScheduleForm::Row::AlarmWay).value->setText(form.alarmWayText().value_or(""));
      // The reminder rows and the notes are placed again from the form's layout. fitContent has to
      // follow, since it measures the frames set here.
      layoutReminder(form.reminderLayout());
      fitContent();
      break;
  }
}

// Places the rows at once, without animation. A hidden row gets its frame too, and the notes row
// moves with them so that it stays below whatever is shown.
void ScheduleFormRows::layoutReminder(const ScheduleForm::ReminderLayout& layout) {
  const double W = formView->bounds().width();
  const std::tuple<ScheduleForm::Row, double, bool> placed[] = {
      {ScheduleForm::Row::AlarmWay, layout.wayY, layout.wayShown},
      {ScheduleForm::Row::BeforeStart, layout.startY, layout.startShown},
      {ScheduleForm::Row::BeforeEnd, layout.endY, layout.endShown}};
  for (const auto& [which, y, shown] : placed) {
    row(which).view->setFrame(Rect(-1, y, W + 2, 38));
    row(which).view->setHidden(!shown);
  }
  notesRow->setFrame(Rect(-1, layout.notesY, W + 2, 76));
}

void ScheduleFormRows::fitContent() {
  Rect all;
  // Hidden rows are counted as well, since only the frames are looked at.
  for (const auto& v : formView->subviews()) all = all.unionWith(v->frame());
  // The width is the form's own, so the slightly wider rows cause no sideways scrolling. The 150
  // points below let the last row scroll clear of the bottom buttons: a lowest edge at 400 gives a
  // height of 550.
  formView->setContentSize(platform::Size(formView->frame().width(), all.maxY() + 150));
}

// Animates the reminder rows out from under their header or back behind it. Closing leaves them
// visible at the header's frame, and reminderFolded hides them; called before the slide has ended,
// it would make them vanish midway.
void ScheduleFormRows::foldReminder(const ScheduleForm::ReminderLayout& layout, bool opening,
                                    std::function<void()> settled) {
  const double W = formView->bounds().width();
  auto way = row(ScheduleForm::Row::AlarmWay).view, before = row(ScheduleForm::Row::BeforeStart).view,
       after = row(ScheduleForm::Row::BeforeEnd).view, arrow = row(ScheduleForm::Row::Alarm).arrow,
       notes = notesRow;
  if (opening) {
    // Rows are shown before the animation starts, or their way out from the header would not be
    // seen.
    way->setHidden(false);
    before->setHidden(!layout.startShown);
    after->setHidden(!layout.endShown);
  }
  const Rect headerFrame = row(ScheduleForm::Row::Alarm).view->frame();
  platform::Animation::animate(
      0.3, 0, platform::AnimationCurve::EaseInOut,
      [=] {
        // The turn is added to the arrow's current one, so openings and closings must alternate:
        // two openings in a row would leave it at 180 degrees instead of 90.
        arrow->setTransform(arrow->transform().rotated(opening ? M_PI / 2 : -M_PI / 2));
        if (opening) {
          way->setFrame(Rect(-1, layout.wayY, W + 2, 38));
          before->setFrame(Rect(-1, layout.startY, W + 2, 38));
          after->setFrame(Rect(-1, layout.endY, W + 2, 38));
        } else {
          // All three rows shrink back to one place, behind the header that refresh brought to the
          // front.
          for (const auto& r : {way, before, after}) r->setFrame(headerFrame);
        }
        notes->setFrame(Rect(-1, layout.notesY, W + 2, 76));
      },
      [settled = std::move(settled)](bool) {
        if (settled) settled();
      },
      {way, before, after, notes, arrow});
  fitContent();
}

void ScheduleFormRows::reminderFolded(const std::optional<std::string>& headerText, bool open) {
  show(row(ScheduleForm::Row::Alarm).value, headerText);
  // When opening, foldReminder has already set which rows are visible.
  if (open) return;
  for (auto which : {ScheduleForm::Row::AlarmWay, ScheduleForm::Row::BeforeStart, ScheduleForm::Row::BeforeEnd})
    row(which).view->setHidden(true);
}

void ScheduleFormRows::showNotesBar(double height) {
  // `height` is that of the area the keyboard rises in, and the bar sits directly on top of the
  // keyboard. With a height of 568 and a keyboard of 216 it would be at y 314.
  notesBar->setFrame(Rect(0, height - platform::Keyboard::kHeight - 38, 320, 38));
  notesBar->setHidden(false);
  if (auto root = notesBar->superview()) root->bringSubviewToFront(notesBar);
}

// ---------------------------------------------------------------------------
// Shorter for a keyboard or a wheel

void ScheduleFormRows::keepFrame() {
  // Saves only on the first call. When a keyboard gives way to a wheel, a second save would take
  // the shortened frame for the full one, and restore could not bring the real one back.
  if (!shortened_) {
    oldFrame_ = formView->frame();
    oldOffset_ = formView->contentOffset();
  }
  shortened_ = true;
}

void ScheduleFormRows::shorten(double by, const Rect& shown) {
  // Starts from the saved frame and not the current one, so calls do not add up: with 524 saved,
  // shortening by 216 gives 308, and then by 252 gives 272. keepFrame must have run before.
  Rect frame = oldFrame_;
  frame.size.height -= by;
  formView->setFrame(frame);
  if (!shown.isEmpty()) formView->scrollRectToVisible(shown, true);
}

// Converts a view's frame into the form's coordinates, for use with shorten. `down` moves the area
// and `taller` extends it: y 100 and height 38 with 10 and 20 become y 110 and height 58. A null
// or detached view gives an empty rect, for which shorten does not scroll.
Rect ScheduleFormRows::inForm(const platform::View::Ptr& view, double down, double taller) const {
  if (!view || !view->superview()) return Rect();
  Rect r = view->superview()->convertRect(view->frame(), formView.get());
  r.origin.y += down;
  r.size.height += taller;
  return r;
}

bool ScheduleFormRows::restore() {
  if (!shortened_) return false;
  // The frame goes back before the offset, so the old offset is applied to a form of its old
  // height.
  formView->setFrame(oldFrame_);
  formView->setContentOffset(oldOffset_, false);
  // Lets the next keepFrame save again, and makes a second restore return false without touching
  // the form.
  shortened_ = false;
  return true;
}

}  // namespace nimbra
