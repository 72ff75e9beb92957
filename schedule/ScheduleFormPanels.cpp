/*
 * Builds the form's sliding panels and moves them between an open place and one parked a screen
 * height lower. parkedPanel adds a hidden view to the root, the constructors fill it, and slide
 * animates it either way and then runs the caller's callback. A wheel panel is loaded through
 * showDates or showLead, depending on its kind, and shows or hides the mask it is handed as it
 * moves. A chooser panel gets its rows once, at construction, and mark moves the check mark among
 * them. Taps go out through the callbacks given at construction.
 */
#include "schedule/ScheduleFormPanels.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "widgets/MyBackButton.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

constexpr double kSlide = 0.3;
const Color kText = Color::rgb255(34, 34, 34);
const Color kBorder = Color::rgb255(226, 226, 226);

// The wheels' panels cover the screen, status bar included; the choosers'
// lie under the status bar, their header over the form's title bar.
Rect panelOpen(bool wheel) {
  // The root's origin is taken to lie below the status bar, so a wheel panel opens at a negative
  // y. With a screen height of 568 and a status bar of 20 it runs from -20 to 548.
  const double W = platform::Screen::width(), H = platform::Screen::height();
  return wheel ? Rect(0, -platform::Screen::statusBarHeight(), W, H) : Rect(0, 0, W, H);
}

Rect panelParked(bool wheel) {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  // One full panel height below the open place: with 568 and 20 this is y 548 against -20. Change
  // it together with panelOpen, or the panel stops short of the edge or travels too far.
  return wheel ? Rect(0, H - platform::Screen::statusBarHeight(), W, H) : Rect(0, H, W, H);
}

platform::View::Ptr parkedPanel(platform::View& root, bool wheel) {
  auto panel = std::make_shared<platform::View>(panelParked(wheel));
  panel->setHidden(true);
  root.addSubview(panel);
  return panel;
}

// The mask changes inside the animated block, in step with the frame. It may be null, and then
// maskHidden is not read. The blocks hold the views by shared pointer, so the slide does not
// depend on the panel object that started it.
void slide(const platform::View::Ptr& panel, const Rect& to, const platform::View::Ptr& mask, bool maskHidden,
           std::function<void()> settled) {
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut,
      [panel, to, mask, maskHidden] {
        panel->setFrame(to);
        if (mask) mask->setHidden(maskHidden);
      },
      [settled = std::move(settled)](bool) {
        // The flag the animation passes is ignored, so `settled` runs whatever it says.
        if (settled) settled();
      },
      {panel});
}

}  // namespace

// ---------------------------------------------------------------------------
// The wheels

int LeadWheels::numberOfRowsInComponent(platform::PickerView&, int component) {
  switch (component) {
    case 0: return ScheduleForm::kLeadDays;
    case 1: return ScheduleForm::kLeadHours;
    case 2: return ScheduleForm::kLeadMinutes;
  }
  return 0;
}

std::string LeadWheels::titleForRow(platform::PickerView&, int row, int component) {
  static const char* const units[] = {"day", "hour", "minute"};
  // units has three entries, so this check has to stand before the index.
  if (component < 0 || component > 2) return "";
  // The row number is itself the value, and the translated unit follows directly: row 3 of
  // component 1 gives "3" and the text for "hour". The same key serves 1 and 5, so the translation
  // must suit both.
  return std::to_string(row) + platform::localizedString(units[component]);
}

// Makes one of the two pickers and leaves the other pointer null. showDates therefore needs a
// panel of Kind::Dates, while showLead and lead need Kind::Leads. `onClose` is called without a
// check, so it must not be empty.
FormWheelPanel::FormWheelPanel(Kind kind, platform::View& root, std::function<void()> onClose)
    : view(parkedPanel(root, true)) {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  close = platform::Button::create(platform::ButtonType::Custom);
  // Ends where the wheel begins: at a screen height of 568 it is 352 high, and the wheel takes 352
  // to 568.
  close->setFrame(Rect(0, 0, W, H - kWheelHeight));
  close->setTag(kPanelCloseTag);
  closeAction_ = close->addTarget([onClose = std::move(onClose)](platform::Control&) { onClose(); },
                                  platform::ControlEvent::TouchUpInside);
  view->addSubview(close);
  const Rect wheel(0, H - kWheelHeight, W, kWheelHeight);
  if (kind == Kind::Dates) {
    datePicker = std::make_shared<platform::DatePicker>(wheel);
    datePicker->setTag(kPanelWheelTag);
    view->addSubview(datePicker);
  } else {
    // One object is both data source and delegate. The panel keeps its own pointer because the
    // turned flag is read and reset there.
    leadRows_ = std::make_shared<LeadWheels>();
    leadPicker = std::make_shared<platform::PickerView>(wheel);
    leadPicker->setTag(kPanelWheelTag);
    leadPicker->setDataSource(leadRows_);
    leadPicker->setDelegate(leadRows_);
    view->addSubview(leadPicker);
  }
}

void FormWheelPanel::slideIn(const platform::View::Ptr& mask, std::function<void()> settled) {
  // The panel stays clear so that the mask shows through above the wheel; the white ground belongs
  // to the picker alone.
  view->setBackgroundColor(Color::clear());
  if (datePicker) datePicker->setBackgroundColor(Color::white());
  if (leadPicker) leadPicker->setBackgroundColor(Color::white());
  view->setHidden(false);
  if (auto root = view->superview()) {
    // Mask first, panel second: the other way round the mask would lie over the wheel.
    root->bringSubviewToFront(mask);
    root->bringSubviewToFront(view);
  }
  slide(view, panelOpen(true), mask, false, std::move(settled));
}

void FormWheelPanel::slideOut(const platform::View::Ptr& mask, std::function<void()> settled) {
  // The callback holds the view and not this object, so the hiding does not need the
  // FormWheelPanel to be alive. It waits for the end because a view hidden earlier would vanish
  // instead of sliding.
  auto panel = view;
  slide(view, panelParked(true), mask, true, [panel, settled = std::move(settled)] {
    panel->setHidden(true);
    if (settled) settled();
  });
}

void FormWheelPanel::showDates(const ScheduleForm::DateOpening& opening) {
  // Both limits are cleared first so that a new one never meets one left from the previous
  // opening. With an old maximum on day 5 and a new minimum on day 10, the range would be empty in
  // between.
  datePicker->setMinimumDate(std::nullopt);
  datePicker->setMaximumDate(std::nullopt);
  datePicker->setMinimumDate(opening.minimum);
  datePicker->setMaximumDate(opening.maximum);
  datePicker->setLocale("zh_CN");
  datePicker->setMode(platform::DatePickerMode::DateAndTime);
  datePicker->setDate(opening.date, true);
}

void FormWheelPanel::showLead(const ScheduleForm::Lead& preset) {
  view->setHidden(false);
  leadPicker->selectRow(preset.days, 0, true);
  leadPicker->selectRow(preset.hours, 1, true);
  leadPicker->selectRow(preset.minutes, 2, true);
  // Reset after the selections, so that a didSelectRow raised during those calls does not count as
  // a turn.
  leadRows_->turned = false;
}

ScheduleForm::Lead FormWheelPanel::lead() const {
  // Row indexes need no conversion, since each wheel starts at 0: rows 1, 2 and 30 mean 1 day, 2
  // hours and 30 minutes.
  return {leadPicker->selectedRowInComponent(0), leadPicker->selectedRowInComponent(1),
          leadPicker->selectedRowInComponent(2)};
}

// ---------------------------------------------------------------------------
// The choosers

FormChooserPanel::FormChooserPanel(platform::View& root, const std::string& title,
                                   const std::vector<std::string>& texts, const Actions& actions)
    : view(parkedPanel(root, false)) {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  view->setBackgroundColor(Color::rgb255(240, 240, 240));
  header = std::make_shared<platform::View>(Rect(0, 0, W, 44));
  header->setTag(kChooserHeaderTag);
  header->setBackgroundColor(Color::rgb255(0, 118, 255));
  auto name = std::make_shared<platform::Label>(Rect(60, 7, W - 120, 30));
  name->setFont(platform::Font::named("MicrosoftYaHei", 20));
  name->setTextColor(Color::white());
  name->setTextAlignment(platform::TextAlignment::Center);
  name->setBackgroundColor(Color::clear());
  name->setTag(kChooserTitleTag);
  name->setText(title);
  header->addSubview(name);
  back = MyBackButton::buttonWithType();
  back->setFrame(Rect(0, 0, 54, 44));
  back->setTag(kChooserBackTag);
  actions_.push_back(back->addTarget([act = actions.back](platform::Control&) { act(); },
                                     platform::ControlEvent::TouchUpInside));
  header->addSubview(back);
  ok = platform::Button::create(platform::ButtonType::Custom);
  ok->setFrame(Rect(W - 54, 0, 54, 44));
  ok->setTag(kChooserOkTag);
  ok->setImage(platform::Image::named("sure_normal"), platform::ControlState::Normal);
  ok->setImage(platform::Image::named("sure_pressed"), platform::ControlState::Highlighted);
  actions_.push_back(ok->addTarget([act = actions.ok](platform::Control&) { act(); },
                                   platform::ControlEvent::TouchUpInside));
  header->addSubview(ok);
  view->addSubview(header);

  list = std::make_shared<platform::ScrollView>(Rect(0, 44, W, H - 44));
  list->setTag(kChooserListTag);
  list->showsVerticalScrollIndicator = true;
  list->showsHorizontalScrollIndicator = false;
  double lowest = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    const int i = static_cast<int>(k);
    // Rows are 38 high but 37 apart, so neighbours share a border line: row 0 covers 16 to 54 and
    // row 1 starts at 53. The extra point on either side puts the side borders off the screen.
    auto row = std::make_shared<platform::View>(Rect(-1, 16 + 37.0 * i, W + 2, 38));
    row->setTag(kChooserRowTag + i);
    row->setBackgroundColor(Color::white());
    row->layer().borderWidth = 0.5;
    row->layer().borderColor = kBorder;
    auto text = std::make_shared<platform::Label>(Rect(10, 4, 150, 30));
    text->setFont(platform::Font::named("MicrosoftYaHei", 16));
    text->setTextColor(kText);
    text->setBackgroundColor(Color::clear());
    // Labels, marks and buttons step their tags by 10 per row, while the row views step by 1. Row
    // 2's label is kChooserLabelTag + 20.
    text->setTag(kChooserLabelTag + 10 * i);
    text->setText(texts[k]);
    row->addSubview(text);
    auto mark = std::make_shared<platform::ImageView>(Rect(W - 23, 11, 18, 15));
    mark->setImage(platform::Image::named("icon_form_selected"));
    mark->setTag(kChooserMarkTag + 10 * i);
    mark->setHidden(true);
    row->addSubview(mark);
    marks.push_back(mark);
    auto button = platform::Button::create(platform::ButtonType::Custom);
    button->setFrame(Rect(0, 0, W, 38));
    button->setTag(kChooserRowButtonTag + 10 * i);
    actions_.push_back(button->addTarget([act = actions.row, i](platform::Control&) { act(i); },
                                         platform::ControlEvent::TouchUpInside));
    // Added last so that it lies over the label and the mark and takes a tap anywhere on the row.
    row->addSubview(button);
    rowButtons.push_back(button);
    list->addSubview(row);
    lowest = row->frame().maxY();
  }
  // Three rows end at 16 + 74 + 38 = 128, giving a content height of 138. With no texts it is 10.
  list->setContentSize(platform::Size(W, lowest + 10));
  view->addSubview(list);
}

void FormChooserPanel::mark(std::optional<int> row) {
  // An empty optional differs from every index, so nullopt hides all marks, and so does a row
  // outside the list.
  for (size_t k = 0; k < marks.size(); ++k) marks[k]->setHidden(row != static_cast<int>(k));
}

void FormChooserPanel::slideIn(std::function<void()> settled) {
  view->setHidden(false);
  if (auto root = view->superview()) root->bringSubviewToFront(view);
  slide(view, panelOpen(false), nullptr, false, std::move(settled));
}

void FormChooserPanel::slideOut(std::function<void()> settled) {
  // No mask is passed, so the `false` has no effect. The view is not hidden afterwards; it rests
  // below the screen.
  slide(view, panelParked(false), nullptr, false, std::move(settled));
}

}  // namespace nimbra
