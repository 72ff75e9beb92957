#include "schedule/ScheduleNewView.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyButton.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

const Color kText = Color::rgb255(34, 34, 34);
const Color kDateText = Color::rgb255(178, 178, 178);
const Color kBorder = Color::rgb255(226, 226, 226);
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

// The controls the entry's edit right unlocks; the reminder header's
// button stays usable, so a locked entry can still unfold its reminders.
constexpr int kLockedControls[] = {100101, 100205, 100206, 100305, 100405, 100505, 100703, 100804, 100904};

}  // namespace

ScheduleNewView::ScheduleNewView() = default;

std::shared_ptr<ScheduleNewView> ScheduleNewView::self() {
  return std::static_pointer_cast<ScheduleNewView>(shared_from_this());
}

void ScheduleNewView::setScheduleData(const ScheduleData& entry) { form_.setEntry(entry); }

platform::View::Ptr ScheduleNewView::tagged(int tag) const {
  if (!isViewLoaded()) return nullptr;
  return const_cast<ScheduleNewView*>(this)->view()->viewWithTag(tag);
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

void ScheduleNewView::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
  const double W = view()->bounds().width();
  // Under the status bar.
  auto strip = std::make_shared<platform::View>(Rect(0, -20, W, 20));
  strip->setBackgroundColor(Color::rgb255(1, 122, 253));
  view()->addSubview(strip);
  initView();
  loadData();
  showView();
  std::weak_ptr<ScheduleNewView> weak = self();
  auto& centre = platform::NotificationCenter::defaultCenter();
  keyboardShow_ = centre.observe(platform::kKeyboardWillShowNotification, [weak](const platform::Notification&) {
    if (auto me = weak.lock()) me->keyboardWillShow();
  });
  keyboardHide_ = centre.observe(platform::kKeyboardWillHideNotification, [weak](const platform::Notification&) {
    if (auto me = weak.lock()) me->keyboardWillHide();
  });
}

void ScheduleNewView::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  keyboardShow_ = {};
  keyboardHide_ = {};
}

void ScheduleNewView::initView() {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  auto background = std::make_shared<platform::View>(Rect(0, 0, W, H));
  background->setBackgroundColor(Color::rgb255(240, 240, 240));
  view()->addSubview(background);
  titleView_ = std::make_shared<platform::View>(Rect(0, 0, W, 44));
  titleView_->setBackgroundColor(Color::rgb255(0, 118, 255));
  view()->addSubview(titleView_);
  formView_ = std::make_shared<platform::ScrollView>(Rect(0, 44, W, H - 44));
  formView_->setClipsToBounds(true);
  formView_->showsHorizontalScrollIndicator = false;
  formView_->showsVerticalScrollIndicator = false;
  formView_->indicatorStyle = platform::ScrollIndicatorStyle::White;
  formView_->setContentSize(formView_->bounds().size);
  view()->addSubview(formView_);
  pickerMask_ = std::make_shared<platform::View>(Rect(0, -20, W, H));
  pickerMask_->setBackgroundColor(Color::rgb255(0, 0, 0, 0.15));
  pickerMask_->setHidden(true);
  view()->addSubview(pickerMask_);
  // The pickers' and choosers' panels, parked below the screen.
  datePickerView_ = panel();
  timePickerView_ = panel();
  for (auto& chooser : selViews_) chooser = panel();
}

platform::View::Ptr ScheduleNewView::panel() {
  auto p = std::make_shared<platform::View>(panelParked(false));
  p->setHidden(true);
  view()->addSubview(p);
  return p;
}

// Types offered and the defaults, once per form.
void ScheduleNewView::loadData() {
  form_.loadData(ScheduleStore::current().scheduleTypes());
  loaded_ = true;
}

void ScheduleNewView::showView() {
  if (!isViewLoaded()) return;  // the view's loading builds it
  showTitleView();
  showFormView();
  initDatePicker();
  initTimePicker();
  for (auto which : {ScheduleForm::Chooser::Type, ScheduleForm::Chooser::Urgency, ScheduleForm::Chooser::AlarmWay})
    showChooserView(which);
  // The mask and the panels over everything the form built.
  view()->bringSubviewToFront(pickerMask_);
  for (const auto& p : {datePickerView_, timePickerView_, selViews_[0], selViews_[1], selViews_[2]})
    view()->bringSubviewToFront(p);
  setupPermission();
}

void ScheduleNewView::showTitleView() {
  const double W = view()->bounds().width();
  auto title = std::dynamic_pointer_cast<platform::Label>(titleView_->viewWithTag(kTitleLabelTag));
  if (!title) {
    title = label(Rect(60, 7, W - 120, 30), 18, Color::white(), platform::TextAlignment::Center);
    title->setTag(kTitleLabelTag);
    titleView_->addSubview(title);
  }
  title->setText(tr(form_.titleKey()));
  std::weak_ptr<ScheduleNewView> weak = self();
  if (!titleView_->viewWithTag(kBackTag)) {
    auto back = MyBackButton::buttonWithType();
    back->setFrame(Rect(0, 0, 54, 44));
    back->setTag(kBackTag);
    actions_.push_back(back->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->backBtnPressed();
        },
        platform::ControlEvent::TouchUpInside));
    titleView_->addSubview(back);
  }
  if (!titleView_->viewWithTag(kSaveTag)) {
    auto save = platform::Button::create(platform::ButtonType::Custom);
    save->setFrame(Rect(W - 54, 0, 54, 44));
    save->setTag(kSaveTag);
    save->setImage(platform::Image::named("sure_normal"), platform::ControlState::Normal);
    save->setImage(platform::Image::named("sure_pressed"), platform::ControlState::Highlighted);
    actions_.push_back(save->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->rightBtnPressed();
        },
        platform::ControlEvent::TouchUpInside));
    titleView_->addSubview(save);
  }
}

platform::View::Ptr ScheduleNewView::row(int tag, double y, double height) {
  if (auto existing = formView_->viewWithTag(tag)) return existing;
  const double W = view()->bounds().width();
  auto r = std::make_shared<platform::View>(Rect(-1, y, W + 2, height));
  r->setBackgroundColor(Color::white());
  r->layer().borderWidth = 0.5;
  r->layer().borderColor = kBorder;
  r->setTag(tag);
  formView_->addSubview(r);
  return r;
}

// A row with an icon, a name, a value, an arrow and a button over it all.
void ScheduleNewView::chooserRow(int tag, double y, const char* icon, const char* name, int valueTag,
                                 int buttonTag) {
  if (formView_->viewWithTag(tag)) return;
  const double W = view()->bounds().width();
  auto r = row(tag, y, 38);
  if (icon) {
    const Rect frame = tag == kRecipientRow ? Rect(18, 13, 13, 12)
                       : tag == kAlarmRow   ? Rect(18, 12, 13, 13)
                                            : Rect(20, 15, 8, 8);
    auto i = picture(frame, icon);
    i->setTag(tag * 100 + 1);
    r->addSubview(i);
  }
  if (name) {
    auto n = label(Rect(48, 4, 100, 30), 16, kText);
    n->setText(tr(name));
    // The time rows have no icon: their name comes first.
    n->setTag(tag * 100 + (tag == kBeforeStartRow || tag == kBeforeEndRow ? 1 : 2));
    r->addSubview(n);
  }
  auto value = label(Rect(138, 4, 160, 30), 16, kText);
  value->setTag(valueTag);
  r->addSubview(value);
  auto arrow = picture(Rect(W - 15, 15, 7, 8), "icon_form_close");
  arrow->setTag(valueTag + 1);
  r->addSubview(arrow);
  auto button = platform::Button::create(platform::ButtonType::Custom);
  button->setFrame(Rect(0, 0, W, 38));
  button->setTag(buttonTag);
  std::weak_ptr<ScheduleNewView> weak = self();
  actions_.push_back(button->addTarget(
      [weak, tag](platform::Control&) {
        auto me = weak.lock();
        if (!me) return;
        switch (tag) {
          case kRecipientRow: me->formUserBtnPressed(); break;
          case kTypeRow: me->openChooser(ScheduleForm::Chooser::Type); break;
          case kUrgencyRow: me->openChooser(ScheduleForm::Chooser::Urgency); break;
          case kAlarmWayRow: me->openChooser(ScheduleForm::Chooser::AlarmWay); break;
          case kAlarmRow: me->formAlarmBtnPressed(); break;
          case kBeforeStartRow: me->formAlarmBeginBtnPressed(); break;
          case kBeforeEndRow: me->formAlarmEndBtnPressed(); break;
        }
      },
      platform::ControlEvent::TouchUpInside));
  r->addSubview(button);
}

void ScheduleNewView::showFormView() {
  const double W = view()->bounds().width(), H = platform::Screen::height();
  std::weak_ptr<ScheduleNewView> weak = self();

  // Title row: its name block lies on the form itself.
  if (!formView_->viewWithTag(kTitleRow)) {
    auto block = std::make_shared<platform::View>(Rect(0, 15, 100, 38));
    block->addSubview(picture(Rect(20, 12, 11, 14), "icon_form_title"));
    auto name = label(Rect(40, 0, 50, 38), 16, kText, platform::TextAlignment::Center);
    name->setText(tr("Title"));
    block->addSubview(name);
    auto r = row(kTitleRow, 16, 38);
    formView_->addSubview(block);
    auto strip = std::make_shared<platform::ScrollView>(Rect(90, 0, W - 90, 38));
    strip->bounces = false;
    strip->showsHorizontalScrollIndicator = false;
    strip->showsVerticalScrollIndicator = false;
    titleField_ = std::make_shared<PCFocusColorTextField>(Rect(0, 0, W - 90, 38));
    titleField_->setTag(kTitleFieldTag);
    titleField_->setFont(yaHei(14));
    titleField_->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self()));
    titleField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    titleField_->focusedBackgroundColor = kFocused;
    titleField_->setReturnKeyType(platform::ReturnKeyType::Next);
    strip->addSubview(titleField_);
    r->addSubview(strip);
  }
  titleField_->setText(form_.entry().title);

  // Time row.
  if (!formView_->viewWithTag(kTimeRow)) {
    auto r = row(kTimeRow, 53, 52);
    r->addSubview(picture(Rect(18, 19, 14, 14), "icon_form_time"));
    const std::pair<int, Rect> labels[] = {{kStartDateTag, Rect(48, 2, 120, 30)},
                                           {kStartTimeTag, Rect(48, 27, 120, 20)},
                                           {kEndDateTag, Rect(W / 2 + 30, 2, 120, 30)},
                                           {kEndTimeTag, Rect(W / 2 + 30, 27, 120, 20)}};
    for (const auto& [tag, frame] : labels) {
      const bool date = tag == kStartDateTag || tag == kEndDateTag;
      auto l = label(frame, date ? 14 : 12, date ? kDateText : kText);
      l->setTag(tag);
      r->addSubview(l);
    }
    r->addSubview(picture(Rect((W - 19) / 2, 0, 19, 51), "icon_form_column_break"));
    for (const auto& [tag, frame] : {std::pair{kStartButtonTag, Rect(0, 0, W / 2, 52)},
                                     std::pair{kEndButtonTag, Rect(W / 2, 0, W / 2, 52)}}) {
      auto b = platform::Button::create(platform::ButtonType::Custom);
      b->setFrame(frame);
      b->setTag(tag);
      actions_.push_back(b->addTarget(
          [weak, tag](platform::Control&) {
            if (auto me = weak.lock()) me->formTimeBtnPressed(tag);
          },
          platform::ControlEvent::TouchUpInside));
      r->addSubview(b);
    }
  }

  chooserRow(kRecipientRow, 104, "icon_form_user", "recipient", kRecipientValueTag, kRecipientButtonTag);
  chooserRow(kTypeRow, 158, "icon_form_type", "Type", 100403, 100405);
  chooserRow(kUrgencyRow, 195, nullptr, "Emergency degree", 100503, 100505);
  if (auto r = formView_->viewWithTag(kUrgencyRow); r && !r->viewWithTag(100501)) {
    auto marker = std::make_shared<platform::View>(Rect(20, 14, 10, 10));
    marker->setTag(100501);
    marker->layer().cornerRadius = 5;
    marker->setBackgroundColor(Color::rgb255(255, 205, 92));
    r->addSubview(marker);
  }
  // The reminder rows lie under the header while folded shut.
  chooserRow(kAlarmWayRow, 232, nullptr, nullptr, kAlarmWayValueTag, kAlarmWayButtonTag);
  if (auto way = formView_->viewWithTag(kAlarmWayRow)) {
    way->setClipsToBounds(true);
    if (auto value = way->viewWithTag(kAlarmWayValueTag)) value->setFrame(Rect(48, 4, 240, 30));
  }
  chooserRow(kBeforeStartRow, 232, nullptr, "Before the start", 100802, 100804);
  chooserRow(kBeforeEndRow, 232, nullptr, "Before the end", 100902, 100904);
  chooserRow(kAlarmRow, 232, "icon_form_alarm", "Remind the way", 100603, 100605);

  // Notes row.
  if (!formView_->viewWithTag(kNotesRow)) {
    auto r = row(kNotesRow, 285, 76);
    formNoteField_ = std::make_shared<PCFocusColorTextField>(Rect(-1, 0, W + 2, 76));
    formNoteField_->setTag(kNotesFieldTag);
    formNoteField_->setFont(yaHei(14));
    formNoteField_->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self()));
    formNoteField_->focusedBackgroundColor = kFocused;
    auto left = std::make_shared<platform::View>(Rect(0, 0, 100, 76));
    left->addSubview(picture(Rect(20, 31, 13, 13), "icon_form_notes"));
    auto name = label(Rect(40, 0, 50, 76), 16, kText, platform::TextAlignment::Center);
    name->setText(tr("Description"));
    left->addSubview(name);
    formNoteField_->setLeftView(left);
    formNoteField_->setLeftViewMode(platform::ViewMode::Always);
    formNoteFieldView_ = std::make_shared<PCFocusColorTextView>(Rect(90, 0, W - 90, 76));
    formNoteFieldView_->setFont(yaHei(14));
    formNoteFieldView_->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(self()));
    formNoteFieldView_->setScrollEnabled(true);
    formNoteFieldView_->focusedBackgroundColor = kFocused;
    formNoteField_->addSubview(formNoteFieldView_);
    r->addSubview(formNoteField_);
  }
  formNoteFieldView_->setText(form_.entry().notes);

  // The notes keyboard's bar: "Completed" ends the notes editing.
  if (!notesBar_) {
    notesBar_ = std::make_shared<platform::Toolbar>(Rect(0, 0, 320, 38));
    notesBar_->setTag(kNotesBarTag);
    notesBar_->setHidden(true);
    auto done = platform::Button::create(platform::ButtonType::System);
    done->setFrame(Rect(320 - 90, 0, 90, 38));
    done->setTitle(tr("Completed"), platform::ControlState::Normal);
    actions_.push_back(done->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->btnClicked();
        },
        platform::ControlEvent::TouchUpInside));
    notesBar_->addSubview(done);
    view()->addSubview(notesBar_);
  }

  // Bottom buttons.
  auto bottom = [&](int tag, const Rect& frame, const char* image, const char* title) {
    auto b = std::dynamic_pointer_cast<platform::Button>(view()->viewWithTag(tag));
    if (!b) {
      b = MyButton::buttonWithType();
      b->setFrame(frame);
      b->setTag(tag);
      b->setImage(platform::Image::named(image), platform::ControlState::Normal);
      b->setImage(platform::Image::named(image), platform::ControlState::Highlighted);
      b->setTitle(tr(title), platform::ControlState::Normal);
      b->titleLabel()->setFont(yaHei(14));
      b->setTitleColor(Color::black(), platform::ControlState::Normal);
      b->setTitleColor(kDateText, platform::ControlState::Highlighted);
      b->setTitleColor(kDateText, platform::ControlState::Disabled);
      const bool end = tag == kEndTag;
      actions_.push_back(b->addTarget(
          [weak, end](platform::Control&) {
            if (auto me = weak.lock()) end ? me->formFinishBtnPressed() : me->formDeleteBtnPressed();
          },
          platform::ControlEvent::TouchUpInside));
      view()->addSubview(b);
    }
    b->setFrame(frame);
    const bool stored = !form_.entry().ID.empty();
    b->setHidden(!stored);
    b->setEnabled(stored);
  };
  bottom(kEndTag, Rect(0, H - 55, W / 2 - 1, 35), "bluebackground", "End");
  bottom(kDeleteTag, Rect(W / 2, H - 55, W / 2, 35), "redbackground", "Delete");

  refreshRows();
  fitContent();
}

// Room below the last row (hidden rows count, where they lie now).
void ScheduleNewView::fitContent() {
  Rect all;
  for (const auto& v : formView_->subviews()) all = all.unionWith(v->frame());
  formView_->setContentSize(platform::Size(formView_->frame().width(), all.maxY() + 150));
}

// The rows' values from the entry; a label the entry gives nothing for
// keeps its text.
void ScheduleNewView::refreshRows() {
  auto text = [&](int tag) { return std::dynamic_pointer_cast<platform::Label>(formView_->viewWithTag(tag)); };
  const ScheduleData& e = form_.entry();
  if (auto d = ScheduleForm::dayText(e.startdate)) text(kStartDateTag)->setText(*d);
  if (auto t = ScheduleForm::timeText(e.startdate)) text(kStartTimeTag)->setText(*t);
  if (auto d = ScheduleForm::dayText(e.enddate)) text(kEndDateTag)->setText(*d);
  if (auto t = ScheduleForm::timeText(e.enddate)) text(kEndTimeTag)->setText(*t);

  // Recipients by their directory names; the preset person of a new entry
  // goes to this form only.
  auto directory = services::Registry::get<services::DirectoryServices>();
  ScheduleForm::NameOf nameOf = [directory](const std::string& id) -> std::optional<std::string> {
    if (!directory) return std::nullopt;
    const auto people = directory->queryInformationByID(id);
    if (people.empty() || !people.front()) return std::nullopt;
    return directory->name(*people.front());
  };
  MobileData& data = MobileData::sharedInstance();
  std::optional<ScheduleForm::Person> preset;
  if (!data.ToUserId.empty()) preset = ScheduleForm::Person{data.ToUserId, data.ToUserName};
  if (form_.refreshRecipients(nameOf, preset)) {
    data.ToUserId.clear();
    data.ToUserName.clear();
  }
  text(kRecipientValueTag)->setText(form_.recipientText());

  if (auto name = form_.typeName()) text(100403)->setText(*name);
  if (auto urgency = form_.urgencyText()) text(100503)->setText(*urgency);
  if (auto marker = formView_->viewWithTag(100501)) marker->setBackgroundColor(form_.urgencyColour());
  form_.refreshAlarmIndex();
  if (auto way = form_.alarmWayText()) {
    if (!form_.alarmShow()) text(kAlarmValueTag)->setText(*way);
    text(kAlarmWayValueTag)->setText(*way);
  }
  auto unit = [](const char* key) { return tr(key); };
  if (auto t = ScheduleForm::reminderText(e.alarmstart, unit)) text(100802)->setText(*t);
  if (auto t = ScheduleForm::reminderText(e.alarmend, unit)) text(100902)->setText(*t);
  // Folded shut: the reminder rows hide under their header.
  if (!form_.alarmShow())
    for (int tag : {kAlarmWayRow, kBeforeStartRow, kBeforeEndRow}) formView_->viewWithTag(tag)->setHidden(true);
  formView_->bringSubviewToFront(formView_->viewWithTag(kAlarmRow));
}

void ScheduleNewView::setupPermission() {
  const ScheduleForm::Look look = form_.look();
  const double W = platform::Screen::width(), H = platform::Screen::height();
  auto save = titleView_->viewWithTag(kSaveTag);
  auto end = std::dynamic_pointer_cast<platform::Button>(view()->viewWithTag(kEndTag));
  auto del = std::dynamic_pointer_cast<platform::Button>(view()->viewWithTag(kDeleteTag));
  end->setHidden(!look.endShown);
  del->setHidden(!look.deleteShown);
  if (auto s = std::dynamic_pointer_cast<platform::Control>(save)) s->setEnabled(look.controlsEnabled);
  save->setHidden(!look.saveShown);
  del->setEnabled(look.controlsEnabled);
  for (int tag : kLockedControls)
    if (auto c = std::dynamic_pointer_cast<platform::Control>(formView_->viewWithTag(tag)))
      c->setEnabled(look.controlsEnabled);
  formNoteFieldView_->setEditable(look.controlsEnabled);
  // A read-only entry: End spans the bottom.
  if (look.endFullWidth) end->setFrame(Rect(0, H - 55, W, 35));
  end->setEnabled(look.endEnabled);
}

// ---------------------------------------------------------------------------
// Keyboard and editing
// ---------------------------------------------------------------------------

void ScheduleNewView::shorten(double by, const platform::View::Ptr& field) {
  Rect frame = oldFrame_;
  frame.size.height -= by;
  formView_->setFrame(frame);
  if (field && field->superview()) {
    Rect r = field->superview()->convertRect(field->frame(), formView_.get());
    r.origin.y += 15;
    formView_->scrollRectToVisible(r, true);
  }
}

void ScheduleNewView::keyboardWillShow() {
  if (!keyboardVisible_) {
    oldFrame_ = formView_->frame();
    oldOffset_ = formView_->contentOffset();
  }
  keyboardVisible_ = true;
  // The notes view keeps its own, deeper cut.
  if (activeField_ == formNoteField_ && formNoteFieldView_->isEditing()) return;
  shorten(ScheduleForm::kFieldKeyboardCut, activeField_);
}

void ScheduleNewView::keyboardWillHide() {
  if (!keyboardVisible_) return;
  formView_->setFrame(oldFrame_);
  formView_->setContentOffset(oldOffset_, false);
  keyboardVisible_ = false;
  notesBar_->setHidden(true);
}

bool ScheduleNewView::textFieldShouldBeginEditing(platform::TextField& field) {
  activeField_ = field.shared_from_this();
  const bool ours = &field == titleField_.get() || &field == formNoteField_.get();
  if (ours && !cancelGesture_) {
    std::weak_ptr<ScheduleNewView> weak = self();
    cancelGesture_ = platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
      if (auto me = weak.lock()) me->cancelGestureTouched();
    });
    cancelGesture_->cancelsTouchesInView = false;
    platform::addGestureRecognizer(view(), cancelGesture_);
  }
  return true;
}

void ScheduleNewView::cancelGestureTouched() {
  if (cancelGesture_) platform::removeGestureRecognizer(view(), cancelGesture_);
  cancelGesture_.reset();
  if (activeField_) activeField_->resignFirstResponder();
}

bool ScheduleNewView::textFieldShouldReturn(platform::TextField& field) {
  activeField_ = field.shared_from_this();
  if (&field == titleField_.get()) {
    form_.entry().title = titleField_->text();
    formNoteFieldView_->becomeFirstResponder();
  } else if (&field == formNoteField_.get()) {
    form_.entry().notes = formNoteFieldView_->text();
    formNoteFieldView_->resignFirstResponder();
    formNoteField_->resignFirstResponder();
  }
  return true;
}

// The notes view: a deeper cut, and "Completed" above the keyboard. Its
// begin may come before or after the keyboard's notice; the frame kept is
// always the one from before the first cut.
void ScheduleNewView::textViewDidBeginEditing(platform::TextView&) {
  activeField_ = formNoteField_;
  if (!keyboardVisible_) {
    oldFrame_ = formView_->frame();
    oldOffset_ = formView_->contentOffset();
    keyboardVisible_ = true;
  }
  shorten(ScheduleForm::kNotesKeyboardCut, formNoteField_);
  const double h = view()->bounds().height();
  notesBar_->setFrame(Rect(0, h - platform::Keyboard::kHeight - 38, 320, 38));
  notesBar_->setHidden(false);
  view()->bringSubviewToFront(notesBar_);
}

void ScheduleNewView::btnClicked() {
  formNoteFieldView_->resignFirstResponder();
  formNoteField_->resignFirstResponder();
  notesBar_->setHidden(true);
}

// ---------------------------------------------------------------------------
// Pickers: the date wheel and the lead-time wheels
// ---------------------------------------------------------------------------

// The wheels' panels cover the screen, status bar included; the choosers'
// lie under the status bar, their header over the form's title bar.
Rect ScheduleNewView::panelOpen(bool wheel) const {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  return wheel ? Rect(0, -platform::Screen::statusBarHeight(), W, H) : Rect(0, 0, W, H);
}

Rect ScheduleNewView::panelParked(bool wheel) const {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  return wheel ? Rect(0, H - platform::Screen::statusBarHeight(), W, H) : Rect(0, H, W, H);
}

// A wheel's panel, parked below the screen, closes by a tap anywhere above
// the wheel; made once per panel.
void ScheduleNewView::addWheelPanelClose(const std::shared_ptr<platform::View>& panel,
                                         std::function<void(ScheduleNewView&)> closeAction) {
  if (panel->viewWithTag(kPanelCloseTag)) return;
  const double W = platform::Screen::width(), H = platform::Screen::height();
  panel->setFrame(panelParked(true));
  auto close = platform::Button::create(platform::ButtonType::Custom);
  close->setFrame(Rect(0, 0, W, H - kWheelHeight));
  close->setTag(kPanelCloseTag);
  std::weak_ptr<ScheduleNewView> weak = self();
  actions_.push_back(close->addTarget(
      [weak, closeAction = std::move(closeAction)](platform::Control&) {
        if (auto me = weak.lock()) closeAction(*me);
      },
      platform::ControlEvent::TouchUpInside));
  panel->addSubview(close);
}

void ScheduleNewView::initDatePicker() {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  addWheelPanelClose(datePickerView_, [](ScheduleNewView& me) { me.datePickerCancelBtnPressed(); });
  datePicker_ = std::dynamic_pointer_cast<platform::DatePicker>(datePickerView_->viewWithTag(kPanelWheelTag));
  if (!datePicker_) {
    datePicker_ = std::make_shared<platform::DatePicker>(Rect(0, H - kWheelHeight, W, kWheelHeight));
    datePicker_->setTag(kPanelWheelTag);
    datePickerView_->addSubview(datePicker_);
  }
}

void ScheduleNewView::initTimePicker() {
  const double W = platform::Screen::width(), H = platform::Screen::height();
  addWheelPanelClose(timePickerView_, [](ScheduleNewView& me) { me.timePickerCancelBtnPressed(); });
  timePicker_ = std::dynamic_pointer_cast<platform::PickerView>(timePickerView_->viewWithTag(kPanelWheelTag));
  if (!timePicker_) {
    timePicker_ = std::make_shared<platform::PickerView>(Rect(0, H - kWheelHeight, W, kWheelHeight));
    timePicker_->setTag(kPanelWheelTag);
    timePicker_->setDataSource(std::static_pointer_cast<platform::PickerViewDataSource>(self()));
    timePicker_->setDelegate(std::static_pointer_cast<platform::PickerViewDelegate>(self()));
    timePickerView_->addSubview(timePicker_);
  }
}

int ScheduleNewView::numberOfRowsInComponent(platform::PickerView&, int component) {
  switch (component) {
    case 0: return ScheduleForm::kLeadDays;
    case 1: return ScheduleForm::kLeadHours;
    case 2: return ScheduleForm::kLeadMinutes;
  }
  return 0;
}

std::string ScheduleNewView::titleForRow(platform::PickerView&, int row, int component) {
  static const char* const units[] = {"day", "hour", "minute"};
  if (component < 0 || component > 2) return "";
  return std::to_string(row) + tr(units[component]);
}

void ScheduleNewView::formTimeBtnPressed(int tag) {
  const bool start = tag == kStartButtonTag;
  const auto field = start ? ScheduleForm::DateField::Start : ScheduleForm::DateField::End;
  std::weak_ptr<ScheduleNewView> weak = self();
  showDatePicker(form_.dateOpening(field, platform::Clock::now()), [weak, field, start](double t) {
    auto me = weak.lock();
    if (!me || !me->formView_->viewWithTag(kTimeRow)) return;
    me->form_.pickDate(field, t);
    const std::string& date = start ? me->form_.entry().startdate : me->form_.entry().enddate;
    auto dayLabel = std::dynamic_pointer_cast<platform::Label>(me->formView_->viewWithTag(start ? kStartDateTag : kEndDateTag));
    auto timeLabel = std::dynamic_pointer_cast<platform::Label>(me->formView_->viewWithTag(start ? kStartTimeTag : kEndTimeTag));
    if (!dayLabel || !timeLabel) return;
    dayLabel->setText(ScheduleForm::dayText(date).value_or(""));
    timeLabel->setText(ScheduleForm::timeText(date).value_or(""));
  });
}

void ScheduleNewView::showDatePicker(const ScheduleForm::DateOpening& opening,
                                     std::function<void(double)> complete) {
  // A field that does not parse opens at now without a range.
  datePicker_->setMinimumDate(std::nullopt);
  datePicker_->setMaximumDate(std::nullopt);
  datePicker_->setMinimumDate(opening.minimum);
  datePicker_->setMaximumDate(opening.maximum);
  datePicker_->setLocale("zh_CN");
  datePicker_->setMode(platform::DatePickerMode::DateAndTime);
  datePickerView_->setBackgroundColor(Color::clear());
  datePicker_->setBackgroundColor(Color::white());
  datePicker_->setDate(opening.date, true);
  datePickerView_->setHidden(false);
  view()->bringSubviewToFront(pickerMask_);
  view()->bringSubviewToFront(datePickerView_);
  auto panelView = datePickerView_;
  auto mask = pickerMask_;
  const Rect open = panelOpen(true);
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut,
      [panelView, mask, open] {
        panelView->setFrame(open);
        mask->setHidden(false);
      },
      [weak, complete = std::move(complete)](bool) {
        auto me = weak.lock();
        if (!me) return;
        // Only now does a turn of the wheel count.
        me->datePickerCallBack_ = complete;
        me->datePickerTarget_ = me->datePicker_->addTarget(
            [weak](platform::Control&) {
              if (auto form = weak.lock()) form->datePickerChanged();
            },
            platform::ControlEvent::ValueChanged);
      },
      {panelView});
}

void ScheduleNewView::datePickerChanged() {
  if (datePickerCallBack_) datePickerCallBack_(datePicker_->date());
}

void ScheduleNewView::hideDatePicker() {
  slideWheelPanelOut(datePickerView_, [](ScheduleNewView& me) {
    me.datePickerTarget_ = {};
    me.datePickerCallBack_ = nullptr;
  });
}

void ScheduleNewView::editLead(ScheduleForm::LeadField field) {
  const bool start = field == ScheduleForm::LeadField::Start;
  // The form gets shorter by the wheel's height and shows the row above it.
  if (!keyboardVisible_) {
    oldFrame_ = formView_->frame();
    oldOffset_ = formView_->contentOffset();
  }
  Rect shorter = oldFrame_;
  shorter.size.height -= kWheelHeight;
  formView_->setFrame(shorter);
  if (auto button = formView_->viewWithTag(start ? kBeforeStartButtonTag : kBeforeEndButtonTag);
      button && button->superview())
  {
    // The wheel covers the status bar's height of the shortened form too.
    Rect r = button->superview()->convertRect(button->frame(), formView_.get());
    r.size.height += platform::Screen::statusBarHeight();
    formView_->scrollRectToVisible(r, true);
  }
  keyboardVisible_ = true;

  std::weak_ptr<ScheduleNewView> weak = self();
  showTimePicker(ScheduleForm::splitLead(form_.leadOf(field)), [weak, field, start](std::vector<int> chosen) {
    auto me = weak.lock();
    if (!me) return;
    me->formView_->setFrame(me->oldFrame_);
    me->formView_->setContentOffset(me->oldOffset_, false);
    me->keyboardVisible_ = false;
    if (chosen.size() < 3) return;
    const ScheduleForm::Lead lead{chosen[0], chosen[1], chosen[2]};
    if (!me->form_.closeLead(field, lead, me->timeTurned_)) return;
    if (!me->formView_->viewWithTag(start ? kBeforeStartRow : kBeforeEndRow)) return;
    if (auto label = std::dynamic_pointer_cast<platform::Label>(
            me->formView_->viewWithTag(start ? kBeforeStartValueTag : kBeforeEndValueTag)))
      label->setText(ScheduleForm::leadLabel(lead, [](const char* key) { return tr(key); }));
  });
}

void ScheduleNewView::showTimePicker(const ScheduleForm::Lead& preset,
                                     std::function<void(std::vector<int>)> complete) {
  timePickerView_->setBackgroundColor(Color::clear());
  timePicker_->setBackgroundColor(Color::white());
  timePickerView_->setHidden(false);
  timePicker_->selectRow(preset.days, 0, true);
  timePicker_->selectRow(preset.hours, 1, true);
  timePicker_->selectRow(preset.minutes, 2, true);
  timeTurned_ = false;
  view()->bringSubviewToFront(pickerMask_);
  view()->bringSubviewToFront(timePickerView_);
  auto panelView = timePickerView_;
  auto mask = pickerMask_;
  const Rect open = panelOpen(true);
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut,
      [panelView, mask, open] {
        panelView->setFrame(open);
        mask->setHidden(false);
      },
      [weak, complete = std::move(complete)](bool) {
        if (auto me = weak.lock()) me->timePickerCallBack_ = complete;
      },
      {panelView});
}

// The tap above the wheels closes them and reports what they show.
void ScheduleNewView::timePickerCancelBtnPressed() {
  std::vector<int> chosen;
  for (int c = 0; c < 3; ++c) chosen.push_back(timePicker_->selectedRowInComponent(c));
  if (timePickerCallBack_) timePickerCallBack_(chosen);
  hideTimePicker();
}

void ScheduleNewView::hideTimePicker() {
  slideWheelPanelOut(timePickerView_, [](ScheduleNewView& me) { me.timePickerCallBack_ = nullptr; });
}

// Slides a wheel's panel below the screen with the mask, then hides it and
// lets `settled` forget what the panel was open for.
void ScheduleNewView::slideWheelPanelOut(const std::shared_ptr<platform::View>& panel,
                                         std::function<void(ScheduleNewView&)> settled) {
  auto mask = pickerMask_;
  const Rect parked = panelParked(true);
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut,
      [panel, mask, parked] {
        panel->setFrame(parked);
        mask->setHidden(true);
      },
      [weak, panel, settled = std::move(settled)](bool) {
        auto me = weak.lock();
        if (!me) return;
        panel->setHidden(true);
        settled(*me);
      },
      {panel});
}

// ---------------------------------------------------------------------------
// Choosers: type, urgency, reminder way; the reminder section's fold
// ---------------------------------------------------------------------------

void ScheduleNewView::showChooserView(ScheduleForm::Chooser which) {
  auto& p = selViews_[static_cast<int>(which)];
  const double W = view()->bounds().width(), H = platform::Screen::height();
  std::weak_ptr<ScheduleNewView> weak = self();
  p->setBackgroundColor(Color::rgb255(240, 240, 240));
  if (!p->viewWithTag(kChooserHeaderTag)) {
    p->setFrame(panelParked(false));
    auto header = std::make_shared<platform::View>(Rect(0, 0, W, 44));
    header->setTag(kChooserHeaderTag);
    header->setBackgroundColor(Color::rgb255(0, 118, 255));
    auto title = label(Rect(60, 7, W - 120, 30), 20, Color::white(), platform::TextAlignment::Center);
    title->setTag(kChooserTitleTag);
    title->setText(tr(ScheduleForm::chooserTitleKey(which)));
    header->addSubview(title);
    auto back = MyBackButton::buttonWithType();
    back->setFrame(Rect(0, 0, 54, 44));
    back->setTag(kChooserBackTag);
    actions_.push_back(back->addTarget(
        [weak, which](platform::Control&) {
          if (auto me = weak.lock()) me->chooserBackPressed(which);
        },
        platform::ControlEvent::TouchUpInside));
    header->addSubview(back);
    auto ok = platform::Button::create(platform::ButtonType::Custom);
    ok->setFrame(Rect(W - 54, 0, 54, 44));
    ok->setTag(kChooserOkTag);
    ok->setImage(platform::Image::named("sure_normal"), platform::ControlState::Normal);
    ok->setImage(platform::Image::named("sure_pressed"), platform::ControlState::Highlighted);
    actions_.push_back(ok->addTarget(
        [weak, which](platform::Control&) {
          if (auto me = weak.lock()) me->chooserOkPressed(which);
        },
        platform::ControlEvent::TouchUpInside));
    header->addSubview(ok);
    p->addSubview(header);
  }
  // The rows are those of the first build: a list is never built twice.
  if (!p->viewWithTag(kChooserListTag)) {
    auto list = std::make_shared<platform::ScrollView>(Rect(0, 44, W, H - 44));
    list->setTag(kChooserListTag);
    list->showsVerticalScrollIndicator = true;
    list->showsHorizontalScrollIndicator = false;
    const auto texts = form_.chooserTexts(which);
    double lowest = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
      const int i = static_cast<int>(k);
      auto row = std::make_shared<platform::View>(Rect(-1, 16 + 37.0 * i, W + 2, 38));
      row->setTag(kChooserRowTag + i);
      row->setBackgroundColor(Color::white());
      row->layer().borderWidth = 0.5;
      row->layer().borderColor = kBorder;
      auto name = label(Rect(10, 4, 150, 30), 16, kText);
      name->setTag(kChooserLabelTag + 10 * i);
      name->setText(texts[k]);
      row->addSubview(name);
      auto mark = picture(Rect(W - 23, 11, 18, 15), "icon_form_selected");
      mark->setTag(kChooserMarkTag + 10 * i);
      mark->setHidden(true);
      row->addSubview(mark);
      auto button = platform::Button::create(platform::ButtonType::Custom);
      button->setFrame(Rect(0, 0, W, 38));
      button->setTag(kChooserRowButtonTag + 10 * i);
      actions_.push_back(button->addTarget(
          [weak, which, i](platform::Control&) {
            if (auto me = weak.lock()) me->chooserRowPressed(which, i);
          },
          platform::ControlEvent::TouchUpInside));
      row->addSubview(button);
      list->addSubview(row);
      lowest = row->frame().maxY();
    }
    list->setContentSize(platform::Size(W, lowest + 10));
    p->addSubview(list);
  }
}

namespace {

// Shows the check mark of `row` alone (none for no row).
void markRow(const platform::View::Ptr& panel, std::optional<int> row) {
  auto list = panel->viewWithTag(ScheduleNewView::kChooserListTag);
  if (!list) return;
  for (const auto& r : list->subviews()) {
    const int k = r->tag() - ScheduleNewView::kChooserRowTag;
    if (auto mark = r->viewWithTag(ScheduleNewView::kChooserMarkTag + 10 * k)) mark->setHidden(row != k);
  }
}

}  // namespace

void ScheduleNewView::openChooser(ScheduleForm::Chooser which) {
  auto panelView = selViews_[static_cast<int>(which)];
  form_.openChooser(which);
  markRow(panelView, form_.chooser(which).marked);
  panelView->setHidden(false);
  view()->bringSubviewToFront(panelView);
  const Rect open = panelOpen(false);
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut, [panelView, open] { panelView->setFrame(open); },
      [weak, which](bool) {
        if (auto me = weak.lock()) me->form_.chooserSlidIn(which);
      },
      {panelView});
}

void ScheduleNewView::chooserRowPressed(ScheduleForm::Chooser which, int row) {
  form_.tapChooserRow(which, row);
  markRow(selViews_[static_cast<int>(which)], form_.chooser(which).marked);
}

void ScheduleNewView::chooserOkPressed(ScheduleForm::Chooser which) {
  const bool applied = form_.chooserOk(which);
  hideChooser(which);
  if (applied) applyChooser(which);
}

void ScheduleNewView::chooserBackPressed(ScheduleForm::Chooser which) {
  form_.chooserBack(which);
  hideChooser(which);
}

void ScheduleNewView::hideChooser(ScheduleForm::Chooser which) {
  auto panelView = selViews_[static_cast<int>(which)];
  const Rect parked = panelParked(false);
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut, [panelView, parked] { panelView->setFrame(parked); },
      [weak, which](bool) {
        if (auto me = weak.lock()) me->form_.chooserSlidOut(which);
      },
      {panelView});
}

void ScheduleNewView::applyChooser(ScheduleForm::Chooser which) {
  auto text = [&](int tag) { return std::dynamic_pointer_cast<platform::Label>(formView_->viewWithTag(tag)); };
  switch (which) {
    case ScheduleForm::Chooser::Type:
      if (formView_->viewWithTag(kTypeRow))
        if (auto l = text(kTypeValueTag)) l->setText(form_.typeName().value_or(""));
      break;
    case ScheduleForm::Chooser::Urgency:
      if (formView_->viewWithTag(kUrgencyRow)) {
        if (auto l = text(kUrgencyValueTag)) l->setText(form_.urgencyText().value_or(""));
        if (auto marker = formView_->viewWithTag(kUrgencyMarkerTag)) marker->setBackgroundColor(form_.urgencyColour());
      }
      break;
    case ScheduleForm::Chooser::AlarmWay:
      if (!formView_->viewWithTag(kAlarmWayRow)) break;
      if (auto l = text(kAlarmWayValueTag)) l->setText(form_.alarmWayText().value_or(""));
      layoutReminderRows();
      fitContent();
      break;
  }
}

// The reminder rows where the fold and the way put them, at once.
void ScheduleNewView::layoutReminderRows() {
  const double W = view()->bounds().width();
  const auto layout = form_.reminderLayout();
  const std::tuple<int, double, bool> rows[] = {{kAlarmWayRow, layout.wayY, layout.wayShown},
                                                {kBeforeStartRow, layout.startY, layout.startShown},
                                                {kBeforeEndRow, layout.endY, layout.endShown}};
  for (const auto& [tag, y, shown] : rows)
    if (auto r = formView_->viewWithTag(tag)) {
      r->setFrame(Rect(-1, y, W + 2, 38));
      r->setHidden(!shown);
    }
  if (auto notes = formView_->viewWithTag(kNotesRow)) notes->setFrame(Rect(-1, layout.notesY, W + 2, 76));
}

void ScheduleNewView::formAlarmBtnPressed() {
  auto header = formView_->viewWithTag(kAlarmRow);
  auto arrow = formView_->viewWithTag(kAlarmArrowTag);
  auto way = formView_->viewWithTag(kAlarmWayRow);
  auto before = formView_->viewWithTag(kBeforeStartRow);
  auto after = formView_->viewWithTag(kBeforeEndRow);
  auto notes = formView_->viewWithTag(kNotesRow);
  if (!header || !arrow || !way || !before || !after || !notes) {
    fitContent();
    return;
  }
  form_.toggleAlarm();
  const bool opening = form_.alarmShow();
  const auto layout = form_.reminderLayout();
  const double W = view()->bounds().width();
  if (opening) {
    way->setHidden(false);
    before->setHidden(!layout.startShown);
    after->setHidden(!layout.endShown);
  }
  const Rect headerFrame = header->frame();
  std::weak_ptr<ScheduleNewView> weak = self();
  platform::Animation::animate(
      kSlide, 0, platform::AnimationCurve::EaseInOut,
      [=] {
        arrow->setTransform(arrow->transform().rotated(opening ? M_PI / 2 : -M_PI / 2));
        if (opening) {
          way->setFrame(Rect(-1, layout.wayY, W + 2, 38));
          before->setFrame(Rect(-1, layout.startY, W + 2, 38));
          after->setFrame(Rect(-1, layout.endY, W + 2, 38));
        } else {
          for (const auto& r : {way, before, after}) r->setFrame(headerFrame);
        }
        notes->setFrame(Rect(-1, layout.notesY, W + 2, 76));
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        // The header names the way only while the section is shut.
        if (auto text = me->form_.reminderHeaderText())
          if (auto l = std::dynamic_pointer_cast<platform::Label>(me->formView_->viewWithTag(kAlarmValueTag)))
            l->setText(*text);
        if (!me->form_.alarmShow())
          for (int tag : {kAlarmWayRow, kBeforeStartRow, kBeforeEndRow})
            if (auto r = me->formView_->viewWithTag(tag)) r->setHidden(true);
      },
      {way, before, after, notes, arrow});
  fitContent();
}

// ---------------------------------------------------------------------------
// Recipients
// ---------------------------------------------------------------------------

void ScheduleNewView::removePicker() {
  if (!browserView_) return;
  auto controller = browserView_->viewController();
  controller->view()->removeFromSuperview();
  controller->removeFromParentViewController();
  browserView_.reset();
}

void ScheduleNewView::formUserBtnPressed() {
  removePicker();
  auto picker = platform::ClassRegistry::shared().create<services::PersonPicker>(services::classname::kBrowserView);
  if (!picker) return;
  browserView_ = picker;
  auto controller = picker->viewController();
  view()->addSubview(controller->view());
  addChildViewController(controller);
  picker->setDelegate(std::static_pointer_cast<services::SelectedPersonDelegate>(self()));
  picker->setUrlString(form_.pickerLink());
  controller->view()->setFrame(Rect(0, -20, platform::Screen::width(), platform::Screen::height()));
}

void ScheduleNewView::selectedPerson(const std::vector<services::PickedPerson>& persons, int type) {
  if (browserView_) {
    auto picker = browserView_;
    browserView_.reset();
    auto pickerView = picker->viewController()->view();
    const double W = platform::Screen::width(), H = platform::Screen::height();
    platform::Animation::animate(
        0.3, [pickerView, W, H] { pickerView->setFrame(Rect(0, H, W, H)); },
        [picker](bool) {
          auto controller = picker->viewController();
          controller->view()->removeFromSuperview();
          controller->removeFromParentViewController();
        });
  }
  if (form_.selectedPerson(persons, type))
    if (auto value = std::dynamic_pointer_cast<platform::Label>(formView_->viewWithTag(kRecipientValueTag)))
      value->setText(form_.recipientText());
}

// ---------------------------------------------------------------------------
// Save, delete, finish, close
// ---------------------------------------------------------------------------

void ScheduleNewView::rightBtnPressed() {
  if (auto problem = form_.checkForSave(titleField_->text(), formNoteFieldView_->text())) {
    platform::Banner::show(nullptr, platform::BannerStyle::Warning, platform::BannerPosition::UnderNavigationBar,
                           tr(*problem), "");
    if (*problem == ScheduleForm::kTitleMissing) titleField_->resignFirstResponder();
    return;
  }
  auto host = view();
  platform::ProgressHUD::showHUDAddedTo(host, true);
  std::weak_ptr<ScheduleNewView> weak = self();
  ScheduleServer::current().operateSchedule(
      moduleInfo_, form_.entry(), form_.saveOperation(), [weak, host](bool ok) {
        platform::ProgressHUD::hideHUDForView(host, true);
        auto me = weak.lock();
        if (!me) return;
        if (!ok) {
          platform::Banner::show(nullptr, platform::BannerStyle::Failure,
                                 platform::BannerPosition::UnderNavigationBar, tr(ScheduleForm::kSaveFailure), "");
          return;
        }
        // The user reads the saved form a moment before it closes.
        platform::Animation::animate(0, ScheduleForm::kCloseAfterSave, platform::AnimationCurve::EaseInOut, [] {},
                                     [weak](bool) {
                                       auto me = weak.lock();
                                       if (!me) return;
                                       if (auto page = me->functionDelegate_.lock()) page->loadData();
                                       if (auto back = std::dynamic_pointer_cast<platform::Control>(
                                               me->titleView_->viewWithTag(kBackTag)))
                                         back->sendActions(platform::ControlEvent::TouchUpInside);
                                     });
      });
}

void ScheduleNewView::confirm(const char* question, const std::string& operation) {
  // OK is drawn in the alert's own button colour, so the confirming button
  // stands out from Cancel.
  auto alert = platform::AlertView::make("\n" + tr(question) + "\n\n", "", {}, tr("Cancel"));
  alert->addButtonWithTitle(tr("OK"), platform::AlertButtonStyle::Custom);
  std::weak_ptr<ScheduleNewView> weak = self();
  alert->onClick = [weak, operation](platform::AlertView& a, int index) {
    if (index != a.firstOtherButtonIndex()) return;
    if (auto me = weak.lock()) me->operate(operation);
  };
  alert->show();
}

void ScheduleNewView::operate(const std::string& operation) {
  auto host = view();
  platform::ProgressHUD::showHUDAddedTo(host, true);
  std::weak_ptr<ScheduleNewView> weak = self();
  ScheduleServer::current().operateSchedule(moduleInfo_, form_.entry(), operation, [weak, host](bool ok) {
    platform::ProgressHUD::hideHUDForView(host, true);
    auto me = weak.lock();
    if (!me) return;
    platform::Banner::show(nullptr, ok ? platform::BannerStyle::Success : platform::BannerStyle::Failure,
                           platform::BannerPosition::UnderNavigationBar,
                           tr(ok ? ScheduleForm::kOperationSuccess : ScheduleForm::kOperationFailure), "");
    if (!ok) return;
    if (auto page = me->functionDelegate_.lock()) page->loadData();
    if (auto back = std::dynamic_pointer_cast<platform::Control>(me->titleView_->viewWithTag(kBackTag)))
      back->sendActions(platform::ControlEvent::TouchUpInside);
  });
}

// Nothing is saved; the form stays with its opener.
void ScheduleNewView::backBtnPressed() {
  if (isViewLoaded()) view()->removeFromSuperview();
}

}  // namespace nimbra
