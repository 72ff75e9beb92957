#include "schedule/ScheduleNewView.h"

#include <algorithm>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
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
    n->setTag(tag * 100 + 2);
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
  if (tag == kRecipientRow) {
    std::weak_ptr<ScheduleNewView> weak = self();
    actions_.push_back(button->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->formUserBtnPressed();
        },
        platform::ControlEvent::TouchUpInside));
  }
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
  // Room below the last row.
  Rect all;
  for (const auto& v : formView_->subviews()) all = all.unionWith(v->frame());
  formView_->setContentSize(platform::Size(formView_->bounds().width(), all.maxY() + 150));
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
  if (auto way = form_.alarmWayText()) {
    text(100603)->setText(*way);
    text(kAlarmWayValueTag)->setText(*way);
  }
  auto unit = [](const char* key) { return tr(key); };
  if (auto t = ScheduleForm::reminderText(e.alarmstart, unit)) text(100802)->setText(*t);
  if (auto t = ScheduleForm::reminderText(e.alarmend, unit)) text(100902)->setText(*t);
  // Folded shut: the reminder rows hide under their header.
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
